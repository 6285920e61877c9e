// One operation per viewer command: request with the command's name, the
// window id when the command addresses a window and the arguments; the
// results read from the reply's call element with the caller's values (or
// the operation's) as defaults.
#include "core/LwError.h"
#include "imageops/LwInt32Matrix.h"
#include "plugin/LwPluginErrors.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerRefusal.h"

#include <cstdio>
#include <utility>

namespace {

const char* const kUpdateAll = "void LwPluginFuncZyvra::UpdateAll()";
const char* const kImageNewWindow = "int32_t LwPluginFuncZyvra::ImageNewWindow()";
const char* const kGetIsLoaded = "void LwPluginFuncZyvra::GetIsLoaded(bool&, bool&)";

using Message = LwCmdPackUnpack;

// How a request for a series window is marked while its window may come
// late: "series <mode> <file>".
std::string SeriesWindowRequest(const std::string& fileNameUtf8, const std::string& mode)
{
    return "series " + mode + " " + fileNameUtf8;
}

}  // namespace

void LwPluginFuncZyvra::UpdateAll()
{
    LwPluginErrors::Wrap(kUpdateAll, [&] { Call(Message::CmdUpdate, nullptr, nullptr, nullptr); });
}

std::int32_t LwPluginFuncZyvra::WindowGetFocusedID()
{
    std::int32_t id = -1;
    Call(Message::CmdWindowGetFocusedID, nullptr, nullptr,
         [&](Message& reply) { reply.PackUnpackWindowID(id); });
    if (id >= 0)
        knownWindows_.insert(id);
    return id;
}

void LwPluginFuncZyvra::FlushLateWindowReply()
{
    // An Update brings the late reply, which the viewer sends before the
    // Update's own.
    if (unansweredNewWindow_.empty())
        return;
    flushingLateReply_ = true;
    try {
        Call(Message::CmdUpdate, nullptr, nullptr, nullptr);
    } catch (...) {
        flushingLateReply_ = false;
        throw;
    }
    flushingLateReply_ = false;
    // No reply came before the Update's: none will.
    unansweredNewWindow_.clear();
}

std::int32_t LwPluginFuncZyvra::TakeLateNewWindow(const std::string& request, bool prefix)
{
    // The window of an earlier request whose exchange gave up may have been
    // made once the viewer went on (a paused viewer, a cancelled wait): it is
    // taken rather than left empty beside a second one.
    FlushLateWindowReply();
    if (lateNewWindow_ < 0)
        return -1;
    const std::int32_t late = std::exchange(lateNewWindow_, -1);
    const std::string made = std::exchange(lateNewWindowRequest_, std::string());
    const bool same = prefix ? made.rfind(request, 0) == 0 : made == request;
    return same ? late : -1;
}

std::int32_t LwPluginFuncZyvra::CallMakingWindow(const std::string& request, std::int32_t command,
                                                 const std::function<void(LwCmdPackUnpack&)>& args)
{
    std::int32_t id = -1;
    std::string code;
    const bool image = command == Message::CmdImageNewWindow;
    // Its answer lost among replies out of step: the window it may have
    // made is known to nobody.
    const auto inDoubt = [&] {
        ++windowsInDoubt_;
        if (image)
            imageWindowInDoubt_ = true;
        else
            seriesWindowInDoubt_ = request;
    };
    try {
        Call(command, nullptr, args, [&](Message& reply) {
            reply.StringValue("ReturnCode", code);
            reply.PackUnpackWindowID(id);
        });
    } catch (const LwViewerRefusal&) {
        throw;
    } catch (const LwError&) {
        // Lost among replies out of step, the answer is never read late
        // either: the connection was made anew.
        if (requestWritten_ && outOfStepInSend_) {
            inDoubt();
            throw;
        }
        // The request went out and its reply was given up on: the viewer may
        // still make the window.
        if (requestWritten_ && !busy_ && IsConnected())
            unansweredNewWindow_ = request;
        throw;
    }
    // An answer without a window is a refusal, before anything is written
    // to window -1.
    const char* name = command == Message::CmdImageNewWindow ? "ImageNewWindow" : "SeriesNewWindow";
    // Results of another name, and no window, answered another request.
    if (id < 0 && LwIsViewerSuccessCode(code) && HoldsOtherResults("IDDocChildWindow")) {
        inDoubt();
        ThrowOutOfStep(name, -1);
    }
    if (id < 0) {
        // A refusal, or an answer without a window, may be another
        // request's: the window may have been made all the same.
        try {
            ConfirmOwnReply();
        } catch (const LwError&) {
            if (outOfStepInSend_)
                inDoubt();
            throw;
        }
        throw LwViewerRefusal(
            std::string("The image viewer refused ") + name + ": " +
            (LwIsViewerSuccessCode(code) ? std::string("its reply names no window") : code));
    }
    // A new window never has the id of one that is there: such an answer
    // was another request's (the focused window's, a doubled one), and
    // nothing may be written into that window.
    if (knownWindows_.count(id) != 0) {
        inDoubt();
        ThrowOutOfStep(name, -1);
    }
    knownWindows_.insert(id);
    if (image)
        forsakenImageWindow_ = false;
    return id;
}

std::int32_t LwPluginFuncZyvra::ImageNewWindow()
{
    return LwPluginErrors::Wrap(kImageNewWindow, [&] {
        const std::int32_t late = TakeLateNewWindow("image");
        if (late >= 0 && GetIsModeImage(late))
            return late;
        std::printf("ImageNewWindow()\n");
        std::fflush(stdout);
        return CallMakingWindow("image", Message::CmdImageNewWindow, nullptr);
    });
}

void LwPluginFuncZyvra::SetCaption(std::int32_t window, const std::string& caption)
{
    std::string text = caption;
    Call(
        Message::CmdSetCaption, &window, [&](Message& request) { request.PutCaption(text); }, nullptr);
}

// A window's kind. Taken as "no" without an answer, a window that is one
// would be passed over: a result sent to a new window while its own keeps a
// part marked, a series read as one image. No window (-1) is of no kind.
bool LwPluginFuncZyvra::AskWindowKind(std::int32_t command, std::int32_t window, const char* key,
                                      const char* kind)
{
    bool is = false;
    bool said = false;
    Call(command, &window, nullptr, [&](Message& reply) { said = reply.Packer().PackUnpackBool(key, is); });
    if (is && window >= 0)
        knownWindows_.insert(window);
    if (!said && window >= 0)
        ThrowResultMissing(key, "The image viewer did not say whether window " + std::to_string(window) +
                                    " is " + kind);
    return is;
}

bool LwPluginFuncZyvra::GetIsModeImage(std::int32_t window)
{
    return AskWindowKind(Message::CmdGetIsModeImage, window, "isModeImage", "an image window");
}

bool LwPluginFuncZyvra::GetIsModeSeries(std::int32_t window)
{
    return AskWindowKind(Message::CmdGetIsModeSeries, window, "isModeSeries", "a series window");
}

std::int32_t LwPluginFuncZyvra::RegionAdd(std::int32_t window, const std::string& regionType, float cx,
                                          float cy, float w, float h, LwColorRgb color, bool isMovable)
{
    std::int32_t region = -1;
    std::string type = regionType;
    std::string name;
    Call(
        Message::CmdRegionAdd, &window,
        [&](Message& request) { request.PackUnpackRegion(type, cx, cy, w, h, color, isMovable, name); },
        [&](Message& reply) { reply.Packer().PackUnpackInt32("RegionID", region); });
    return region;
}

void LwPluginFuncZyvra::RegionClear(std::int32_t window)
{
    Call(Message::CmdRegionClear, &window, nullptr, nullptr);
}

void LwPluginFuncZyvra::RegionGetIMinMaxAverage(std::int32_t window, std::int32_t region, float& min,
                                                float& max, float& average)
{
    if (window < 0 || region < 0)
        return;
    Call(
        Message::CmdRegionGetIMinMaxAverage, &window,
        [&](Message& request) { request.Packer().PackUnpackInt32("RegionID", region); },
        [&](Message& reply) {
            reply.FloatValue("min", min);
            reply.FloatValue("max", max);
            reply.FloatValue("average", average);
        });
}

std::int32_t LwPluginFuncZyvra::LineAdd(std::int32_t window, float x0, float y0, float x1, float y1,
                                        float width, LwColorRgb color, bool isMovable,
                                        const std::string& name)
{
    std::int32_t region = -1;
    std::string text = name;
    Call(
        Message::CmdLineAdd, &window,
        [&](Message& request) {
            request.FloatValue("x0", x0);
            request.FloatValue("y0", y0);
            request.FloatValue("x1", x1);
            request.FloatValue("y1", y1);
            request.FloatValue("width", width);
            request.PackUnpackColor("color", color);
            request.Packer().PackUnpackBool("isMovable", isMovable);
            request.StringValue("name", text);
        },
        [&](Message& reply) { reply.Packer().PackUnpackInt32("RegionID", region); });
    return region;
}

void LwPluginFuncZyvra::LineGetIDList(std::int32_t window, LwInt32Matrix& ids)
{
    Call(Message::CmdLineGetIDList, &window, nullptr, [&](Message& reply) { reply.PackUnpackIDList(ids); });
}

std::int32_t LwPluginFuncZyvra::SeriesNewWindow(const std::string& fileNameUtf8, const std::string& mode,
                                                LwLateSeriesWindow lateWindow)
{
    if (mode != "image" && mode != "image3D" && mode != "wave")
        throw LwError("Error:Please set right windowMode");
    // A series window made late for the same mode (and file) is taken.
    const std::string kind = SeriesWindowRequest(std::string(), mode);
    const std::string request = SeriesWindowRequest(fileNameUtf8, mode);
    const std::int32_t late = lateWindow == LwLateSeriesWindow::AnyFile ? TakeLateNewWindow(kind, true)
                                                                        : TakeLateNewWindow(request);
    if (late >= 0 && GetIsModeSeries(late))
        return late;
    std::string file = fileNameUtf8;
    std::string modeText = mode;
    return CallMakingWindow(request, Message::CmdSeriesNewWindow, [&](Message& request) {
        request.PutFilenameUtf8(file);
        request.StringValue("mode", modeText);
    });
}

bool LwPluginFuncZyvra::IsSeriesWindowUnanswered(const std::string& fileNameUtf8,
                                                 const std::string& mode) const
{
    return unansweredNewWindow_ == SeriesWindowRequest(fileNameUtf8, mode);
}

bool LwPluginFuncZyvra::IsSeriesWindowInDoubt(const std::string& fileNameUtf8, const std::string& mode) const
{
    return seriesWindowInDoubt_ == SeriesWindowRequest(fileNameUtf8, mode);
}

std::int32_t LwPluginFuncZyvra::LateSeriesWindow(const std::string& fileNameUtf8, const std::string& mode)
{
    return LateNewWindow(SeriesWindowRequest(fileNameUtf8, mode));
}

void LwPluginFuncZyvra::SeriesSave(std::int32_t window, const std::string& fileNameUtf8)
{
    std::string file = fileNameUtf8;
    Call(
        Message::CmdSeriesSave, &window, [&](Message& request) { request.PutFilenameUtf8(file); }, nullptr);
}

std::int32_t LwPluginFuncZyvra::SeriesGetCount(std::int32_t window)
{
    std::int32_t count = 0;
    bool sent = false;
    Call(Message::CmdSeriesGetCount, &window, nullptr,
         [&](Message& reply) { sent = reply.Packer().PackUnpackInt32("count", count); });
    if (!sent)
        ThrowResultMissing("count", "The image viewer sent no image count for series window " +
                                        std::to_string(window));
    return count;
}

void LwPluginFuncZyvra::SeriesImageIndexSet(std::int32_t window, std::int32_t index)
{
    Call(
        Message::CmdSeriesImageIndexSet, &window, [&](Message& request) { request.PackUnpackIndex(index); },
        nullptr);
}

void LwPluginFuncZyvra::SeriesImageSave(std::int32_t window, std::int32_t index,
                                        const std::string& fileNameUtf8)
{
    std::string file = fileNameUtf8;
    Call(
        Message::CmdSeriesImageSave, &window,
        [&](Message& request) {
            request.PackUnpackIndex(index);
            request.PutFilenameUtf8(file);
        },
        nullptr);
}

void LwPluginFuncZyvra::ImageKeyDoubleGet(std::int32_t window, DoubleMap& keys)
{
    Call(Message::CmdImageKeyDoubleGet, &window, nullptr,
         [&](Message& reply) { reply.Packer().PackUnpackDoubleMap("ImageKeyDouble", keys); });
}

void LwPluginFuncZyvra::ImageKeyDoubleSet(std::int32_t window, const DoubleMap& keys)
{
    DoubleMap copy = keys;
    Call(
        Message::CmdImageKeyDoubleSet, &window,
        [&](Message& request) { request.Packer().PackUnpackDoubleMap("ImageKeyDouble", copy); }, nullptr);
}

void LwPluginFuncZyvra::ImageKeyStringGet(std::int32_t window, StringMap& keys)
{
    Call(Message::CmdImageKeyStringGet, &window, nullptr,
         [&](Message& reply) { reply.Packer().PackUnpackStringMap("ImageKeyString", keys); });
}

void LwPluginFuncZyvra::ImageKeyStringSet(std::int32_t window, const StringMap& keys)
{
    StringMap copy = keys;
    Call(
        Message::CmdImageKeyStringSet, &window,
        [&](Message& request) { request.Packer().PackUnpackStringMap("ImageKeyString", copy); }, nullptr);
}

void LwPluginFuncZyvra::SeriesKeyDoubleGet(std::int32_t window, DoubleMap& keys)
{
    Call(Message::CmdSeriesKeyDoubleGet, &window, nullptr,
         [&](Message& reply) { reply.Packer().PackUnpackDoubleMap("SeriesKeyDouble", keys); });
}

void LwPluginFuncZyvra::SeriesIndexKeyDoubleSet(std::int32_t window, std::int32_t index,
                                                const DoubleMap& keys)
{
    DoubleMap copy = keys;
    Call(
        Message::CmdSeriesIndexKeyDoubleSet, &window,
        [&](Message& request) {
            request.PackUnpackIndex(index);
            request.PutSeriesIndexKeyDouble(copy);
        },
        nullptr);
}

void LwPluginFuncZyvra::GetIsLoaded(bool& isLoaded, bool& isSuccess)
{
    LwPluginErrors::Wrap(kGetIsLoaded, [&] {
        bool loaded = isLoaded;
        bool success = isSuccess;
        bool said = false;
        Call(Message::CmdGetIsLoaded, nullptr, nullptr, [&](Message& reply) {
            std::string returnCode;
            reply.StringValue("ReturnCode", returnCode);
            if (!LwIsViewerSuccessCode(returnCode))
                throw LwError(returnCode);
            said = reply.Packer().PackUnpackBool("isLoaded", loaded);
            if (said)
                reply.Packer().PackUnpackBool("isSuccess", success);
        });
        // The answer of the request before it, standing in for its own, says
        // nothing of the load either.
        if (!said)
            ThrowResultMissing("isLoaded", "The image viewer did not say whether its load is done");
        isLoaded = loaded;
        isSuccess = success;
    });
}

void LwPluginFuncZyvra::ConfirmInStep(std::int32_t window, const std::string& key, double value)
{
    Confirm(
        [&] {
            DoubleMap keys;
            Call(Message::CmdImageKeyDoubleGet, &window, nullptr,
                 [&](Message& reply) { reply.Packer().PackUnpackDoubleMap("ImageKeyDouble", keys); });
            const auto it = keys.find(key);
            return LastReplyHolds(it != keys.end() && it->second == std::vector<double>{value});
        },
        true);
}

void LwPluginFuncZyvra::ConfirmInStep()
{
    Confirm([this] { return AskNoWindowsKind(); }, true);
}

LwPluginFuncZyvra::ConfirmAnswer LwPluginFuncZyvra::AskNoWindowsKind()
{
    // No window is of no kind; the answer of a request that asked a kind
    // names another key.
    const bool series = lastRequest_ != "GetIsModeSeries";
    const std::int32_t command = series ? Message::CmdGetIsModeSeries : Message::CmdGetIsModeImage;
    const char* const key = series ? "isModeSeries" : "isModeImage";
    const std::int32_t none = -1;
    bool is = false;
    bool said = false;
    Call(command, &none, nullptr, [&](Message& reply) { said = reply.Packer().PackUnpackBool(key, is); });
    return LastReplyHolds(said);
}
