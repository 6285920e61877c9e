// The malloc arenas that a calculation's threads are granted under an
// address-space limit.

#include "apps/cmd_drev/MallocTuning.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {
namespace MallocTuningTestFile {

constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

// The malloc arenas granted beside the main one: one per thread but the
// first at most, and those that fit the room with one arena's size kept
// free for the moment in which glibc maps twice an arena to align it.
TEST(MallocTuning, MallocArenasThatFitTheRoom)
{
    constexpr std::uint64_t MB = 1024 * 1024;
    constexpr std::uint64_t arena = 64 * MB;
    struct Case
    {
        const char* what;
        std::uint64_t room;
        std::uint64_t arenaBytes;
        int threads;
        int arenas;
    };
    const Case cases[] = {
        {"no room", 0, arena, 8, 0},
        {"less than two arenas: the alignment takes the second", 2 * arena - 1, arena, 8, 0},
        {"two arenas' room: one", 2 * arena, arena, 8, 1},
        {"four and a half arenas' room: three", 4 * arena + arena / 2, arena, 8, 3},
        {"room for more than the threads", 100 * arena, arena, 8, 7},
        {"one thread needs no arena of its own", 100 * arena, arena, 1, 0},
        {"no thread is taken as one", 100 * arena, arena, 0, 0},
        {"the largest room", kNone, arena, 32, 31},
        {"arenas that cost nothing", 0, 0, 16, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MallocArenasThatFit(c.room, c.arenaBytes, c.threads), c.arenas);
    }
    // A lower MALLOC_ARENA_MAX of the user's stays; a higher one or one that
    // glibc would not read changes nothing.
    struct Asked
    {
        const char* text;
        int arenas;
    };
    const Asked asked[] = {{"1", 0}, {"3", 2}, {"6", 5}, {"100", 5}, {"0", 5}, {"", 5}, {"2x", 5}, {"-2", 5}};
    for (const Asked& a : asked) {
        SCOPED_TRACE(std::string("MALLOC_ARENA_MAX=") + a.text);
        EXPECT_EQ(MallocArenasThatFit(6 * arena, arena, 8, a.text), a.arenas);
    }
#ifdef __GLIBC__
    // glibc's arena heap on 64-bit systems.
    if (sizeof(long) == 8) {
        EXPECT_EQ(MallocArenaBytes(), arena);
    }
#endif
}

}  // namespace MallocTuningTestFile
}  // namespace
