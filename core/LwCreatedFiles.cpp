#include "core/LwCreatedFiles.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An entry goes Free -> Filling -> Held -> Removing -> Done, and back to
// Free through Release (Releasing). Filling and Removing happen with every
// signal blocked on their thread, so a handler that finds an entry in
// either state runs on another thread and may wait for it.
enum State : int {
    kFree,
    kFilling,
    kHeld,
    kRemoving,
    kDone,
    kReleasing,
};

struct Entry
{
    std::atomic<int> state{kFree};
    int folder = -1;  // the folder, opened O_PATH
    int file = -1;  // the file itself
    LwCreatedFiles::Rule rule = LwCreatedFiles::Always;
    std::atomic<int> fate{static_cast<int>(LwCreatedFiles::Fate::Held)};
    int error = 0;
    char name[NAME_MAX + 1] = {};  // the last component
};
static_assert(std::atomic<int>::is_always_lock_free, "the record is read in signal handlers");

Entry gEntries[LwCreatedFiles::kCapacity];
// Set by RemoveAll: the process is ending, nothing more is created.
std::atomic<int> gEnding{0};

// Every signal waits on this thread while alive.
class SignalsWait
{
public:
    SignalsWait()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsWait() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsWait(const SignalsWait&) = delete;
    SignalsWait& operator=(const SignalsWait&) = delete;

private:
    sigset_t saved_;
};

bool IsEntry(int entry)
{
    return entry >= 0 && entry < LwCreatedFiles::kCapacity;
}

// Waits while another thread fills or removes the entry; gives the state
// then.
int SettledState(const Entry& e)
{
    int state = e.state.load();
    while (state == kFilling || state == kRemoving || state == kReleasing)
        state = e.state.load();
    return state;
}

LwCreatedFiles::Fate Examine(Entry& e)
{
    using Fate = LwCreatedFiles::Fate;
    struct stat own
    {
    }, now{};
    if (::fstat(e.file, &own) != 0) {
        e.error = errno;
        return Fate::Failed;
    }
    if (::fstatat(e.folder, e.name, &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return Fate::Absent;
        e.error = errno;
        return Fate::Failed;
    }
    if (now.st_dev != own.st_dev || now.st_ino != own.st_ino)
        return Fate::Replaced;
    if (e.rule == LwCreatedFiles::OnlyWhileEmpty && now.st_size != 0)
        return Fate::Written;
    if (::unlinkat(e.folder, e.name, 0) == 0)
        return Fate::Removed;
    if (errno == ENOENT)
        return Fate::Absent;
    e.error = errno;
    return Fate::Failed;
}

}  // namespace

int LwCreatedFiles::Create(const char* path, int flags, Rule rule)
{
    const char* slash = std::strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    const std::size_t lastLength = std::strlen(last);
    if (lastLength == 0) {
        errno = *path ? EISDIR : ENOENT;
        return -1;
    }
    if (lastLength > NAME_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const SignalsWait signalsWait;
    int index = -1;
    for (int i = 0; i < kCapacity && index < 0; ++i) {
        int expected = kFree;
        if (gEntries[i].state.compare_exchange_strong(expected, kFilling))
            index = i;
    }
    if (index < 0) {
        errno = EMFILE;
        return -1;
    }
    Entry& e = gEntries[index];
    // A handler that has started RemoveAll on another thread either sees
    // this entry filling and waits for it, or is seen here.
    if (gEnding.load()) {
        e.state.store(kFree);
        errno = ECANCELED;
        return -1;
    }
    int folder = -1;
    if (slash == nullptr) {
        folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else if (slash == path) {
        folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    } else {
        // The path up to its last slash (shorter than PATH_MAX, as every
        // path the system takes).
        char folderName[PATH_MAX];
        const std::size_t folderLength = static_cast<std::size_t>(slash - path);
        if (folderLength >= sizeof folderName) {
            e.state.store(kFree);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(folderName, path, folderLength);
        folderName[folderLength] = '\0';
        folder = ::open(folderName, O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const int file = folder < 0 ? -1 : ::openat(folder, last, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) {
        const int error = errno;
        if (folder >= 0)
            ::close(folder);
        e.state.store(kFree);
        errno = error;
        return -1;
    }
    e.folder = folder;
    e.file = file;
    e.rule = rule;
    e.error = 0;
    e.fate.store(static_cast<int>(Fate::Held));
    std::memcpy(e.name, last, lastLength + 1);
    e.state.store(kHeld);
    return index;
}

int LwCreatedFiles::Descriptor(int entry)
{
    return IsEntry(entry) && SettledState(gEntries[entry]) != kFree ? gEntries[entry].file : -1;
}

LwCreatedFiles::Fate LwCreatedFiles::Remove(int entry)
{
    if (!IsEntry(entry))
        return Fate::Held;
    Entry& e = gEntries[entry];
    const SignalsWait signalsWait;
    int expected = kHeld;
    if (!e.state.compare_exchange_strong(expected, kRemoving))
        return SettledState(e) == kDone ? static_cast<Fate>(e.fate.load()) : Fate::Held;
    e.fate.store(static_cast<int>(Examine(e)));
    e.state.store(kDone);
    return static_cast<Fate>(e.fate.load());
}

LwCreatedFiles::Fate LwCreatedFiles::FateOf(int entry)
{
    return IsEntry(entry) ? static_cast<Fate>(gEntries[entry].fate.load()) : Fate::Held;
}

int LwCreatedFiles::Error(int entry)
{
    return IsEntry(entry) ? gEntries[entry].error : 0;
}

void LwCreatedFiles::Release(int entry)
{
    if (!IsEntry(entry))
        return;
    Entry& e = gEntries[entry];
    const SignalsWait signalsWait;
    for (;;) {
        int state = SettledState(e);
        if (state == kFree)
            return;
        if ((state == kHeld || state == kDone) && e.state.compare_exchange_strong(state, kReleasing))
            break;
    }
    ::close(e.file);
    ::close(e.folder);
    e.file = e.folder = -1;
    e.fate.store(static_cast<int>(Fate::Held));
    e.state.store(kFree);
}

void LwCreatedFiles::RemoveAll()
{
    gEnding.store(1);
    for (int i = 0; i < kCapacity; ++i)
        if (SettledState(gEntries[i]) == kHeld)
            Remove(i);
}
