#pragma once
// The client of the external image viewer ZYVRA-IMAGE. Each graphical
// program holds exactly one, in its main window.
//
// Start-up, in main (LwPluginStartUp does steps 2 to 5):
//   1. InitMenuAdd: the program's menu entry;
//   2. InitSetCmdline: "-P" port (TCP), "-L" local server name;
//   3. InitMenuFileWrite: "<program path without extension>.menu";
//   4. velmora only: SetUseLocalSocket(true);
//   5. Connect: five tries of up to 1000 ms; a failure is swallowed: the
//      program runs without a viewer, and every request connects again first.
//
// Every viewer command is one synchronous exchange (SubSendRecv): the request
// text is written to the transport and the client polls for the reply,
// pausing 10 ms between polls while the application's events keep running,
// until the reply text ends in "</vra>" and one more character. Reply bytes
// that arrive end a pause early, so a prompt reply is taken at once. An event
// handler that calls the client during a wait is refused with "SYSTEM
// ERROR:Function is doublly called"; a program keeps its users from getting
// there by installing a wait observer (SetWaitObserver), which shows the wait,
// holds off their input and may cancel it. The viewer answers the requests
// of a connection in order, so a request given up on (a cancelled or timed
// out wait, or a send repeated after the client's wait) owes its reply: the
// next request goes out only once the owed replies are in (waiting as one
// send waits; when some do not come by then, or the user cancels that wait
// (unless a window request's reply is owed), the connection is made anew,
// so that none of them can come later as another request's answer, and none
// is waited for again). A reply that no request awaits (a doubled one) shows the replies out of step: some
// reply was, or would be, read as a request that was not its own. No reply
// of that connection is then taken as any request's answer: the request
// under way (or the next one) fails with "The image viewer's replies were
// out of step with the requests (<place>): what it did with <command>
// (window <id>) is not known", and the connection is made anew to the same
// viewer (its window ids hold). Found before the next request goes out,
// that request is not sent: when a read confirmed every answer before it
// (between sends) no reply was read in another's place, and it goes out on
// the new connection; else it fails with "... (<place>): <command> (window
// <id>) was not sent, and what the viewer did with the requests before it
// is not known". So do a window request answered with a
// window known to be there (a new window never has such an id), a
// request that reads nothing answered with results, and a read answered
// without its result but with results of another name. Each of these
// leaves a line on standard error. So no reply is read as another
// request's answer once the replies show that they are out of step.
// A connection that is down (no viewer at start-up,
// a viewer that was closed or restarted) is made again first, except by a
// request that reads or writes a window: that window was made on the closed
// connection, and the new viewer may hold a user's window under its id. A
// request is sent up to 3 times, waiting 5000 polls (about 50 to 100 s)
// each, except a request that makes a window, region or line, which is sent
// once.
//
// The errors that the user meets say first, in words, what went wrong and
// where the viewer was looked for, then give the exchange's own text:
//   "The image viewer is not reachable (local socket zyvraimage)\nSocket is not active"
//   "The image viewer did not answer in time (port 14112)\nNo reply from ZYVRA-IMAGE"
//   "Sending to the image viewer was cancelled (port 14112)\nCANCELED"
//
// Errors are LwError. Wrapping operations append "/" and their signature
// text (the texts are given with each operation below); an exchange error
// reads, for example,
//   "Socket is not active/void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&, LwCmdPackUnpack&)"
// (after the words above) and from UpdateAll with "/void
// LwPluginFuncZyvra::UpdateAll()" appended.
//
// Images cross through shared-memory blocks: ColSize, RowSize, ColBegin,
// RowBegin as 32-bit integers, then the float pixels row after row
// (16 + 4 x ColSize x RowSize bytes). The client keeps the block of its last
// image send until its next send or its end, for the viewer to read.
//
// GUI thread only; nothing is locked.

#include "core/LwMatrix.h"
#include "plugin/LwCmdPackUnpack.h"

#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class LwBarnXml;
class LwCommonClientSocket;
class LwInt32Matrix;
class LwWaitObserver;
class QSharedMemory;
struct LwViewerReplyForm;

// One entry of the plug-in menu file, through which the viewer lists and
// starts the program.
struct LwPluginMenuEntry
{
    std::string Title;
    std::string TitleSubmenu;  // may be empty
    std::string TitleMenu;
    std::string Exe;  // the program's file name, set by InitMenuFileWrite
    std::string Parameter;  // the command-line parameter to start it with
};

// The element "i" of a menu list, both directions; false in read mode when
// no entry is left.
bool SerializeMenuEntry(LwPluginMenuEntry& entry, LwBarnXml& doc, const std::string& itemName);

// Which series window, made late for a request that was given up on,
// SeriesNewWindow takes instead of making another.
enum class LwLateSeriesWindow { SameFile, AnyFile };

class LwPluginFuncZyvra
{
public:
    using DoubleMap = LwPackUnpack::DoubleMap;
    using StringMap = LwPackUnpack::StringMap;

    static constexpr std::int32_t kDefaultPort = 14112;
    static constexpr int kDefaultSends = 3;
    static constexpr int kDefaultPollsPerSend = 5000;

    // Host "localhost", port 14112, local server "zyvraimage", TCP, images
    // through shared memory, halvane's command table; starts the clock whose
    // milliseconds name the image blocks.
    LwPluginFuncZyvra();
    // Closes and destroys the transport; releases the last image block.
    virtual ~LwPluginFuncZyvra();
    LwPluginFuncZyvra(const LwPluginFuncZyvra&) = delete;
    LwPluginFuncZyvra& operator=(const LwPluginFuncZyvra&) = delete;

    // ---- The program's settings -------------------------------------------
    // velmora: LwCommandTable::Velmora. The table of every message the client
    // makes; halvane's table also refuses empty images in ImageSet.
    void SetCommandTable(LwCommandTable table) { table_ = table; }
    LwCommandTable CommandTable() const { return table_; }
    // velmora: true (local socket); halvane: false (TCP). Set before the
    // first use of the transport.
    void SetUseLocalSocket(bool use) { useLocalSocket_ = use; }
    bool UseLocalSocket() const { return useLocalSocket_; }
    // Images through shared memory (true, both programs) or inside the
    // message as a base64 matrix element.
    void SetUseSharedMemory(bool use) { useSharedMemory_ = use; }
    bool UseSharedMemory() const { return useSharedMemory_; }
    void SetHost(const QString& host) { host_ = host; }
    const QString& Host() const { return host_; }
    std::int32_t Port() const { return port_; }
    const QString& LocalServerName() const { return localServerName_; }
    const std::string& ProgramPath() const { return programPath_; }

    // ---- Start-up ---------------------------------------------------------
    // Appends a menu entry (Exe empty). Wraps with "void
    // LwPluginFuncZyvra::InitMenuAdd(std::__cxx11::string,
    // std::__cxx11::string, std::__cxx11::string, std::__cxx11::string)".
    void InitMenuAdd(const std::string& parameter, const std::string& titleMenu,
                     const std::string& titleSubmenu, const std::string& title);
    const std::vector<LwPluginMenuEntry>& MenuEntries() const { return menuEntries_; }
    // The program path becomes argv[0]; for i = 1 .. argc - 2, "-P" sets the
    // port from the integer at the start of argv[i + 1] and "-L" the local
    // server name (UTF-8); a later occurrence wins. A port outside 1..65535
    // is refused: the port keeps its value and, after the whole line was
    // read, LwError "Port number is out of range (1 to 65535): <text>" (or,
    // for a value that does not begin with digits, "Port number is not a
    // number: <text>") is thrown, wrapped with "void
    // LwPluginFuncZyvra::InitSetCmdline(int, char**)".
    void InitSetCmdline(int argc, char** argv);
    // Writes the menu file: the program path with its extension replaced by
    // ".menu", a Barn document with the root "ZYVRA-MENU" holding the loader
    // extensions "FileLoaderExtWithComma_" and the entries "menuList". A
    // file that cannot be written throws "The menu file through which the
    // image viewer lists this program cannot be written\nCannot File Open
    // <name>", wrapped with "void LwPluginFuncZyvra::InitMenuFileWrite()".
    void InitMenuFileWrite();
    // The transport, made on first use from the current settings (copied).
    LwCommonClientSocket& GetSocket();
    // Connects unless connected (5 tries of up to 1000 ms); LwError
    // "ZYVRA-IMAGE main window is not found." when that fails.
    void SubConnect();
    // SubConnect with every error swallowed; whether connected.
    bool Connect();
    bool IsConnected();
    // How many connections were made so far: a window id is that of the
    // viewer of the connection it was made on.
    std::uint64_t ConnectionCount() const { return connections_; }
    // Whether the connection `connection` (a ConnectionCount) is the current
    // one and still up: false once it was lost, even before a request finds
    // out, and once another connection replaced it. Sends nothing.
    bool IsConnectionUp(std::uint64_t connection) const;

    // ---- The exchange -----------------------------------------------------
    // Connects first when the connection is down (SubConnect), then sends
    // `request` (its text) and fills `reply` with the reply text.
    // Errors (with "/void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&,
    // LwCmdPackUnpack&)"): "SYSTEM ERROR:Function is doublly called" while
    // another exchange waits (that one goes on); the viewer not reachable,
    // before the request or during its wait (ending "Socket is not active",
    // also printed as "SOCKET IS NOT ACTIVE. \n" on standard output); a
    // request that names a window (other than asking its kind) finding the
    // connection it came on closed: it does not connect again, for the id
    // belongs to the viewer of that connection ("The image viewer was closed
    // or restarted since window <id> was opened (<place>)\nSocket is not
    // active"; the next request connects), and so does any request of a
    // result's send (BeginResult) after one that read or wrote a window;
    // "Sending to the image viewer was cancelled (<place>)\nCANCELED" when
    // SetCancel(true) was called or the wait observer cancelled during the
    // wait; the viewer not answering in time (ending
    // "No reply from ZYVRA-IMAGE"); and the parser's "Illigal Tag Structure".
    void SubSendRecv(LwCmdPackUnpack& request, LwCmdPackUnpack& reply);
    // The same; errors pass on unchanged.
    void SendRecv(LwCmdPackUnpack& request, LwCmdPackUnpack& reply);
    bool IsBusy() const { return busy_; }
    // Ends the waiting exchange with "CANCELED"; cleared when one starts.
    void SetCancel(bool cancel) { cancel_ = cancel; }
    bool IsCancel() const { return cancel_; }
    // The last request text and what arrived of the last reply.
    const std::string& RequestText() const { return requestText_; }
    const std::string& ReplyText() const { return replyText_; }
    // Sends per request and polls per send (3 and 5000); for tests.
    void SetExchangeLimits(int sends, int pollsPerSend);
    // Told of every exchange's wait (not owned; nullptr: none, the default).
    // It must outlive the client's exchanges.
    void SetWaitObserver(LwWaitObserver* observer) { waitObserver_ = observer; }
    // Where the viewer is looked for, in words: "local socket <name>" or
    // "port <port>".
    std::string ViewerPlace() const;

    // ---- Images (shared memory) -------------------------------------------
    // The window's image; NaN pixels become 0 when `nanToZero`. Wraps with
    // "void LwPluginFuncZyvra::ImageGet(int32_t, LwFloatMatrix&, bool)".
    void ImageGet(std::int32_t window, LwFloatMatrix& image, bool nanToZero);
    // "FIImageGetBySharedMemory": the viewer fills a block and names it under
    // "key"; the block is attached read-only, checked and copied. Errors:
    // the "ReturnCode" text when it does not say success (as Call says);
    // "The image viewer sent no image for window <id>" without a "key"; "Cannot
    // attach to Shared Memory<key>"; "NO DATA" for a block under 16 bytes or
    // shorter than its header's image; "matrix creation Parameter Error"
    // (both sizes negative), "Matrix Parameter Error" (one). Wraps with "void
    // LwPluginFuncZyvra::ImageGetBySharedMemory(int32_t, LwFloatMatrix&)".
    // `image` changes only on success.
    void ImageGetBySharedMemory(std::int32_t window, LwFloatMatrix& image);
    // "FIImageSetBySharedMemory" with a new block of key "IMAGESET", the
    // client's milliseconds, "_", the process id, "_" and a serial number
    // (unique in the process and between processes). halvane's table
    // refuses an empty image with "Image size is Zero" before sending;
    // "Shared Memory cannot create" when the block cannot be made. A reply
    // whose "ReturnCode" does not say success (a block the viewer cannot attach, a
    // window it lacks) fails as Call says; so do the key and caption writes.
    void ImageSet(std::int32_t window, const LwFloatMatrix& image);
    // The key of the block of the last ImageSet (empty before).
    const std::string& LastImageKey() const { return lastImageKey_; }

    // ---- Command operations -----------------------------------------------
    // Window ids, region ids, indices and counts are those of the viewer; an
    // id that the reply lacks reads as -1.
    // "Update"; wraps with "void LwPluginFuncZyvra::UpdateAll()".
    void UpdateAll();
    std::int32_t WindowGetFocusedID();
    // Prints "ImageNewWindow()\n" on standard output first; wraps with
    // "int32_t LwPluginFuncZyvra::ImageNewWindow()". When an earlier
    // ImageNewWindow went out and its wait gave up (cancelled, timed out),
    // an Update is sent first: a late reply to the earlier one, which comes
    // before the Update's, names the window the viewer made after all, and
    // that window is returned (when still an image window) instead of a new
    // one, so that no empty window is left behind. A reply without a window
    // id is refused (LwViewerRefusal), with the reply's "ReturnCode" text
    // when it has one.
    std::int32_t ImageNewWindow();
    // Whether the last request that makes a window was ImageNewWindow and
    // its reply was given up on, with no late reply read yet: the viewer may
    // have made that window, or make it once it goes on. Sends nothing.
    bool IsImageWindowUnanswered() const { return unansweredNewWindow_ == "image"; }
    // Whether such a request was given up on for good since the last
    // ImageNewWindow that made a window: the connection was made anew while
    // its reply was owed (the user cancelled the wait for it, or it did not
    // come), so a window the viewer made, or makes, for it is never known.
    // Sends nothing.
    bool IsImageWindowForsaken() const { return forsakenImageWindow_; }
    // Whether a request or read since the last result's send began (or
    // since the start) failed because the replies were out of step. Sends
    // nothing.
    bool WasOutOfStepInSend() const { return outOfStepInSend_; }
    // Whether the last request went out to the viewer, whatever became of
    // its answer: false when it failed before it was written (replies found
    // out of step, the connection lost). Sends nothing.
    bool WasRequestWritten() const { return requestWritten_; }
    // Whether, since the last result's send began, an ImageNewWindow went
    // out whose answer the replies out of step left unknown: a window the
    // viewer made for it is known to nobody. Sends nothing.
    bool IsImageWindowInDoubt() const { return imageWindowInDoubt_; }
    // How many requests for a new window (ImageNewWindow, SeriesNewWindow)
    // had their answer lost among replies out of step since the client was
    // made: a count that only grows, whatever result's send they were of,
    // so that the owner of a result that spans several sends sees each one.
    // Sends nothing.
    std::uint64_t WindowRequestsInDoubt() const { return windowsInDoubt_; }
    // The window that the viewer made late for a given-up ImageNewWindow,
    // once its late reply has arrived (read here, nothing is sent), until
    // the next ImageNewWindow takes it; -1 otherwise. Not during an exchange.
    std::int32_t LateImageWindow();
    void SetCaption(std::int32_t window, const std::string& caption);
    // "The image viewer did not say whether window <id> is an image window"
    // when the reply lacks "isModeImage" (false for window -1).
    bool GetIsModeImage(std::int32_t window);
    // The same for "isModeSeries" ("... is a series window").
    bool GetIsModeSeries(std::int32_t window);
    // The colour is sent as given (the viewer clamps).
    std::int32_t RegionAdd(std::int32_t window, const std::string& regionType, float cx, float cy, float w,
                           float h, LwColorRgb color, bool isMovable);
    void RegionClear(std::int32_t window);
    // Nothing is sent, and nothing changes, when an id is negative; results
    // that the reply lacks keep their values.
    virtual void RegionGetIMinMaxAverage(std::int32_t window, std::int32_t region, float& min, float& max,
                                         float& average);
    virtual std::int32_t LineAdd(std::int32_t window, float x0, float y0, float x1, float y1, float width,
                                 LwColorRgb color, bool isMovable, const std::string& name);
    virtual void LineGetIDList(std::int32_t window, LwInt32Matrix& ids);
    // `mode` "image", "image3D" or "wave", else "Error:Please set right
    // windowMode" before anything is sent. As ImageNewWindow, it takes the
    // series window an earlier, given-up request for the same mode made
    // late, when that is still a series window: only for the same file
    // (SameFile, for a caller that saves with SeriesSaveRenew, which keeps
    // the window's file), or whatever its file (AnyFile, for a caller that
    // names its file in every SeriesSave), so that no empty window is left.
    // A reply without a window id is refused as ImageNewWindow says.
    std::int32_t SeriesNewWindow(const std::string& fileNameUtf8, const std::string& mode,
                                 LwLateSeriesWindow late = LwLateSeriesWindow::SameFile);
    // Whether the last request that makes a window was SeriesNewWindow for
    // `fileNameUtf8` and `mode` and its reply was given up on: the viewer may
    // have made that window, or make it once it goes on, and its id is not
    // known. Sends nothing.
    bool IsSeriesWindowUnanswered(const std::string& fileNameUtf8, const std::string& mode) const;
    // The series window that the viewer made late for a given-up
    // SeriesNewWindow for `fileNameUtf8` and `mode`, as LateImageWindow
    // says for ImageNewWindow: once its late reply has arrived (read here,
    // nothing is sent), until the next SeriesNewWindow takes it; -1
    // otherwise. Not during an exchange.
    std::int32_t LateSeriesWindow(const std::string& fileNameUtf8, const std::string& mode);
    // Whether, since the last result's send began, a SeriesNewWindow for
    // `fileNameUtf8` and `mode` went out whose answer the replies out of
    // step left unknown, as IsImageWindowInDoubt says. Sends nothing.
    bool IsSeriesWindowInDoubt(const std::string& fileNameUtf8, const std::string& mode) const;
    void SeriesSave(std::int32_t window, const std::string& fileNameUtf8);
    // "The image viewer sent no image count for series window <id>" when the
    // reply lacks "count".
    std::int32_t SeriesGetCount(std::int32_t window);
    void SeriesImageIndexSet(std::int32_t window, std::int32_t index);
    void SeriesImageSave(std::int32_t window, std::int32_t index, const std::string& fileNameUtf8);
    // The Get operations empty the map first: a reply without it gives an
    // empty map.
    void ImageKeyDoubleGet(std::int32_t window, DoubleMap& keys);
    void ImageKeyDoubleSet(std::int32_t window, const DoubleMap& keys);
    void ImageKeyStringGet(std::int32_t window, StringMap& keys);
    void ImageKeyStringSet(std::int32_t window, const StringMap& keys);
    void SeriesKeyDoubleGet(std::int32_t window, DoubleMap& keys);
    void SeriesIndexKeyDoubleSet(std::int32_t window, std::int32_t index, const DoubleMap& keys);
    // A "ReturnCode" that does not say success fails with its text, a reply
    // without "isLoaded" with "The image viewer did not say whether its load
    // is done" once a read shows the replies in step (else as the replies
    // out of step); both leave the flags as they were; wraps with "void
    // LwPluginFuncZyvra::GetIsLoaded(bool&, bool&)".
    void GetIsLoaded(bool& isLoaded, bool& isSuccess);
    // One request of `command`, packed with this client's command table:
    // the window id when `window` is given, then what `args` packs;
    // `results` reads the reply inside its call element (the reply is not
    // opened without it). Errors are those of SendRecv and of the reply's
    // parsing. For a command without a method of its own. The reply of a
    // command that says its refusal (LwCmdPackUnpack::SaysRefusal: the
    // series commands and the writes of an image window's pixels, keys and
    // caption) is checked: a "ReturnCode" that does not say success
    // (LwIsViewerSuccessCode: "ok" in any letter case, or empty; a window or
    // entry the viewer does not have, an image block it cannot attach) fails
    // with the LwViewerRefusal "The image viewer refused <command> (window
    // <id>): <code>"; a reply without one is success. A reply without the
    // call element "i0" holds its keys directly under "vra": its code is
    // checked so for every command, and it then fails whatever it says ("The
    // image viewer answered <command> (window <id>) without the call element
    // "i0": what it did is not known", then the parser's text), as does one
    // whose code stands inside another call element. The reply is also
    // looked at as a whole (LwReadReplyForm): a code that does not say
    // success anywhere in it is that refusal, and a reply not laid out as
    // the command messages give ("The image viewer answered <command>
    // (window <id>) in a form that is not a reply's: what it did is not
    // known") is no success. A refusal, and a read's missing result, is the
    // request's own only once one more read shows that the replies are in
    // step (else the request fails as the replies out of step).
    void Call(std::int32_t command, const std::int32_t* window,
              const std::function<void(LwCmdPackUnpack&)>& args,
              const std::function<void(LwCmdPackUnpack&)>& results);

    // ---- The end of a send ------------------------------------------------
    // Replies name no request, so a reply sent twice can stand in for the
    // answer of the request after it, a refusal read as success, and only a
    // later exchange shows it. A send is known whole once one more read,
    // whose reply cannot be taken for that of any request before it, gets
    // its own answer: the number key `key` of `window`, which must be
    // `value` (the send wrote it last). Another value, or another request's
    // results, show that the replies are out of step; a refusal or a reply
    // without results (a write's) is asked again with a read of a kind,
    // which then gets this read's answer; only its own answer shows the
    // replies in step (a refusal there may be this read's, of a window the
    // user closed meanwhile). Out of step, the last request
    // before the read fails: what the viewer did with it is not known ("The
    // image viewer's replies were out of step with the requests (<place>):
    // what it did with <command> (window <id>) is not known"); the
    // connection is made anew. Waits, cancels, a lost viewer and a reply
    // not in a reply's form fail as every request does.
    void ConfirmInStep(std::int32_t window, const std::string& key, double value);
    // The same for a send that wrote no key: the kind of no window (-1) is
    // asked (that of a series, or of an image after a request that asked
    // the first), whose reply must say it.
    void ConfirmInStep();

private:
    friend class LwViewerResult;

    // A read whose result `asked` the last reply left out: the
    // LwViewerRefusal of that reply when it held a refusal code (the
    // viewer's reason is the user's to read); the replies out of step
    // (ThrowOutOfStep) when it held results of another name, another
    // request's answer; else the LwError `words`. A refusal or a missing
    // result counts only once the replies are known to be in step
    // (ConfirmOwnReply).
    [[noreturn]] void ThrowResultMissing(const char* asked, const std::string& words);
    // Whether the last reply holds a result named other than `asked`.
    bool HoldsOtherResults(const char* asked) const;
    // Call's exchange and reply checks; Call adds the check that a refusal
    // was the request's own (ConfirmOwnReply).
    void CallOnce(std::int32_t command, const std::int32_t* window,
                  const std::function<void(LwCmdPackUnpack&)>& args,
                  const std::function<void(LwCmdPackUnpack&)>& results);

    // A refusal, or a reply without the result read, may have answered the
    // request before, read in its place after a reply sent twice: one read
    // of the kind of no window (whose reply cannot be taken for that of the
    // request in doubt) shows that the replies are in step, or the request
    // fails as ThrowOutOfStep says. Not for that read itself.
    void ConfirmOwnReply();
    // What a confirming read got: its own answer, the results of another
    // request, or none (or a refusal).
    enum class ConfirmAnswer { Own, Other, None };
    // The kind of no window asked as a confirming read after the request
    // `lastRequest_` (another kind than it asked, if it asked one).
    ConfirmAnswer AskNoWindowsKind();
    // Own when `own`, else whether the last reply holds results.
    ConfirmAnswer LastReplyHolds(bool own) const;

    // GetIsModeImage and GetIsModeSeries: `key` of the reply to `command`;
    // `kind` names it in the error.
    bool AskWindowKind(std::int32_t command, std::int32_t window, const char* key, const char* kind);

    // The requests that hand one result over to the viewer, from BeginResult
    // to its EndResult (LwViewerResult pairs them, and is their only caller;
    // nested pairs are one send). Once one of them has read or written a
    // window (other than asking its kind), none after it connects again,
    // whatever it names: a request that makes a window, or redraws, would
    // connect to a restarted viewer, and the next one would write the window
    // ids of the closed connection into the user's windows there. It fails
    // as a request naming that first window does; the send's next try (a new
    // BeginResult) connects.
    void BeginResult();
    void EndResult();

    // When a request that makes a window went unanswered: a first whole
    // message of `text` that names a window is its late reply; the id is
    // kept for the next request of the same kind, the message taken off
    // `text`, and true returned.
    bool TakeLateNewWindowReply(std::string& text);
    // The window a given-up request made late, when it was `request` (the
    // kind, and for a series its mode and file), or began with `request`
    // when `prefix`; -1 otherwise. Flushes the late reply first.
    std::int32_t TakeLateNewWindow(const std::string& request, bool prefix = false);
    // Takes in the late reply of a window request given up on, if one is
    // owed: an Update, whose own reply names no window, follows it.
    void FlushLateWindowReply();
    // The window that the late reply of the given-up request `request` named,
    // read from what has arrived, or -1 (LateImageWindow, LateSeriesWindow).
    std::int32_t LateNewWindow(const std::string& request);
    // `command`, which makes a window, marked as `request` when its reply is
    // given up on after it went out.
    std::int32_t CallMakingWindow(const std::string& request, std::int32_t command,
                                  const std::function<void(LwCmdPackUnpack&)>& args);
    // The reply of the request `name` (for `window`, when given) looked at
    // as a whole (`form`, the reply read by LwReadReplyForm), once its call
    // element was read: a code that does not say
    // success anywhere in it is a refusal (LwViewerRefusal), a reply not in
    // the reply form is no success, and results in the reply of a request
    // that took none of them (`tookNone`: one that reads nothing, or a read
    // that found none of its own) are another request's and show the
    // replies out of step. A window read or written (unless the request only
    // asked its kind, `asksKind`) is known to be there.
    void CheckWholeReply(const LwViewerReplyForm& form, const std::string& name, const std::int32_t* window,
                         bool tookNone, bool asksKind);
    // Drops the connection and connects again to the same viewer (the
    // connection count stays, so its window ids hold): nothing that the old
    // connection still brings is read. Forgets the owed replies and the
    // window requests given up on.
    void RenewConnection();
    // The replies are out of step with the requests: the connection is made
    // anew and the request `name` (for `window`, -1: none) fails, for what
    // the viewer did with it is not known.
    [[noreturn]] void ThrowOutOfStep(const std::string& name, std::int32_t window);
    // Their words.
    std::string OutOfStepWords(const std::string& name, std::int32_t window) const;
    // Found out of step before the request `name` (for `window`) was
    // written. When every request before it on this connection got its
    // answer confirmed by a read (`stepKnown_`), no reply was read in
    // another's place: the connection is made anew and the request goes out
    // on it. Else the request fails unsent, for what the viewer did with
    // those before it is not known ("The image viewer's replies were out of
    // step with the requests (<place>): <command> (window <id>) was not
    // sent, and what the viewer did with the requests before it is not
    // known"); the connection is made anew.
    void OutOfStepBeforeWrite(const std::string& name, std::int32_t window);
    // A confirming read (`read`) after the request `lastRequest_`: another
    // request's answer fails that request as ThrowOutOfStep says; an answer
    // without results, or a refusal, is asked again with a read of another
    // key, which gets the first read's answer when out of step. An error of the read itself passes on when
    // `strict`, else the request keeps its own words.
    void Confirm(const std::function<ConfirmAnswer()>& read, bool strict);
    // One read and the completion test: whether a whole message has come.
    bool RecvMsg();
    bool IsMessageReceived() const;
    // The length of the first whole message of `text` (up to "</vra>" and
    // one more character), 0 when none is whole yet.
    static std::size_t MessageLength(const std::string& text);
    // Takes what has arrived outside an exchange's answer: each whole
    // message is the late reply of the oldest request given up on (that of a
    // window request names its window), or, when none is owed, a reply no
    // request awaits, which shows the replies out of step (outOfStep_);
    // both are dropped with a line on standard error.
    void TakeArrived();
    // The sends of a request given up on (`written`, of command `name`) owe
    // their replies while the connection stays up.
    void OweReplies(int written, const std::string& name);
    // Waits, as one send waits, for the owed replies before a request goes
    // out; those that do not come in that time, or whose wait the user
    // cancels (unless a window request's reply is among them), are no longer
    // awaited: the connection is made anew, so that no later request waits
    // for them again.
    void AwaitOwedReplies(const std::function<bool()>& isCancelled);
    void ForgetOwedReplies();
    // The replies still owed, in words: "its late reply to SetCaption",
    // "its late replies to SetCaption, Update and Update".
    std::string OwedRepliesWords() const;
    // The pause of one poll: up to 10 ms, ended early by arriving bytes.
    void PollPause();
    std::string NewImageKey();
    // Connects unless connected; the not-reachable error when that fails.
    void EnsureConnected();
    [[noreturn]] void ThrowLost();
    // The error of a request for `window` that found its connection closed.
    [[noreturn]] void ThrowWindowOfEarlierViewer(std::int32_t window);

    std::vector<LwPluginMenuEntry> menuEntries_;
    std::vector<std::string> loaderExtensions_;
    QString host_ = "localhost";
    std::int32_t port_ = kDefaultPort;
    QString localServerName_ = "zyvraimage";
    std::unique_ptr<LwCommonClientSocket> socket_;
    std::string programPath_;
    std::string requestText_;
    std::string replyText_;
    bool busy_ = false;
    bool useSharedMemory_ = true;
    bool cancel_ = false;
    QElapsedTimer clock_;
    bool useLocalSocket_ = false;
    LwCommandTable table_ = LwCommandTable::Halvane;
    int sends_ = kDefaultSends;
    int pollsPerSend_ = kDefaultPollsPerSend;
    LwWaitObserver* waitObserver_ = nullptr;
    std::unique_ptr<QSharedMemory> imageBlock_;
    std::string lastImageKey_;
    // The refusal that the last Call's reply held, in words; empty when none.
    std::string replyRefusal_;
    // The command and window (-1: none) of the last Call.
    std::string lastCallName_;
    std::int32_t lastCallWindow_ = -1;
    std::uint64_t imageSerial_ = 0;
    std::uint64_t connections_ = 0;
    // BeginResult calls not yet ended, and the first window that a request
    // of that send read or wrote (-1: none yet).
    int resultDepth_ = 0;
    std::int32_t resultWindow_ = -1;
    // Whether the last exchange wrote its request.
    bool requestWritten_ = false;
    std::string lastRequest_;  // the command of the last request written
    bool confirming_ = false;  // a confirming read is under way
    std::int32_t lastRequestWindow_ = -1;  // the window it named, -1: none
    // A request that makes a window ("image", or "series <mode> <file>")
    // was sent and its reply given up on (its window may come late): empty
    // when none; the id its late reply named (-1: none) and its request.
    std::string unansweredNewWindow_;
    bool forsakenImageWindow_ = false;  // IsImageWindowForsaken
    // The commands whose replies are owed on this connection, oldest first
    // (one per send of a request given up on, or sent again), and what has
    // arrived of them.
    std::deque<std::string> owed_;
    std::string inbox_;
    bool flushingLateReply_ = false;
    // A reply came that no request awaited: the replies of this connection
    // are out of step with its requests until it is made anew.
    bool outOfStep_ = false;
    // Every request written on this connection got its answer confirmed by
    // a read after it (none was written yet, or a confirming read got its
    // own answer since the last).
    bool stepKnown_ = true;
    bool outOfStepInSend_ = false;  // WasOutOfStepInSend
    bool imageWindowInDoubt_ = false;  // IsImageWindowInDoubt
    std::string seriesWindowInDoubt_;  // IsSeriesWindowInDoubt: its request, empty when none
    std::uint64_t windowsInDoubt_ = 0;  // WindowRequestsInDoubt
    // The windows known to be there on this connection (read, written,
    // focused or made): a window request answered with one of them was
    // answered with another request's reply.
    std::set<std::int32_t> knownWindows_;
    std::int32_t lateNewWindow_ = -1;
    std::string lateNewWindowRequest_;
};

// One result's send of the client for as long as it lives (BeginResult,
// then EndResult): once one of its requests has read or written a window,
// none after it connects again. The one ending of a send
// (apps/resultsend/LwSendResultWhole.h) holds one per try.
class LwViewerResult
{
public:
    explicit LwViewerResult(LwPluginFuncZyvra& client) : client_(client) { client_.BeginResult(); }
    ~LwViewerResult() { client_.EndResult(); }
    LwViewerResult(const LwViewerResult&) = delete;
    LwViewerResult& operator=(const LwViewerResult&) = delete;

private:
    LwPluginFuncZyvra& client_;
};

// Steps 2 to 5 of the start-up (see the top of this file) for a client whose
// menu entry is registered. A refused port or an unwritable menu file (the
// program's folder is often read-only) is reported on Qt's warning output
// and the start-up goes on. Returns the reported texts (empty when all went
// well), which the programs show in their error box (ShowStartUpReports);
// whether the viewer was found is IsConnected().
std::vector<std::string> LwPluginStartUp(LwPluginFuncZyvra& client, int argc, char** argv,
                                         bool useLocalSocket);
