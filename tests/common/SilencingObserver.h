#pragma once
// A viewer that falls silent at a chosen request while a quit signal comes:
// for the tests of a send that a quit signal cuts short.
#include "core/LwWaitObserver.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "StandinViewer.h"

#include <csignal>
#include <cstdint>
#include <string>
#include <utility>

// Passes every wait to the wait dialog (which gives a silent viewer up
// after a quit signal and the grace time); as the first request holding
// `command` goes out, the viewer stops answering and SIGTERM arrives.
class SilencingObserver : public LwWaitObserver
{
public:
    SilencingObserver(LwPluginFuncZyvra& client, standin::StandinViewer& viewer, LwWaitObserver& wait,
                      std::string command, int occurrence = 1)
        : client_(client), viewer_(viewer), wait_(wait), command_(std::move(command)), occurrence_(occurrence)
    {}
    void WaitStarted(const std::string& what) override
    {
        if (client_.RequestText().find(command_) != std::string::npos && ++seen_ == occurrence_) {
            standin::Faults silent = viewer_.GetFaults();
            silent.dropReplies = 1000;
            viewer_.SetFaults(silent);
            ::raise(SIGTERM);
        }
        wait_.WaitStarted(what);
    }
    bool IsWaitCancelled(std::int64_t elapsedMs) override { return wait_.IsWaitCancelled(elapsedMs); }
    void WaitEnded() override { wait_.WaitEnded(); }

private:
    LwPluginFuncZyvra& client_;
    standin::StandinViewer& viewer_;
    LwWaitObserver& wait_;
    std::string command_;
    int occurrence_;
    int seen_ = 0;
};
