#pragma once
// A viewer that ends and is replaced between two requests of one send: for
// the tests of a send whose connection closes half-way.
#include "core/LwWaitObserver.h"
#include "plugin/LwPluginFuncZyvra.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Once the reply to the first request holding `command` has come, before
// the next request goes out, calls `restart` (which stops the viewer and
// starts another). Waits are never cancelled.
class RestartAfterObserver : public LwWaitObserver
{
public:
    RestartAfterObserver(LwPluginFuncZyvra& client, std::string command, std::function<void()> restart)
        : client_(client), command_(std::move(command)), restart_(std::move(restart))
    {}
    void WaitStarted(const std::string&) override
    {
        armed_ = !done_ && client_.RequestText().find(command_) != std::string::npos;
    }
    bool IsWaitCancelled(std::int64_t) override { return false; }
    void WaitEnded() override
    {
        if (!armed_)
            return;
        done_ = true;
        armed_ = false;
        restart_();
    }
    // Whether the viewer was restarted.
    bool Done() const { return done_; }

private:
    LwPluginFuncZyvra& client_;
    std::string command_;
    std::function<void()> restart_;
    bool armed_ = false;
    bool done_ = false;
};
