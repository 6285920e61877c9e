#pragma once
// A reply that comes late: for the tests of what a send says of a reply
// that arrives after the client gave up waiting for it.
#include "core/LwWaitObserver.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "StandinViewer.h"

#include <cstdint>
#include <string>
#include <utility>

// From the first request holding `command` on, the stand-in viewer keeps
// its replies (Faults::holdReplies) past the client's wait, however slowly
// the machine runs: with Release::WhenGivenUp each reply goes out as the
// client gives up waiting for it (the end of that wait), before the
// client's next request; with Release::OnStop the replies go out only at
// Stop. Stop (and the end of the observer) also ends the keeping. The
// viewer's other faults stay as they are. Waits are never cancelled.
class HoldingObserver : public LwWaitObserver
{
public:
    enum class Release { WhenGivenUp, OnStop };

    HoldingObserver(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, std::string command,
                    Release release)
        : client_(client), viewer_(viewer), command_(std::move(command)), release_(release)
    {}
    ~HoldingObserver() override { Stop(); }
    HoldingObserver(const HoldingObserver&) = delete;
    HoldingObserver& operator=(const HoldingObserver&) = delete;

    void WaitStarted(const std::string&) override
    {
        if (!held_ && client_.RequestText().find(command_) != std::string::npos) {
            held_ = holding_ = true;
            standin::Faults f = viewer_.GetFaults();
            f.holdReplies = true;
            viewer_.SetFaults(f);
        }
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    // The wait ended without the kept reply: the client gave up on it.
    void WaitEnded() override
    {
        if (holding_ && release_ == Release::WhenGivenUp)
            viewer_.ReleaseHeld();
    }
    // The viewer answers at once again; every kept reply has gone out when
    // this returns.
    void Stop()
    {
        if (!holding_)
            return;
        holding_ = false;
        standin::Faults f = viewer_.GetFaults();
        f.holdReplies = false;
        viewer_.SetFaults(f);
        viewer_.ReleaseHeld();
    }
    // Whether the request went out and its reply was held.
    bool Held() const { return held_; }

private:
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    std::string command_;
    Release release_;
    bool held_ = false;
    bool holding_ = false;
};
