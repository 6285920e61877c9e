#pragma once
// A stop query that fails: from its n-th question on it throws what `raise`
// throws, so that a test can make a calculation meet an error (memory running
// out, say) at a chosen place of its loops without depending on the machine.
// The questions are counted atomically, so it may be asked from every thread
// of a region; which thread asks first does not matter when every question
// from the n-th on throws.

#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "core/LwNotifyTerminate.h"

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <utility>

class FailingStop : public LwNotifyTerminate
{
public:
    FailingStop(int n, std::function<void()> raise) : left_(n), raise_(std::move(raise)) {}
    bool IsTerminate() override
    {
        if (left_.fetch_sub(1) <= 1)
            raise_();
        return false;
    }

private:
    std::atomic<int> left_;
    std::function<void()> raise_;
};

// How `body` ended: "none", "memory" (LwMemoryError), "bad_alloc" or "other".
template <class Body>
std::string HowItEnded(const Body& body)
{
    try {
        body();
    } catch (const LwMemoryError&) {
        return "memory";
    } catch (const std::bad_alloc&) {
        return "bad_alloc";
    } catch (...) {
        return "other";
    }
    return "none";
}

// The cases of a calculation that asks the stop query once before its items
// (records, columns) and once per item inside a parallel region, and that
// drops the error of a single item: memory running out leaves it from
// inside the region (the 2nd question) as from outside it (the 1st), and
// another error of an item is dropped.
struct FailingStopCase
{
    const char* what;
    int n;
    void (*raise)();
    const char* ended;
};

inline const FailingStopCase kMemoryFailureCases[] = {
    {"matrix memory in an item", 2, [] { throw LwMemoryError(); }, "memory"},
    {"std::bad_alloc in an item", 2, [] { throw std::bad_alloc(); }, "bad_alloc"},
    {"matrix memory before the items", 1, [] { throw LwMemoryError(); }, "memory"},
    {"another error in an item", 2, [] { throw LwError("evaluation"); }, "none"},
};
