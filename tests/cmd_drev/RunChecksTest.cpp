// The memory checks before the first step, under figures given to them rather
// than this machine's: the refusals' thresholds and words, which the program
// tests see only under an address-space limit (`ulimit -v`).

#include "core/LwUsableMemory.h"
#include "apps/cmd_drev/CommandLineParameters.h"
#include "apps/cmd_drev/RunChecks.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {
namespace RunChecksTestFile {

constexpr std::uint64_t GB = 1000000000ull;
// What the C library and the OpenMP runtime take on one thread, which
// starts no other: 16 MiB and 256 KiB.
constexpr std::uint64_t kOneThreadReserve = 16 * 1024 * 1024 + 256 * 1024;
// The pattern step at -R 0.1 in the default projection: 1801 x 1801
// pixels of 176 bytes.
constexpr std::uint64_t kPatternAtOneTenth = 1801ull * 1801ull * 176ull;

// Figures of a machine with memory to spare whose address-space limit
// leaves `left` bytes beside what the process maps.
LwMemoryFigures AddressSpaceLeft(std::uint64_t left)
{
    return {100 * GB, {}, {}, 10 * GB + left, 10 * GB};
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The threads' stacks and the runtime's reserve must fit the address-space
// limit; the other figures count pages in use and bound nothing here. On one
// thread the refusal names neither a thread count nor a stack.
TEST(RunChecks, TheThreadsMustFitTheAddressSpaceLeft)
{
    struct Case
    {
        const char* what;
        LwMemoryFigures figures;
        int threads;
        const char* message;  // exact; empty: see the many-threads check below
    };
    const Case cases[] = {
        {"one thread, just room for the reserve", AddressSpaceLeft(kOneThreadReserve), 1, "(no error)"},
        {"one thread, a byte short", AddressSpaceLeft(kOneThreadReserve - 1), 1,
         "The calculation needs about 0.017039360 GB of address space for the runtime; 0.017039359 GB can "
         "be used here"},
        {"one thread, 1 MB left", AddressSpaceLeft(1000000), 1,
         "The calculation needs about 0.02 GB of address space for the runtime; 0.00 GB can be used here"},
        {"64 threads, a terabyte left", AddressSpaceLeft(1000 * GB), 64, "(no error)"},
        {"64 threads, no limit and little memory",
         {1000000, {}, {{2 * GB, 2 * GB - 1000}}, {}, 10 * GB},
         64,
         "(no error)"},
        {"64 threads, 1 MB left", AddressSpaceLeft(1000000), 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = ErrorText([&] { CheckThreadsFit(c.figures, c.threads); });
        if (*c.message != '\0') {
            EXPECT_EQ(message, c.message);
            continue;
        }
        EXPECT_TRUE(StartsWith(message, "The calculation's 64 threads (OMP_NUM_THREADS) need about "))
            << message;
        EXPECT_NE(message.find(" GB of address space for their stacks (OMP_STACKSIZE) and the runtime; "),
                  std::string::npos)
            << message;
        EXPECT_TRUE(EndsWith(message, " GB can be used here")) << message;
    }
}

// The pattern step's image must fit what the machine gives less what the
// threads to start take of the address space; a refusal names the
// resolution, the image's size, both figures and, above one thread, the
// thread count.
TEST(RunChecks, TheImageMustFitBesideTheThreads)
{
    CommandLineParameters p;
    p.IsPatternStep = true;
    p.Resolution_deg = 0.1;
    const std::string refused = "Illegal resolution: -R 0.1 gives an image of 1801 x 1801 pixels, whose "
                                "calculation needs about ";
    struct Case
    {
        const char* what;
        LwMemoryFigures figures;
        int threads;
        std::string message;  // exact, or its end after "..."
    };
    const Case cases[] = {
        {"enough memory", {GB * 6 / 10, {}, {}, {}, {}}, 1, "(no error)"},
        {"too little memory",
         {GB / 2, {}, {}, {}, {}},
         1,
         refused + "0.6 GB of memory; 0.5 GB can be used here"},
        {"too little memory on 8 threads",
         {GB / 2, {}, {}, {}, {}},
         8,
         refused + "0.6 GB of memory; 0.5 GB can be used here with 8 threads (OMP_NUM_THREADS)"},
        {"a control group's room",
         {100 * GB, {}, {{2 * GB, 2 * GB - GB / 2}}, {}, {}},
         1,
         refused + "0.6 GB of memory; 0.5 GB can be used here"},
        {"address space for the image and one thread",
         AddressSpaceLeft(kPatternAtOneTenth + kOneThreadReserve), 1, "(no error)"},
        {"address space a byte short", AddressSpaceLeft(kPatternAtOneTenth + kOneThreadReserve - 1), 1,
         refused + "0.570873776 GB of memory; 0.570873775 GB can be used here"},
        // The same room cannot hold the stacks of 63 threads more.
        {"the same address space on 64 threads", AddressSpaceLeft(kPatternAtOneTenth + kOneThreadReserve), 64,
         "... with 64 threads (OMP_NUM_THREADS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = ErrorText([&] { CheckPatternSettings(p, c.figures, c.threads); });
        if (StartsWith(c.message, "...")) {
            EXPECT_TRUE(StartsWith(message, refused)) << message;
            EXPECT_TRUE(EndsWith(message, c.message.substr(3))) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

}  // namespace RunChecksTestFile
}  // namespace
