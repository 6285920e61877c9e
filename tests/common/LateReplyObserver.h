#pragma once
// A viewer that answers one chosen request late, and the user's part in
// that wait: the reply to the `occurrence`-th request whose text holds
// `match` (counted from 1) and every reply after it are kept
// (Faults::holdCommand) until the client has given up on that request; then
// they go out, before the client's next request, and the viewer answers at
// once again. The client gives up as the user cancels the wait (Cancel, as
// soon as the viewer holds the reply), as its own wait runs out (Timeout),
// or, with more than one send, by sending the request again (Resend: the
// kept replies go out once the viewer has the request a second time).
#include "core/LwWaitObserver.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "StandinViewer.h"

#include <cstdint>
#include <string>
#include <utility>

class LateReplyObserver : public LwWaitObserver
{
public:
    enum class GiveUp { Cancel, Timeout, Resend };

    LateReplyObserver(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, std::string command,
                      std::string match, int occurrence, GiveUp giveUp)
        : client_(client), viewer_(viewer), command_(std::move(command)), match_(std::move(match)),
          occurrence_(occurrence), giveUp_(giveUp)
    {
        if (occurrence_ == 1)
            Arm();
    }
    ~LateReplyObserver() override { Stop(); }
    LateReplyObserver(const LateReplyObserver&) = delete;
    LateReplyObserver& operator=(const LateReplyObserver&) = delete;

    void WaitStarted(const std::string&) override
    {
        inHeld_ = false;
        if (client_.RequestText().find(match_) == std::string::npos)
            return;
        inHeld_ = ++seen_ == occurrence_;
        held_ = held_ || inHeld_;
    }
    bool IsWaitCancelled(std::int64_t) override
    {
        if (!inHeld_ || viewer_.HeldReplies() == 0)
            return false;
        if (giveUp_ == GiveUp::Resend) {
            int sent = 0;
            for (const standin::LoggedRequest& r : viewer_.Requests())
                sent += r.command == command_;
            if (sent > sentBefore_ + 1)
                viewer_.ReleaseHeld();
            return false;
        }
        return giveUp_ == GiveUp::Cancel;
    }
    void WaitEnded() override
    {
        if (inHeld_)
            viewer_.ReleaseHeld();
        else if (!held_ && seen_ == occurrence_ - 1 &&
                 client_.RequestText().find(match_) != std::string::npos)
            Arm();
        inHeld_ = false;
    }
    // Every kept reply goes out, and the viewer answers at once again.
    void Stop()
    {
        standin::Faults f = viewer_.GetFaults();
        f.holdCommand.clear();
        viewer_.SetFaults(f);
        viewer_.ReleaseHeld();
    }
    // Whether the chosen request's wait was met.
    bool Held() const { return held_; }

private:
    void Arm()
    {
        sentBefore_ = 0;
        for (const standin::LoggedRequest& r : viewer_.Requests())
            sentBefore_ += r.command == command_;
        standin::Faults f = viewer_.GetFaults();
        f.holdCommand = command_;
        viewer_.SetFaults(f);
    }
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    std::string command_;
    std::string match_;
    int occurrence_;
    GiveUp giveUp_;
    int seen_ = 0;
    int sentBefore_ = 0;
    bool inHeld_ = false;
    bool held_ = false;
};
