#pragma once
// A reply that comes late: for the tests of what a send says of a window
// whose id arrives after the client gave up waiting for it.
#include "core/LwWaitObserver.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "StandinViewer.h"

#include <cstdint>
#include <string>
#include <utility>

// As the first request holding `command` goes out, the stand-in viewer
// holds its reply (and those after it) for `holdMs`, longer than the client
// waits: the client gives up on it, and the reply arrives late. The
// viewer's other faults stay as they are. Waits are never cancelled.
class HoldingObserver : public LwWaitObserver
{
public:
    HoldingObserver(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, std::string command,
                    int holdMs)
        : client_(client), viewer_(viewer), command_(std::move(command)), holdMs_(holdMs)
    {}
    void WaitStarted(const std::string&) override
    {
        if (!held_ && client_.RequestText().find(command_) != std::string::npos) {
            held_ = true;
            standin::Faults f = viewer_.GetFaults();
            f.delayMs = holdMs_;
            viewer_.SetFaults(f);
        }
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override {}
    // Whether the request went out and its reply was held.
    bool Held() const { return held_; }

private:
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    std::string command_;
    int holdMs_;
    bool held_ = false;
};
