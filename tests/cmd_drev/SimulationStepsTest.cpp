// The save of a pattern image when memory runs out: an error in words that
// names the file, and the images saved whole before it kept, in a child
// process under an address-space limit.

#include "core/LwDocData.h"
#include "core/LwError.h"
#include "core/LwUsableMemory.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/SimulationSteps.h"
#include "AddressSanitizerSkip.h"
#include "AddressSpaceRoom.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"
#include "SavedImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {
namespace SimulationStepsTestFile {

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
            if (!test_child::LeaveAddressSpaceRoom(row.room))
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

// The pattern image is saved whole before the I0 image; when memory runs out
// in the save of the I0 image, the pattern image stays and only the I0 image,
// unfinished, is removed. The I0 plane is made far larger than the pattern
// so that the limit lets the one be saved and not the other.
TEST(SimulationSteps, AnImageSavedWholeStaysWhenTheNextSaveRunsOutOfMemory)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const LwLDoubleMatrix pattern = save_test::RampPlane(9, 7, 0.25);
    LwLDoubleMatrix i0(2000, 2000);
    i0.SetZero();
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("pattern.xml_img"), i0Image = dir.File("i0.xml_img");

    const int result = test_child::RunInChild([&] {
        RunOutputs outputs;
        outputs.Create(image);
        outputs.Create(i0Image);
        if (!test_child::LeaveAddressSpaceRoom(8 * 1000 * 1000))
            return 4;
        try {
            SavePatternImages(pattern, &i0, "AzimuthalEquidistant", image, i0Image, outputs);
        } catch (const LwError& e) {
            std::fprintf(stderr, "%s\n", e.Message().c_str());
            outputs.RemoveUnfinished();
            return e.Message() == "Memory ran out in the save of " + i0Image ? 0 : 1;
        }
        return 3;
    });
    ASSERT_EQ(result, 0) << "1: another error, 3: saved within the limit, 4: no limit set";
    EXPECT_FALSE(std::filesystem::exists(i0Image));
    save_test::ExpectSavedImage(image, pattern);
}

}  // namespace SimulationStepsTestFile
}  // namespace
