#pragma once
// How cmd_drev tunes glibc's malloc: large blocks kept in the heap, and the
// threads' arenas held to what fits an address-space limit. Every mallopt
// call of the program is here.

#include <cstdint>
#include <optional>

// Keeps blocks of up to 32 MB in the heap and returns freed heap memory to
// the system only beyond 512 MB. The re-expansion's tables and the waves'
// coefficient arrays are allocated per atom and reach hundreds of
// kilobytes; glibc would map each such block afresh and hand it back on
// free, and every first touch of a fresh page faults. Kept in the heap, the
// blocks of one atom serve the next. Called first thing in main.
void KeepLargeBlocksInTheHeap();

// The address space a malloc arena of a thread's own takes: with glibc the
// heap it reserves, 64 MB on 64-bit systems; 0 elsewhere.
std::uint64_t MallocArenaBytes();

// How many malloc arenas beside the main one fit in `room` bytes of address
// space for a calculation on `threads` threads: at most one for each thread
// but the first, each `arenaBytes`, and while glibc makes an arena it maps
// twice its size for a moment to align it, so the arenas leave one arena's
// size of the room free. threads - 1 when arenas cost nothing (arenaBytes 0).
// `askedMost`, the text of MALLOC_ARENA_MAX when the user set it, lowers the
// count to what it allows beside the main arena (a positive whole number;
// any other text is glibc's to ignore, and so it is here).
int MallocArenasThatFit(std::uint64_t room, std::uint64_t arenaBytes, int threads,
                        const char* askedMost = nullptr);

// Under an address-space limit, holds glibc's malloc arenas to those that
// fit beside the data (`needed` bytes) and the stacks of the threads to
// start: M_ARENA_MAX becomes 1 + MallocArenasThatFit of the address space
// left, so the arenas cannot take the room the data were granted. Without a
// limit nothing changes. Threads beyond the cap share arenas; an arena glibc
// cannot make leaves its thread to another arena or to mmap, so the cap
// bounds the address space the arenas take and the run's peak. Called after
// the checks and before any thread starts (glibc reads the cap once).
// Returns the arenas granted beside the main one, none without a limit.
std::optional<int> CapMallocArenas(std::uint64_t needed);
