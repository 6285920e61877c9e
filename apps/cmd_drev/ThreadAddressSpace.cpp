/*
 * Estimates the address space that a calculation's threads reserve. StackSizeBytes reads an
 * OMP_STACKSIZE value, and ThreadStackBytes takes the stack size from it or from the C library's
 * thread default. StacksOfThreadsToStart multiplies that size by the threads not yet running, and
 * AddressSpaceOfThreads adds the fixed runtime reserve.
 */
#include "apps/cmd_drev/ThreadAddressSpace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <pthread.h>

std::optional<std::uint64_t> StackSizeBytes(const std::string& text)
{
    const std::optional<std::uint64_t> number = DecimalNumberAt(text, 0);
    if (!number)
        return std::nullopt;
    std::size_t at = text.find_first_not_of(" \t");
    at = text.find_first_not_of("0123456789", at);
    if (at != std::string::npos)
        at = text.find_first_not_of(" \t", at);
    // With no unit letter the count is in KiB, so "512M" gives 536870912 bytes and "64" gives
    // 65536.
    std::uint64_t unit = 1024;
    if (at != std::string::npos && std::isalpha(static_cast<unsigned char>(text[at]))) {
        switch (std::toupper(static_cast<unsigned char>(text[at]))) {
        case 'B': unit = 1; break;
        case 'K': unit = 1024; break;
        case 'M': unit = 1024 * 1024; break;
        case 'G': unit = 1024 * 1024 * 1024; break;
        default: return std::nullopt;
        }
        ++at;
    }
    // Only blanks or a newline may follow the unit, and a product above 2^64-1 is refused.
    if (at != std::string::npos && text.find_first_not_of(" \t\n", at) != std::string::npos)
        return std::nullopt;
    if (*number > std::numeric_limits<std::uint64_t>::max() / unit)
        return std::nullopt;
    return *number * unit;
}

std::uint64_t ThreadStackBytes()
{
    // 8 MiB is kept when OMP_STACKSIZE is unset or unreadable and the default thread attributes
    // give no size.
    std::uint64_t stack = 8 * 1024 * 1024;
    const char* ompStack = std::getenv("OMP_STACKSIZE");
    std::optional<std::uint64_t> fromEnvironment = ompStack ? StackSizeBytes(ompStack) : std::nullopt;
    pthread_attr_t attributes;
    std::size_t defaultStack = 0;
    if (fromEnvironment) {
        stack = *fromEnvironment;
    } else if (pthread_getattr_default_np(&attributes) == 0) {
        if (pthread_attr_getstacksize(&attributes, &defaultStack) == 0 && defaultStack > 0)
            stack = defaultStack;
        pthread_attr_destroy(&attributes);
    }
    return stack;
}

std::uint64_t StacksOfThreadsToStart(int threads)
{
    std::uint64_t running = 1;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            running = DecimalNumberAt(line, 8).value_or(1);
    // Without the status file, one running thread is assumed. For 8 threads with 1 running and 8
    // MiB stacks the result is 7 × 8 MiB = 56 MiB, and it is 0 when enough threads already run.
    const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(threads, 1));
    const std::uint64_t toStart = wanted > running ? wanted - running : 0;
    return toStart * ThreadStackBytes();
}

std::uint64_t RuntimeReserveBytes(int threads)
{
    // A count below 1 counts as 1. For 8 threads this gives 16 MiB + 2 MiB = 18874368 bytes.
    return 16 * 1024 * 1024 + static_cast<std::uint64_t>(std::max(threads, 1)) * 256 * 1024;
}

std::uint64_t AddressSpaceOfThreads(int threads)
{
    return StacksOfThreadsToStart(threads) + RuntimeReserveBytes(threads);
}

LwMemoryFigures AddressSpaceFigures(const LwMemoryFigures& machine)
{
    // Every other field keeps its default-constructed value.
    LwMemoryFigures addressSpace;
    addressSpace.addressSpaceLimit = machine.addressSpaceLimit;
    addressSpace.addressSpaceUsed = machine.addressSpaceUsed;
    return addressSpace;
}
