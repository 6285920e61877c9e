#pragma once
// The error and information boxes of both graphical programs: the error box
// (title "ERROR", one Ok button), the undefined-error box and its text, and
// a box with a title of its own. After a quit signal (LwQuitOnSignals) a box
// is not shown: its text goes to Qt's warning output, so that the program
// ends without waiting for a click. Texts cross between QString and
// std::string as UTF-8. GUI thread only.

#include <QString>

#include <memory>
#include <string>

class QMessageBox;
class QWidget;

// How the undefined-error box treats an empty message text: velmora leaves it
// empty ("Undefined error:"), halvane puts "Undefined error" in its place.
enum class LwUndefinedErrorStyle { KeepEmpty, NameEmpty };

// The error box, built but not shown: parent `parent`, title "ERROR", the
// text, one Ok button, application-modal.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent);
// The text of the undefined-error box for a message.
QString UndefinedErrorText(const QString& message, LwUndefinedErrorStyle style);
// The words of an error message for the user: the message without the chain
// of function signatures that the viewer client and its callers append to it
// ("Socket is not active/void LwPluginFuncZyvra::SubSendRecv(...)/..." gives
// "Socket is not active"); a chain ends with its line, and the lines after
// it stay. Only the client's own form is a chain: "/", a return type, one
// of its classes (LwPluginFuncZyvra, LwCmdPackUnpack), "::", a function
// name and its argument list, link after link to the end of the line; a
// user's name that merely looks like a signature is kept. When a chain is
// left out, the whole message is written to standard error, for the log. A
// line that is all chain stays as it is.
std::string ErrorBoxWords(const std::string& message);
// Shows the error box with the words of `message` (ErrorBoxWords) read as
// UTF-8; returns when it is closed.
// After a quit signal (LwQuitOnSignals) the message goes to Qt's warning
// output instead, so that the program ends without waiting for a click.
void ShowErrorBox(const std::string& message, QWidget* parent);
// A box with the title and the text (UTF-8), one Ok button,
// application-modal; after a quit signal the text goes to Qt's warning
// output instead, as with ShowErrorBox.
void ShowInformationBox(const std::string& title, const std::string& text, QWidget* parent);
// The same box with "Undefined error:" before the message.
void ShowUndefinedErrorBox(const QString& message, QWidget* parent,
                           LwUndefinedErrorStyle style = LwUndefinedErrorStyle::KeepEmpty);
