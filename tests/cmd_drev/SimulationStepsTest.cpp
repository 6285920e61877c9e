// The save of a pattern image when memory runs out: an error in words that
// names the file, in a child process under an address-space limit.

#include "core/LwDocData.h"
#include "core/LwError.h"
#include "core/LwUsableMemory.h"
#include "apps/cmd_drev/SimulationSteps.h"
#include "AddressSanitizerSkip.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>

TEST(SimulationSteps, MemoryRunningOutInTheSaveNamesTheFile)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    // A plane of 2000 x 2000 pixels: its float copy takes 16 MB, its text in
    // the document 21 MB more, and its way to the file as much again.
    LwLDoubleMatrix plane(2000, 2000);
    plane.SetZero();
    barn_test::ScratchFolder dir;
    const std::string file = dir.File("pattern.xml_img");

    // The float copy is a matrix, whose failure is an LwMemoryError; the
    // text's is std::bad_alloc. Either names the save.
    const struct
    {
        const char* what;
        std::uint64_t room;
    } rows[] = {
        {"room for the float copy, not for the text", 24 * 1000 * 1000},
        {"no room for the float copy", 2 * 1000 * 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int result = test_child::RunInChild([&] {
            const std::optional<std::uint64_t> used = MachineMemoryFigures().addressSpaceUsed;
            if (!used)
                return 4;
            const std::uint64_t room = *used + row.room;
            const rlimit limit{room, room};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                return 4;
            LwDocData image;
            try {
                SavePlane(image, plane, file);
            } catch (const LwError& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                return e.Message() == "Memory ran out in the save of " + file ? 0 : 1;
            } catch (const std::bad_alloc&) {
                return 2;
            }
            return 3;
        });
        EXPECT_EQ(result, 0) << "1: another error, 2: std::bad_alloc escaped, 3: saved within the limit";
    }
}
