/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the Qt event loop through a self-pipe. The
 * handler records the signal and writes one byte to a non-blocking pipe, and a QSocketNotifier on
 * the read end calls QCoreApplication::quit on the GUI thread. The state lives in file-scope
 * variables so that both the handler and the static queries can reach it. Deferral objects count
 * work that holds off StopsWaits for a grace period.
 */
#include "fgraph/LwQuitOnSignals.h"

#include "core/LwError.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Zero means no quit requested. sig_atomic_t makes the handler's store a single access.
volatile std::sig_atomic_t gLastSignal = 0;
// The write end, read by the handler; -1 when no object is installed.
volatile std::sig_atomic_t gWriteFd = -1;
// Deferrals alive (GUI thread only).
int gDeferrals = 0;
// Whether a result was left in the viewer not whole (GUI thread only).
bool gResultLeftNotWhole = false;

// Does only a store and a write(), both usable inside a signal handler.
extern "C" void OnQuitSignal(int signo)
{
    gLastSignal = signo;
    const int fd = gWriteFd;
    if (fd >= 0) {
        const char byte = static_cast<char>(signo);
        // A full pipe already holds a wake-up; nothing else can be done here.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
}

}  // namespace

LwQuitOnSignals::LwQuitOnSignals(QObject* parent) : QObject(parent)
{
    // Refuses a second installed object or a failed pipe. O_NONBLOCK keeps the handler from ever
    // blocking on a full pipe.
    if (gWriteFd >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw LwError("Cannot install the signal handlers");
    gLastSignal = 0;
    gResultLeftNotWhole = false;
    // The write end is published before the handlers are installed, so a signal arriving right
    // after sigaction already finds it.
    gWriteFd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LwQuitOnSignals::OnPipeReadable);
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that a signal interrupts instead of letting them fail with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
}

LwQuitOnSignals::~LwQuitOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals)
        ::sigaction(signo, &action, nullptr);
    // The handlers are restored and gWriteFd cleared before the pipe closes, so no handler writes
    // to a closed descriptor.
    gWriteFd = -1;
    gLastSignal = 0;
    gResultLeftNotWhole = false;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

bool LwQuitOnSignals::IsQuitRequested()
{
    return gLastSignal != 0;
}

// Takes the same path as a real SIGTERM, notifier and quit included. Returns false when no object
// is installed.
bool LwQuitOnSignals::RequestQuit()
{
    if (gWriteFd < 0)
        return false;
    OnQuitSignal(SIGTERM);
    return true;
}

int LwQuitOnSignals::LastSignal()
{
    return gLastSignal;
}

// True after a quit request when no Deferral is alive, or once the wait has lasted
// kDeferralGraceMs.
bool LwQuitOnSignals::StopsWaits(std::int64_t waitedMs)
{
    return IsQuitRequested() && (gDeferrals == 0 || waitedMs >= kDeferralGraceMs);
}

void LwQuitOnSignals::NoteResultLeftNotWhole()
{
    gResultLeftNotWhole = true;
}

bool LwQuitOnSignals::IsResultLeftNotWhole()
{
    return gResultLeftNotWhole;
}

LwQuitOnSignals::Deferral::Deferral()
{
    ++gDeferrals;
}

LwQuitOnSignals::Deferral::~Deferral()
{
    --gDeferrals;
}

void LwQuitOnSignals::OnPipeReadable()
{
    char bytes[16];
    // Drains every pending byte so several signals cause one quit. The non-blocking read ends the
    // loop once the pipe is empty.
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {}
    QCoreApplication::quit();
}
