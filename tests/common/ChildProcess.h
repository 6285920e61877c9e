#pragma once
// Runs a piece of a test in a forked child process, for what must not touch
// the test process itself: a resource limit set for one case, an allocation
// failure provoked on purpose.

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace test_child {

// Runs `body` (returning an int from 0 to 255) in a child process and gives
// its wait status (WIFEXITED, WTERMSIG, ...); -1 when the child could not be
// started or waited for. The child ends with _exit, so it runs no handler of
// the parent's: the parent's test state stays untouched.
//
// The child is a copy of a test process that may have threads (an OpenMP
// team of an earlier test, say), and only the thread that forked goes on
// in it: `body` waits for no other thread and starts no OpenMP region (the
// team does not survive a fork). glibc's allocator and stdio are locked
// around fork, so `body` may allocate and print.
template <class Body>
int StatusOfChild(Body&& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return status;
}

// The same, giving the child's exit code; -1 when it did not exit normally
// (a crash, a signal).
template <class Body>
int RunInChild(Body&& body)
{
    const int status = StatusOfChild(std::forward<Body>(body));
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

}  // namespace test_child
