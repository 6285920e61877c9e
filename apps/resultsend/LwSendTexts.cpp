#include "apps/resultsend/LwSendTexts.h"

#include "plugin/LwPluginFuncZyvra.h"
#include "apps/resultsend/LwResultMark.h"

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

std::string LwLeftSentence(const std::string& words)
{
    if (words.rfind("the ", 0) == 0)
        return "T" + words.substr(1) + ".";
    return "The " + words + ".";
}

std::string LwNothingLeftText(const std::string& what)
{
    return LwNotSentWholeText(what) + ".";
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

std::string LwLostEmptyWindowText(const std::string& window)
{
    return "The image viewer was lost; its " + window + " was made for this result and left empty.";
}

std::string LwEntryHeldText(const LwResultMark& mark, const std::string& name, std::int32_t index,
                            bool listed)
{
    const std::vector<std::int32_t> windows = mark.Windows();
    if (windows.empty())
        return std::string();
    if (mark.Lost())
        return LwLeftSentence(mark.EntryLeftText(index));
    const std::string window = name + " " + std::to_string(windows.front());
    const std::string at = " this image at index " + std::to_string(index);
    const std::string key = "\"" + mark.Key() + "\"";
    return "The " + window + " holds" + at +
           (mark.Whole()        ? " whole (" + key + " 0)" + (listed ? "." : ", not listed in the index.")
            : mark.MarkingCut() ? " whole, not listed in the index; its " + key + " " +
                                      (mark.WholeRefused() ? "is still 1." : "may still be 1.")
                                : " in part, marked " + key + " 1.");
}

namespace {

// A window the viewer made late for the result, on the current connection
// (a new connection forgets it): named as the lost viewer's once that
// connection was lost.
std::string LwLateEmptyWindowText(const LwPluginFuncZyvra& client, const std::string& window)
{
    if (!client.IsConnectionUp(client.ConnectionCount()))
        return LwLostEmptyWindowText(window);
    return LwEmptyWindowText(window, true);
}

}  // namespace

std::string LwLateWindowText(LwPluginFuncZyvra& client)
{
    const std::int32_t late = client.LateImageWindow();
    if (late >= 0)
        return LwLateEmptyWindowText(client, "window " + std::to_string(late));
    if (client.IsImageWindowUnanswered())
        return "The image viewer did not answer the request for a new image window of this result: a window "
               "it makes for it later is left empty.";
    return std::string();
}

std::string LwLateSeriesWindowText(LwPluginFuncZyvra& client, const std::string& name,
                                   const std::string& file, const std::string& mode)
{
    const std::int32_t late = client.LateSeriesWindow(file, mode);
    if (late >= 0)
        return LwLateEmptyWindowText(client, "series window " + std::to_string(late));
    if (client.IsSeriesWindowUnanswered(file, mode))
        return "The image viewer did not answer the request for the " + name +
               ": if it made that window for " + file +
               ", or makes it later, the window is left empty; close it.";
    return std::string();
}
