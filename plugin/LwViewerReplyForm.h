#pragma once
// The shape of one viewer reply text, looked at as a whole: every
// "ReturnCode" it holds, wherever it stands, and whether it is laid out in
// the reply form of the command messages (the root "vra" holding one call
// element "i0", closed, and nothing else; no call element inside it; words
// only inside the elements that it holds). The packer reads only the first
// element of a name at the place it looks, so a code that stands elsewhere,
// and a reply of another form, need this look.

#include <string>
#include <vector>

struct LwViewerReplyForm
{
    // Whether the text is in the reply form.
    bool InForm = false;
    // The "ReturnCode" values, unescaped, in the order they stand.
    std::vector<std::string> Codes;
    // The names of the elements directly inside "i0" other than
    // "ReturnCode", in order (empty when the text is not in the form).
    std::vector<std::string> Results;
};

// The shape of the whole message `text` (up to "</vra>" and its one more
// character).
LwViewerReplyForm LwReadReplyForm(const std::string& text);
