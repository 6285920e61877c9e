#include "fgraph/LwMessageBoxes.h"

#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQuitOnSignals.h"

#include <QDebug>
#include <QMessageBox>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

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

namespace {

// The classes of the viewer client whose operations append their signatures.
const char* const kChainClasses[] = {"LwPluginFuncZyvra::", "LwCmdPackUnpack::"};

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Whether `text` is one signature as the viewer client writes it: a return
// type (words, "::", "<>", ",", "*", "&", spaces) and a space, one of the
// client's classes, "::", a function name, and one parenthesised argument
// list that ends the text.
bool IsClientSignature(const std::string& text)
{
    if (text.empty() || text.back() != ')')
        return false;
    const std::size_t open = text.find('(');
    if (open == std::string::npos || text.find_first_of("()", open + 1) != text.size() - 1)
        return false;
    for (const char* klass : kChainClasses) {
        const std::string name(klass);
        const std::size_t at = text.rfind(name, open);
        if (at == std::string::npos || at < 2 || text[at - 1] != ' ')
            continue;
        std::size_t i = at + name.size();
        if (i < open && text[i] == '~')
            ++i;
        if (i == open || !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i),
                                      text.begin() + static_cast<std::ptrdiff_t>(open), IsNameChar))
            continue;
        const bool plainType =
            std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at),
                        [](char c) { return IsNameChar(c) || (c != '\0' && std::strchr(":<>,*& ", c)); });
        if (plainType && IsNameChar(text.front()))
            return true;
    }
    return false;
}

// Where the client's chain starts in a line: the first "/" after which the
// rest of the line is nothing but "/" and a client signature, again and
// again; npos when the line does not end in such a chain. Signatures hold no
// "/", so the links are read from the end of the line back.
std::size_t ChainStart(const std::string& line)
{
    std::size_t start = std::string::npos;
    std::size_t end = line.size();
    while (end > 0) {
        const std::size_t slash = line.rfind('/', end - 1);
        if (slash == std::string::npos || !IsClientSignature(line.substr(slash + 1, end - slash - 1)))
            break;
        start = slash;
        end = slash;
    }
    return start;
}

}  // namespace

std::string ErrorBoxWords(const std::string& message)
{
    // The viewer client's chain runs to the end of its line (callers may add
    // lines of their own after it).
    std::string words;
    bool cut = false;
    std::size_t start = 0;
    while (start <= message.size()) {
        const std::size_t end = std::min(message.find('\n', start), message.size());
        const std::string line = message.substr(start, end - start);
        const std::size_t chain = ChainStart(line);
        if (chain != std::string::npos && chain > 0) {
            words += line.substr(0, chain);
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
