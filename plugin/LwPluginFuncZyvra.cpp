// The client core: settings, start-up, menu file, connection and exchange.
#include "plugin/LwPluginFuncZyvra.h"

#include "core/LwBarnFile.h"
#include "core/LwError.h"
#include "core/LwWaitObserver.h"
#include "core/TextUtilities.h"
#include "plugin/LwCommonClientSocket.h"
#include "plugin/LwPluginErrors.h"
#include "plugin/LwViewerRefusal.h"
#include "plugin/LwViewerReplyForm.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSharedMemory>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

namespace {

const char* const kSubSendRecv = "void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack&, LwCmdPackUnpack&)";
const char* const kRecvMsg = "bool LwPluginFuncZyvra::RecvMsg()";
const char* const kSubConnect = "void LwPluginFuncZyvra::SubConnect()";
const char* const kInitMenuAdd =
    "void LwPluginFuncZyvra::InitMenuAdd(std::__cxx11::string, std::__cxx11::string, "
    "std::__cxx11::string, std::__cxx11::string)";
const char* const kInitSetCmdline = "void LwPluginFuncZyvra::InitSetCmdline(int, char**)";
const char* const kInitMenuFileWrite = "void LwPluginFuncZyvra::InitMenuFileWrite()";
const char* const kOutOfStep = "The image viewer's replies were out of step with the requests (";
const char* const kMenuFileNotWritten =
    "The menu file through which the image viewer lists this program cannot be written";

constexpr int kConnectTries = 5;

// LwViewerRefusal naming the command (and window) when the reply holds a
// "ReturnCode" that does not say success; a reply without one is success.
// The reply's call element is open.
void CheckReturnCode(LwCmdPackUnpack& reply, const std::string& name, const std::int32_t* window)
{
    std::string code;
    reply.StringValue("ReturnCode", code);
    if (LwIsViewerSuccessCode(code))
        return;
    const std::string where = window != nullptr ? " (window " + std::to_string(*window) + ")" : "";
    throw LwViewerRefusal("The image viewer refused " + name + where + ": " + code);
}
constexpr unsigned long kPollSleepMs = 10;

// Tells the wait observer of the end of a wait on every path out of it.
class WaitScope
{
public:
    WaitScope(LwWaitObserver* observer, const std::string& what) : observer_(observer)
    {
        if (observer_ != nullptr)
            observer_->WaitStarted(what);
        clock_.start();
    }
    ~WaitScope()
    {
        if (observer_ != nullptr)
            observer_->WaitEnded();
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    bool IsCancelled() { return observer_ != nullptr && observer_->IsWaitCancelled(clock_.elapsed()); }
    void Rename(const std::string& what)
    {
        if (observer_ != nullptr)
            observer_->WaitRenamed(what);
    }

private:
    LwWaitObserver* observer_;
    QElapsedTimer clock_;
};

}  // namespace

bool SerializeMenuEntry(LwPluginMenuEntry& entry, LwBarnXml& doc, const std::string& itemName)
{
    if (!doc.OpenRack(itemName))
        return false;
    doc.ValueString("Exe", entry.Exe, std::string());
    doc.ValueString("Parameter", entry.Parameter, std::string());
    doc.ValueString("Title", entry.Title, std::string());
    doc.ValueString("TitleSubmenu", entry.TitleSubmenu, std::string());
    doc.ValueString("TitleMenu", entry.TitleMenu, std::string());
    doc.CloseRack(itemName);
    return true;
}

LwPluginFuncZyvra::LwPluginFuncZyvra()
{
    clock_.start();
}

LwPluginFuncZyvra::~LwPluginFuncZyvra()
{
    if (socket_)
        socket_->Close();
}

void LwPluginFuncZyvra::InitMenuAdd(const std::string& parameter, const std::string& titleMenu,
                                    const std::string& titleSubmenu, const std::string& title)
{
    LwPluginErrors::Wrap(kInitMenuAdd, [&] {
        LwPluginMenuEntry entry;
        entry.Parameter = parameter;
        entry.TitleMenu = titleMenu;
        entry.TitleSubmenu = titleSubmenu;
        entry.Title = title;
        menuEntries_.push_back(entry);
    });
}

void LwPluginFuncZyvra::InitSetCmdline(int argc, char** argv)
{
    LwPluginErrors::Wrap(kInitSetCmdline, [&] {
        if (argc < 1 || argv == nullptr)
            return;
        programPath_ = argv[0] != nullptr ? argv[0] : "";
        std::string refused;
        bool refusedIsNumber = true;
        for (int i = 1; i <= argc - 2; ++i) {
            const std::string option = argv[i];
            if (option == "-P") {
                // What a text stream reads from the start of the value: blanks
                // skipped, digits up to the first other character. A value
                // without digits leaves 0 and is no number; an overflow
                // leaves the type's limit and is out of range.
                std::istringstream in(argv[i + 1]);
                long long value = 0;
                in >> value;
                const bool isNumber = !in.fail() || value != 0;
                if (isNumber && value >= 1 && value <= 65535) {
                    port_ = static_cast<std::int32_t>(value);
                } else {
                    refused = argv[i + 1];
                    refusedIsNumber = isNumber;
                }
            } else if (option == "-L") {
                localServerName_ = QString::fromUtf8(argv[i + 1]);
            }
        }
        if (!refused.empty() && !refusedIsNumber)
            throw LwError("Port number is not a number: " + refused);
        if (!refused.empty())
            throw LwError("Port number is out of range (1 to 65535): " + refused);
    });
}

void LwPluginFuncZyvra::InitMenuFileWrite()
{
    LwPluginErrors::Wrap(kInitMenuFileWrite, [&] {
        const std::string fileName = ReplaceExtension(programPath_, ".menu");
        const std::string exe = GetFileName(programPath_);
        for (LwPluginMenuEntry& entry : menuEntries_)
            entry.Exe = exe;
        try {
            LwBarnFile doc(fileName, "w");
            doc.OpenRack("ZYVRA-MENU");
            doc.ValueVectorString("FileLoaderExtWithComma_", loaderExtensions_);
            LoadSaveList(doc, "menuList", "i", menuEntries_, SerializeMenuEntry);
            doc.CloseRack("ZYVRA-MENU");
            doc.Save();
        } catch (const LwError& e) {
            throw LwError(std::string(kMenuFileNotWritten) + "\n" + e.Message());
        }
    });
}

LwCommonClientSocket& LwPluginFuncZyvra::GetSocket()
{
    if (!socket_) {
        if (useLocalSocket_)
            socket_ = std::make_unique<LwCommonClientLocalSocket>(localServerName_);
        else
            socket_ = std::make_unique<LwCommonClientTcpSocket>(host_, port_);
    }
    return *socket_;
}

void LwPluginFuncZyvra::SubConnect()
{
    try {
        LwCommonClientSocket& socket = GetSocket();
        if (socket.IsConnected())
            return;
        for (int i = 0; i < kConnectTries && !socket.IsConnected(); ++i)
            socket.Connect();
        if (!socket.IsConnected())
            throw LwError("ZYVRA-IMAGE main window is not found.");
        // A new connection may be to another viewer: what was known of the
        // last one's windows does not hold for it.
        ++connections_;
        unansweredNewWindow_.clear();
        lateNewWindow_ = -1;
        lateNewWindowRequest_.clear();
        ForgetOwedReplies();
        outOfStep_ = false;
        stepKnown_ = true;
        knownWindows_.clear();
    } catch (const LwError&) {
        throw;
    } catch (...) {
        throw LwError(std::string("undefined err:") + kSubConnect);
    }
}

bool LwPluginFuncZyvra::Connect()
{
    try {
        SubConnect();
    } catch (...) {}
    return IsConnected();
}

bool LwPluginFuncZyvra::IsConnected()
{
    return GetSocket().IsConnected();
}

bool LwPluginFuncZyvra::IsConnectionUp(std::uint64_t connection) const
{
    return connection == connections_ && socket_ && socket_->IsConnected();
}

std::string LwPluginFuncZyvra::ViewerPlace() const
{
    if (useLocalSocket_)
        return "local socket " + localServerName_.toUtf8().toStdString();
    return "port " + std::to_string(port_);
}

void LwPluginFuncZyvra::ThrowLost()
{
    std::printf("SOCKET IS NOT ACTIVE. \n");
    std::fflush(stdout);
    throw LwError("The image viewer is not reachable (" + ViewerPlace() + ")\nSocket is not active");
}

void LwPluginFuncZyvra::ThrowWindowOfEarlierViewer(std::int32_t window)
{
    std::printf("SOCKET IS NOT ACTIVE. \n");
    std::fflush(stdout);
    throw LwError("The image viewer was closed or restarted since window " + std::to_string(window) +
                  " was opened (" + ViewerPlace() + ")\nSocket is not active");
}

void LwPluginFuncZyvra::EnsureConnected()
{
    LwCommonClientSocket& socket = GetSocket();
    // A peer that closed the connection shows only once the transport looks
    // at it: DiscardPending has, and the state is now up to date.
    if (socket.IsConnected())
        return;
    try {
        SubConnect();
    } catch (const LwError&) {
        ThrowLost();
    }
}

void LwPluginFuncZyvra::SetExchangeLimits(int sends, int pollsPerSend)
{
    sends_ = std::max(1, sends);
    pollsPerSend_ = std::max(1, pollsPerSend);
}

std::size_t LwPluginFuncZyvra::MessageLength(const std::string& text)
{
    // "</vra>" and exactly the one character the writer puts after it.
    static const std::string endTag = "</vra>";
    const std::size_t at = text.find(endTag);
    if (at == std::string::npos || text.size() < at + endTag.size() + 1)
        return 0;
    return at + endTag.size() + 1;
}

bool LwPluginFuncZyvra::IsMessageReceived() const
{
    return MessageLength(replyText_) != 0;
}

bool LwPluginFuncZyvra::RecvMsg()
{
    return LwPluginErrors::Wrap(kRecvMsg, [&] {
        LwCommonClientSocket& socket = GetSocket();
        if (!socket.Read())
            return false;
        replyText_ += socket.ReceivedText();
        socket.ClearReceivedText();
        return IsMessageReceived();
    });
}

void LwPluginFuncZyvra::TakeArrived()
{
    if (socket_) {
        socket_->DiscardPending();
        inbox_ += socket_->ReceivedText();
        socket_->ClearReceivedText();
    }
    // The viewer answers the requests of one connection in order: the first
    // whole message answers the oldest request given up on.
    for (std::size_t n = MessageLength(inbox_); n != 0; n = MessageLength(inbox_)) {
        std::string message = inbox_.substr(0, n);
        inbox_.erase(0, n);
        if (owed_.empty()) {
            // More replies than requests: some reply was read as the answer
            // of a request that was not its own, or will be.
            std::fprintf(stderr, "Image viewer: a reply that no request awaited came: its replies are out of "
                                 "step with the requests\n");
            outOfStep_ = true;
            continue;
        }
        const std::string command = owed_.front();
        owed_.pop_front();
        std::fprintf(stderr, "Image viewer: the late reply to %s was taken in\n", command.c_str());
        // The window request's own answer: the window it names was made
        // after all; without one, none was.
        if ((command == "ImageNewWindow" || command == "SeriesNewWindow") && !unansweredNewWindow_.empty() &&
            !TakeLateNewWindowReply(message))
            unansweredNewWindow_.clear();
    }
    std::fflush(stderr);
}

std::string LwPluginFuncZyvra::OwedRepliesWords() const
{
    std::string words = owed_.size() == 1 ? "its late reply to " : "its late replies to ";
    for (std::size_t i = 0; i < owed_.size(); ++i) {
        if (i > 0)
            words += i + 1 == owed_.size() ? " and " : ", ";
        words += owed_[i];
    }
    return words;
}

void LwPluginFuncZyvra::ForgetOwedReplies()
{
    owed_.clear();
    inbox_.clear();
}

void LwPluginFuncZyvra::RenewConnection()
{
    // Whatever the old connection still brings goes nowhere. The viewer is
    // the same, so its windows keep their ids: the connection count stays.
    // One that cannot be made again is left down, and the next request
    // connects as to a viewer that went away.
    if (socket_)
        socket_->Close();
    ForgetOwedReplies();
    outOfStep_ = false;
    stepKnown_ = true;
    if (unansweredNewWindow_ == "image")
        forsakenImageWindow_ = true;
    unansweredNewWindow_.clear();
    lateNewWindow_ = -1;
    lateNewWindowRequest_.clear();
    LwCommonClientSocket& socket = GetSocket();
    for (int i = 0; i < kConnectTries && !socket.IsConnected(); ++i)
        socket.Connect();
}

void LwPluginFuncZyvra::ThrowOutOfStep(const std::string& name, std::int32_t window)
{
    std::fprintf(stderr, "Image viewer: its replies are out of step with the requests; the connection is "
                         "made anew\n");
    std::fflush(stderr);
    RenewConnection();
    outOfStepInSend_ = true;
    throw LwError(OutOfStepWords(name, window));
}

std::string LwPluginFuncZyvra::OutOfStepWords(const std::string& name, std::int32_t window) const
{
    const std::string where = window >= 0 ? " (window " + std::to_string(window) + ")" : "";
    return kOutOfStep + ViewerPlace() + "): what it did with " + name + where + " is not known";
}

void LwPluginFuncZyvra::OutOfStepBeforeWrite(const std::string& name, std::int32_t window)
{
    if (stepKnown_) {
        // The reply came after the last request's answer was confirmed: it
        // was read as no request's answer, nor will be on a new connection.
        std::fprintf(stderr,
                     "Image viewer: its replies are out of step with the requests; the connection is "
                     "made anew before %s goes out\n",
                     name.c_str());
        std::fflush(stderr);
        RenewConnection();
        return;
    }
    std::fprintf(stderr, "Image viewer: its replies are out of step with the requests; the connection is "
                         "made anew\n");
    std::fflush(stderr);
    RenewConnection();
    outOfStepInSend_ = true;
    const std::string where = window >= 0 ? " (window " + std::to_string(window) + ")" : "";
    throw LwError(kOutOfStep + ViewerPlace() + "): " + name + where +
                  " was not sent, and what the viewer did with the requests before it is not known");
}

void LwPluginFuncZyvra::Confirm(const std::function<ConfirmAnswer()>& read, bool strict)
{
    const std::string name = lastRequest_;
    const std::int32_t window = lastRequestWindow_;
    // Without a request before it there is nothing to confirm.
    if (name.empty() || confirming_)
        return;
    const std::string outOfStep = kOutOfStep;
    const auto outOfStepError = [&] {
        LwError words(OutOfStepWords(name, window));
        words.AddFunction(kSubSendRecv);
        return words;
    };
    bool unconfirmed = false;
    const auto ask = [&](const std::function<ConfirmAnswer()>& question) {
        confirming_ = true;
        try {
            const ConfirmAnswer answer = question();
            confirming_ = false;
            return answer;
        } catch (const LwViewerRefusal&) {
            // The refusal of the request in doubt, standing in for the
            // read's answer, or the viewer's own: asked again as a reply
            // without results is.
            confirming_ = false;
            return ConfirmAnswer::None;
        } catch (const LwError& e) {
            confirming_ = false;
            // Found out of step by the read itself: the words name the
            // request whose answer is in doubt, not the read.
            if (e.Message().compare(0, outOfStep.size(), outOfStep) == 0) {
                outOfStepInSend_ = true;
                throw outOfStepError();
            }
            // Not answered, or not in a reply's form: nothing is shown
            // either way. The end of a send is then not confirmed; the
            // request in doubt keeps its own words.
            if (strict)
                throw;
            unconfirmed = true;
            return ConfirmAnswer::Own;
        }
    };
    ConfirmAnswer answer = ask(read);
    // A reply without results (or a refusal) is the answer of the request
    // in doubt, standing in for the read's, or the viewer's own that leaves
    // the result out: a second read of another key tells them apart, for
    // out of step it gets the first one's answer. At the end of a send
    // (`strict`) only its own answer shows the replies in step: a refusal
    // there may be the first read's, which the viewer refused (a window the
    // user closed meanwhile), and the send would pass for whole. A refusal
    // in doubt fails either way and keeps its own words.
    if (answer == ConfirmAnswer::None) {
        const ConfirmAnswer again = ask([this] { return AskNoWindowsKind(); });
        answer = again == ConfirmAnswer::Own || (!strict && again == ConfirmAnswer::None)
                     ? ConfirmAnswer::Own
                     : ConfirmAnswer::Other;
    }
    if (answer != ConfirmAnswer::Own) {
        std::fprintf(stderr, "Image viewer: its replies are out of step with the requests; the connection is "
                             "made anew\n");
        std::fflush(stderr);
        RenewConnection();
        outOfStepInSend_ = true;
        throw outOfStepError();
    }
    stepKnown_ = !unconfirmed;
}

LwPluginFuncZyvra::ConfirmAnswer LwPluginFuncZyvra::LastReplyHolds(bool own) const
{
    if (own)
        return ConfirmAnswer::Own;
    return LwReadReplyForm(replyText_).Results.empty() ? ConfirmAnswer::None : ConfirmAnswer::Other;
}

void LwPluginFuncZyvra::PollPause()
{
    // The pause between two polls lasts 10 ms unless reply bytes arrive
    // first: a reply is taken as soon as it is there, while a silent viewer
    // still costs every poll at least the full pause (a transport that gives
    // up early is made up for by sleeping), so the poll counts keep bounding
    // the wait in time.
    QElapsedTimer pause;
    pause.start();
    if (GetSocket().WaitForData(static_cast<int>(kPollSleepMs)))
        return;
    const qint64 left = static_cast<qint64>(kPollSleepMs) - pause.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

void LwPluginFuncZyvra::SubSendRecv(LwCmdPackUnpack& request, LwCmdPackUnpack& reply)
{
    if (busy_) {
        // The waiting exchange keeps its flag.
        LwError e("SYSTEM ERROR:Function is doublly called");
        e.AddFunction(kSubSendRecv);
        throw e;
    }
    // A window request given up on still owes its reply, which the viewer
    // sends before this request's: an Update first takes it in, so that the
    // window it names is known. Not on a connection known to be down: a new
    // one forgets the request.
    if (!flushingLateReply_ && !unansweredNewWindow_.empty() && socket_ && socket_->IsConnected())
        FlushLateWindowReply();
    busy_ = true;
    int written = 0;
    const std::string name = request.FunctionName(request.FunctionNumber());
    try {
        request.Packer().ToText(requestText_);
        LwCommonClientSocket& socket = GetSocket();
        socket.ClearReceivedText();
        replyText_.clear();
        cancel_ = false;
        // Replies that came after their exchange gave up are the answers of
        // those requests, never this one's; a reply no request awaits is
        // dropped.
        TakeArrived();
        if (owed_.empty())
            inbox_.clear();
        requestWritten_ = false;
        // A reply that came when none was awaited shows that the replies are
        // out of step: none that this connection brings can be read as this
        // request's answer.
        if (outOfStep_ && socket.IsConnected())
            OutOfStepBeforeWrite(name, request.NamedWindow());
        // A viewer started after the program, or restarted, is connected
        // again here rather than failing every later request; but not for a
        // request that reads or writes a window: its id was made on an
        // earlier connection, and a restarted viewer may hold a user's
        // window under it.
        const bool touchesWindow = request.NamedWindow() >= 0 && !request.AsksWindowKind();
        if (touchesWindow && connections_ > 0 && !socket.IsConnected())
            ThrowWindowOfEarlierViewer(request.NamedWindow());
        // Nor, in a result's send, any request after one that touched a
        // window: the rest of the send would reach the new viewer's windows.
        if (resultWindow_ >= 0 && !socket.IsConnected())
            ThrowWindowOfEarlierViewer(resultWindow_);
        EnsureConnected();
        if (touchesWindow && resultDepth_ > 0 && resultWindow_ < 0)
            resultWindow_ = request.NamedWindow();
        // The wait says which request it is for, and first, when earlier
        // requests given up on owe replies, that this one waits for those.
        const std::string viewer = "the image viewer (" + ViewerPlace() + ")";
        const std::string asked =
            request.NamedWindow() >= 0 ? name + " for window " + std::to_string(request.NamedWindow()) : name;
        const std::string answer = viewer + " to answer " + asked;
        WaitScope wait(waitObserver_,
                       owed_.empty()
                           ? answer
                           : viewer + " to send " + OwedRepliesWords() + ", which must come in before " +
                                 asked + " goes out, so that none is read as its answer" +
                                 (unansweredNewWindow_.empty() ? " (Cancel gives them up)" : ""));
        if (!owed_.empty()) {
            AwaitOwedReplies([&wait] { return wait.IsCancelled(); });
            wait.Rename(answer);
        }
        if (outOfStep_) {
            OutOfStepBeforeWrite(name, request.NamedWindow());
            if (!socket.IsConnected())
                ThrowLost();
        }
        // A request that makes a window, region or line is not repeated: a
        // slow viewer would make two.
        const int sends = request.CreatesObject() ? 1 : sends_;
        bool complete = false;
        lastRequest_ = name;
        lastRequestWindow_ = request.NamedWindow();
        stepKnown_ = false;
        for (int send = 0; send < sends && !complete; ++send) {
            socket.Write(requestText_);
            requestWritten_ = true;
            ++written;
            for (int poll = 0; poll < pollsPerSend_; ++poll) {
                if (RecvMsg()) {
                    // The flush's own reply names no window: one that does
                    // is the late reply, and this one's follows it.
                    if (!(flushingLateReply_ && TakeLateNewWindowReply(replyText_) && !IsMessageReceived())) {
                        complete = true;
                        break;
                    }
                }
                if (wait.IsCancelled())
                    cancel_ = true;
                if (cancel_)
                    throw LwError("Sending to the image viewer was cancelled (" + ViewerPlace() +
                                  ")\nCANCELED");
                if (!socket.IsConnected())
                    ThrowLost();
                PollPause();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
        }
        if (!complete)
            throw LwError("The image viewer did not answer in time (" + ViewerPlace() +
                          ")\nNo reply from ZYVRA-IMAGE");
        // Each send but the one answered owes a reply; what came after the
        // answer is one of those, or no request's.
        const std::size_t length = MessageLength(replyText_);
        owed_.insert(owed_.end(), static_cast<std::size_t>(written - 1), name);
        inbox_ = replyText_.substr(length);
        replyText_.erase(length);
        TakeArrived();
        if (outOfStep_) {
            written = 0;
            ThrowOutOfStep(name, request.NamedWindow());
        }
        reply.Packer().FromText(replyText_);
        busy_ = false;
    } catch (LwError& e) {
        // Every send of a request given up on owes its reply.
        OweReplies(written, name);
        busy_ = false;
        e.AddFunction(kSubSendRecv);
        throw;
    } catch (...) {
        OweReplies(written, name);
        busy_ = false;
        throw LwError(std::string("undefined err:") + kSubSendRecv);
    }
}

void LwPluginFuncZyvra::OweReplies(int written, const std::string& name)
{
    // Only while the connection is up: a new one forgets what the old owed.
    if (written > 0 && socket_ && socket_->IsConnected() && !IsMessageReceived())
        owed_.insert(owed_.end(), static_cast<std::size_t>(written), name);
}

void LwPluginFuncZyvra::AwaitOwedReplies(const std::function<bool()>& isCancelled)
{
    // The late replies come before this request's answer: this request goes
    // out only once they are in, so that none is read as its answer. A
    // viewer that does not answer them within one send's wait never will.
    LwCommonClientSocket& socket = GetSocket();
    for (int poll = 0; poll < pollsPerSend_ && !owed_.empty(); ++poll) {
        TakeArrived();
        if (owed_.empty())
            break;
        if (isCancelled())
            cancel_ = true;
        // The user gave up on the late replies: on a new connection, which
        // none of them reaches, no request waits for them again. Not while a
        // window request's reply is owed: it names the window the viewer may
        // have made, which the next request for a window takes.
        if (cancel_ && unansweredNewWindow_.empty()) {
            std::fprintf(stderr,
                         "Image viewer: the wait for %zu late replies was cancelled; they are no longer "
                         "awaited, and the connection is made anew\n",
                         owed_.size());
            std::fflush(stderr);
            RenewConnection();
            throw LwError("Sending to the image viewer was cancelled (" + ViewerPlace() + ")\nCANCELED");
        }
        if (cancel_)
            throw LwError("Sending to the image viewer was cancelled (" + ViewerPlace() + ")\nCANCELED");
        if (!socket.IsConnected())
            ThrowLost();
        PollPause();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (!owed_.empty()) {
        // A reply that comes after it is no longer awaited would be read as
        // the next request's answer: this request goes out on a new
        // connection, which no earlier reply reaches.
        std::fprintf(stderr,
                     "Image viewer: %zu late replies did not come; they are no longer awaited, and the "
                     "connection is made anew\n",
                     owed_.size());
        std::fflush(stderr);
        RenewConnection();
        if (!socket.IsConnected())
            ThrowLost();
    }
    if (!outOfStep_)
        ForgetOwedReplies();
}

void LwPluginFuncZyvra::BeginResult()
{
    if (resultDepth_++ == 0) {
        resultWindow_ = -1;
        outOfStepInSend_ = false;
        imageWindowInDoubt_ = false;
        seriesWindowInDoubt_.clear();
        // A send confirms only its own requests.
        lastRequest_.clear();
        lastRequestWindow_ = -1;
    }
}

void LwPluginFuncZyvra::EndResult()
{
    if (resultDepth_ > 0 && --resultDepth_ == 0)
        resultWindow_ = -1;
}

bool LwPluginFuncZyvra::TakeLateNewWindowReply(std::string& text)
{
    if (unansweredNewWindow_.empty())
        return false;
    static const std::string endTag = "</vra>";
    const std::size_t at = text.find(endTag);
    if (at == std::string::npos || text.size() < at + endTag.size() + 1)
        return false;
    const std::size_t length = at + endTag.size() + 1;
    std::int32_t id = -1;
    try {
        LwCmdPackUnpack reply("r", table_);
        reply.Packer().FromText(text.substr(0, length));
        reply.OpenCmd();
        reply.PackUnpackWindowID(id);
        reply.CloseCmd();
    } catch (const LwError&) {
        id = -1;
    }
    if (id < 0)
        return false;
    lateNewWindow_ = id;
    lateNewWindowRequest_ = std::exchange(unansweredNewWindow_, std::string());
    text.erase(0, length);
    return true;
}

std::int32_t LwPluginFuncZyvra::LateNewWindow(const std::string& request)
{
    // What arrived outside an exchange is a late reply, which the next
    // request would drop; the one that names the window is kept. A reply
    // that arrived before the connection was lost still names a window of
    // that viewer (a new connection forgets the request).
    if (!busy_ && unansweredNewWindow_ == request && socket_)
        TakeArrived();
    return lateNewWindowRequest_ == request ? lateNewWindow_ : -1;
}

std::int32_t LwPluginFuncZyvra::LateImageWindow()
{
    return LateNewWindow("image");
}

void LwPluginFuncZyvra::SendRecv(LwCmdPackUnpack& request, LwCmdPackUnpack& reply)
{
    SubSendRecv(request, reply);
}

void LwPluginFuncZyvra::Call(std::int32_t command, const std::int32_t* window,
                             const std::function<void(LwCmdPackUnpack&)>& args,
                             const std::function<void(LwCmdPackUnpack&)>& results)
{
    try {
        CallOnce(command, window, args, results);
    } catch (const LwViewerRefusal&) {
        ConfirmOwnReply();
        throw;
    }
}

void LwPluginFuncZyvra::ConfirmOwnReply()
{
    Confirm([this] { return AskNoWindowsKind(); }, false);
}

void LwPluginFuncZyvra::CallOnce(std::int32_t command, const std::int32_t* window,
                                 const std::function<void(LwCmdPackUnpack&)>& args,
                                 const std::function<void(LwCmdPackUnpack&)>& results)
{
    replyRefusal_.clear();
    LwCmdPackUnpack request("w", table_);
    LwCmdPackUnpack reply("r", table_);
    request.OpenCmd();
    request.SetFunctionNumber(command);
    if (window != nullptr) {
        std::int32_t id = *window;
        request.PackUnpackWindowID(id);
    }
    if (args)
        args(request);
    request.CloseCmd();
    SendRecv(request, reply);
    const std::string name = request.FunctionName(command);
    lastCallName_ = name;
    lastCallWindow_ = window != nullptr ? *window : -1;
    // A reply without its call element holds its keys directly under the
    // root: a refusal there is read as one. Such a reply is no success for
    // any request, nor is one whose code stands in another call element.
    const bool opened = reply.OpenCmd();
    if (!opened || LwCmdPackUnpack::SaysRefusal(command))
        CheckReturnCode(reply, name, window);
    if (results)
        results(reply);
    // Whether the request took none of the results the reply holds: a write
    // reads none, and a read that found none of its own among results of
    // other names got another request's answer.
    const LwViewerReplyForm form = LwReadReplyForm(replyText_);
    bool tookNone = !results;
    if (results) {
        std::string left;
        reply.Packer().ToText(left);
        tookNone = LwReadReplyForm(left).Results.size() == form.Results.size();
    }
    // A read's refusal that its results left unread is kept: a result the
    // reply leaves out is then named by the viewer's reason
    // (ThrowResultMissing). Reading a value takes it out of the reply.
    if (opened && !LwCmdPackUnpack::SaysRefusal(command)) {
        try {
            CheckReturnCode(reply, name, window);
        } catch (const LwViewerRefusal& e) {
            replyRefusal_ = e.Message();
        }
    }
    try {
        reply.CloseCmd();
    } catch (const LwError& e) {
        if (opened)
            throw;
        const std::string where = window != nullptr ? " (window " + std::to_string(*window) + ")" : "";
        throw LwError("The image viewer answered " + name + where +
                      " without the call element \"i0\": what it did is not known\n" + e.Message());
    }
    CheckWholeReply(form, name, window, tookNone, request.AsksWindowKind());
}

void LwPluginFuncZyvra::CheckWholeReply(const LwViewerReplyForm& form, const std::string& name,
                                        const std::int32_t* window, bool tookNone, bool asksKind)
{
    // The packer reads the first code in its place; the reply is looked at
    // as a whole, so that no code that says a refusal, wherever it stands,
    // nor a reply laid out otherwise, passes as success.
    const std::string where = window != nullptr ? " (window " + std::to_string(*window) + ")" : "";
    for (const std::string& code : form.Codes)
        if (!LwIsViewerSuccessCode(code))
            throw LwViewerRefusal("The image viewer refused " + name + where + ": " + code);
    if (!form.InForm)
        throw LwError("The image viewer answered " + name + where +
                      " in a form that is not a reply's: what it did is not known");
    // A request that reads nothing gets a reply with no results, and a read
    // its own: a reply that holds results, none of them the request's,
    // answered another request.
    if (tookNone && !form.Results.empty())
        ThrowOutOfStep(name, window != nullptr ? *window : -1);
    // A window that a request read or wrote is there.
    if (window != nullptr && *window >= 0 && !asksKind)
        knownWindows_.insert(*window);
}

bool LwPluginFuncZyvra::HoldsOtherResults(const char* asked) const
{
    const std::vector<std::string> results = LwReadReplyForm(replyText_).Results;
    return std::any_of(results.begin(), results.end(), [asked](const std::string& r) { return r != asked; });
}

void LwPluginFuncZyvra::ThrowResultMissing(const char* asked, const std::string& words)
{
    // Results of other names answered another request: a copy of an earlier
    // reply stood in for this one's.
    if (HoldsOtherResults(asked))
        ThrowOutOfStep(lastCallName_, lastCallWindow_);
    // The confirming read is a call of its own: the refusal of the read in
    // doubt is kept across it.
    const std::string refusal = replyRefusal_;
    ConfirmOwnReply();
    if (!refusal.empty())
        throw LwViewerRefusal(refusal);
    throw LwError(words);
}

std::vector<std::string> LwPluginStartUp(LwPluginFuncZyvra& client, int argc, char** argv,
                                         bool useLocalSocket)
{
    std::vector<std::string> reports;
    auto report = [&reports](const LwError& e) {
        reports.push_back(e.Message());
        qWarning().noquote() << QString::fromStdString(e.Message());
    };
    try {
        client.InitSetCmdline(argc, argv);
    } catch (const LwError& e) {
        report(e);
    }
    try {
        client.InitMenuFileWrite();
    } catch (const LwError& e) {
        report(e);
    }
    client.SetUseLocalSocket(useLocalSocket);
    client.Connect();
    return reports;
}
