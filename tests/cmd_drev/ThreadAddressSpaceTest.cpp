// The address space that the calculation's threads take beside its data.

#include "apps/cmd_drev/ThreadAddressSpace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace {
namespace ThreadAddressSpaceTestFile {

TEST(ThreadAddressSpace, StackSizesOfOmpStacksize)
{
    // The smallest default thread stack anywhere is far above 64 kB.
    EXPECT_GT(ThreadStackBytes(), 64u * 1024);

    EXPECT_EQ(StackSizeBytes("512"), 512u * 1024);
    EXPECT_EQ(StackSizeBytes(" 16M "), 16u * 1024 * 1024);
    EXPECT_EQ(StackSizeBytes("2g"), 2ull * 1024 * 1024 * 1024);
    EXPECT_EQ(StackSizeBytes("100 B"), 100u);
    EXPECT_EQ(StackSizeBytes("100B"), 100u);
    EXPECT_EQ(StackSizeBytes("8X"), std::nullopt);
    EXPECT_EQ(StackSizeBytes("8 M 2"), std::nullopt);
    EXPECT_EQ(StackSizeBytes("big"), std::nullopt);
    EXPECT_EQ(StackSizeBytes(""), std::nullopt);
}

// One stack for each thread that the process does not run yet, counted
// here from the process's task list.
TEST(ThreadAddressSpace, StacksOfTheThreadsToStart)
{
    int running = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++running;
    ASSERT_GT(running, 0);
    EXPECT_EQ(StacksOfThreadsToStart(1), 0u);
    EXPECT_EQ(StacksOfThreadsToStart(running), 0u);
    EXPECT_EQ(StacksOfThreadsToStart(running + 3), 3 * ThreadStackBytes());
    EXPECT_EQ(AddressSpaceOfThreads(running + 3), 3 * ThreadStackBytes() + RuntimeReserveBytes(running + 3));
    EXPECT_EQ(RuntimeReserveBytes(4), 16u * 1024 * 1024 + 4u * 256 * 1024);
}

}  // namespace ThreadAddressSpaceTestFile
}  // namespace
