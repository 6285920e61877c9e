#include "fgraph/LwMessageBoxes.h"

#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQuitOnSignals.h"

#include <QDebug>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <regex>

namespace {

// A box with the title and the text, one Ok button, application-modal.
std::unique_ptr<QMessageBox> MakeOkBox(const QString& title, const QString& text, QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(title);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

// Shows the box, or after a quit signal writes its text to Qt's warning
// output: no box waits for a click that will not come while the program ends.
void ExecUnlessQuitting(QMessageBox& box)
{
    if (LwQuitOnSignals::IsQuitRequested()) {
        qWarning().noquote() << box.text();
        return;
    }
    box.exec();
}

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(const QString& text, QWidget* parent)
{
    return MakeOkBox("ERROR", text, parent);
}

QString UndefinedErrorText(const QString& message, LwUndefinedErrorStyle style)
{
    QString text = message;
    if (text.isEmpty() && style == LwUndefinedErrorStyle::NameEmpty)
        text = "Undefined error";
    return QString("Undefined error:") + text;
}

std::string ErrorBoxWords(const std::string& message)
{
    // A chain link is "/", a return type and qualifiers, then a qualified
    // function name and its opening parenthesis; a chain runs to the end of
    // its line (callers may add lines of their own after it).
    static const std::regex link(R"(/[\w:<>,*& ]*\b\w+::~?\w+\()");
    std::string words;
    bool cut = false;
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        const std::string line = message.substr(start, end - start);
        std::smatch found;
        if (std::regex_search(line, found, link) && found.position(0) > 0) {
            words += line.substr(0, static_cast<std::size_t>(found.position(0)));
            cut = true;
        } else {
            words += line;
        }
        if (end < message.size())
            words += '\n';
        start = end + 1;
    }
    if (!cut)
        return message;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    return words;
}

void ShowErrorBox(const std::string& message, QWidget* parent)
{
    ExecUnlessQuitting(*MakeErrorBox(StdStringToQString(ErrorBoxWords(message)), parent));
}

void ShowInformationBox(const std::string& title, const std::string& text, QWidget* parent)
{
    ExecUnlessQuitting(*MakeOkBox(StdStringToQString(title), StdStringToQString(text), parent));
}

void ShowUndefinedErrorBox(const QString& message, QWidget* parent, LwUndefinedErrorStyle style)
{
    ShowErrorBox(QStringToStdString(UndefinedErrorText(message, style)), parent);
}
