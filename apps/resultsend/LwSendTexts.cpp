#include "apps/resultsend/LwSendTexts.h"

#include "plugin/LwPluginFuncZyvra.h"

std::string LwWindowsText(const std::vector<std::int32_t>& ids)
{
    std::string text = ids.size() == 1 ? "window " : "windows ";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += i + 1 == ids.size() ? " and " : ", ";
        text += std::to_string(ids[i]);
    }
    return text;
}

std::string LwNotSentWholeText(const std::string& what)
{
    return what + " was not sent whole to the image viewer";
}

std::string LwUnsentText(const std::string& notSent, const std::string& left, const std::string& empty)
{
    std::string text = left.empty() ? left : notSent + ": " + left + ".";
    if (!empty.empty())
        text = (text.empty() ? notSent + "." : text) + "\n" + empty;
    return text;
}

std::string LwEmptyWindowText(const std::string& window, bool late)
{
    return "The image viewer made " + window + (late ? " late" : "") + " for this result and left it empty.";
}

std::string LwLateWindowText(LwPluginFuncZyvra& client)
{
    const std::int32_t late = client.LateImageWindow();
    if (late >= 0)
        return LwEmptyWindowText("window " + std::to_string(late), true);
    if (client.IsImageWindowUnanswered())
        return "The image viewer did not answer the request for a new image window of this result: a window "
               "it makes for it later is left empty.";
    return std::string();
}
