#include "plugin/LwViewerReplyForm.h"

#include "core/LwBarnXml.h"

#include <algorithm>
#include <cctype>

namespace {

// "i" followed by digits only: a call element.
bool IsCallElement(const std::string& name)
{
    if (name.size() < 2 || name[0] != 'i')
        return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(name[i])) == 0)
            return false;
    return true;
}

// Whether text[from, to) is all white space (the writer's line feeds).
bool IsBlank(const std::string& text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (std::isspace(static_cast<unsigned char>(text[i])) == 0)
            return false;
    return true;
}

}  // namespace

LwViewerReplyForm LwReadReplyForm(const std::string& text)
{
    // Texts are escaped, so every '<' opens a tag; the protocol has neither
    // attributes nor empty-element tags.
    LwViewerReplyForm form;
    bool inForm = true;
    std::vector<std::string> open;
    int rootChildren = 0;
    bool rootClosed = false;
    std::size_t codeStart = std::string::npos;
    std::size_t at = text.find('<');
    if (at != 0)
        inForm = false;
    std::size_t textStart = 0;
    while (at != std::string::npos) {
        // Only a result holds words: words directly in the root or in the
        // call element (a reason given in no element) are not in the form.
        if (open.size() <= 2 && !IsBlank(text, textStart, at))
            inForm = false;
        const std::size_t end = text.find('>', at);
        if (end == std::string::npos) {
            inForm = false;
            break;
        }
        textStart = end + 1;
        const bool closing = end > at + 1 && text[at + 1] == '/';
        const std::string name = text.substr(at + (closing ? 2 : 1), end - at - (closing ? 2 : 1));
        if (!closing) {
            if (rootClosed || (open.empty() && name != "vra"))
                inForm = false;
            if (open.size() == 1 && (++rootChildren > 1 || name != "i0"))
                inForm = false;
            if (open.size() >= 2 && IsCallElement(name))
                inForm = false;
            if (open.size() == 2 && name != "ReturnCode")
                form.Results.push_back(name);
            if (name == "ReturnCode")
                codeStart = end + 1;
            open.push_back(name);
        } else {
            if (std::find(open.begin(), open.end(), name) == open.end()) {
                // A closing tag that closes nothing open is left out, as
                // the reader leaves it.
                at = text.find('<', end);
                continue;
            }
            if (open.back() != name) {
                // One that closes an outer element closes what was left
                // open inside it: that reply is not in the form.
                inForm = false;
                while (open.back() != name)
                    open.pop_back();
            }
            if (name == "ReturnCode" && codeStart != std::string::npos) {
                form.Codes.push_back(LwBarnXml::UnescapeString(text.substr(codeStart, at - codeStart)));
                codeStart = std::string::npos;
            }
            open.pop_back();
            if (open.empty() && name == "vra")
                rootClosed = true;
        }
        at = text.find('<', end);
    }
    // A code never closed still says what it says.
    if (codeStart != std::string::npos) {
        const std::size_t stop = text.find('<', codeStart);
        form.Codes.push_back(LwBarnXml::UnescapeString(text.substr(codeStart, stop - codeStart)));
    }
    form.InForm = inForm && open.empty() && rootClosed && rootChildren == 1;
    if (!form.InForm)
        form.Results.clear();
    return form;
}
