// The save of a pattern image and its I0 image when memory runs out at any
// point: each allocation of the save is made to fail in turn (the injected
// operator new of this binary), the float copy of each plane included. The
// save is refused in words that name the file being saved; an image saved
// whole before the failure stays, and the unfinished one is removed. Each
// case runs in a child process of its own, as a run of cmd_drev has one set
// of outputs (RunOutputs).

#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/SimulationSteps.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"
#include "InjectedAllocationFailure.h"
#include "SavedImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {
namespace SimulationStepsAllocationTestFile {

// The names of the files in `dir`, no temporary file of a save left among
// them.
std::set<std::string> FilesIn(const barn_test::ScratchFolder& dir)
{
    const std::vector<std::string> names = dir.Names();
    return std::set<std::string>(names.begin(), names.end());
}

// What the child saw, as its exit code.
enum Outcome {
    kRefusedNamingImage = 0,
    kRefusedNamingI0 = 1,
    kSavedWhole = 2,  // the failure was stepped over
    kNotReached = 3,  // the save made fewer allocations
    kMemoryFailureEscaped = 4,  // before any save began: the run's failure names the step
    kOtherRefusal = 10,
    kOtherException = 11,
};

TEST(SimulationStepsAllocation, MemoryRunningOutAnywhereInTheSaveNamesTheFileAndKeepsAnImageSavedWhole)
{
    const LwLDoubleMatrix pattern = save_test::RampPlane(9, 7, 0.25);
    const LwLDoubleMatrix i0 = save_test::RampPlane(5, 3, 1.5);
    barn_test::ScratchFolder dir;
    const std::string image = dir.File("pattern.xml_img"), i0Image = dir.File("i0.xml_img");

    int refusedInImage = 0, refusedInI0 = 0;
    std::int64_t k = 1;
    for (; k < 100000; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        std::filesystem::remove(image);
        std::filesystem::remove(i0Image);
        const int outcome = test_child::RunInChild([&] {
            RunOutputs outputs;
            outputs.Create(image);
            outputs.Create(i0Image);
            std::string error;
            bool reached = false;
            try {
                reached = test_alloc::RunFailingAllocation(k, [&] {
                    SavePatternImages(pattern, &i0, "AzimuthalEquidistant", image, i0Image, outputs);
                });
            } catch (const LwMemoryError&) {
                outputs.RemoveUnfinished();
                return static_cast<int>(kMemoryFailureEscaped);
            } catch (const LwError& e) {
                error = e.Message();
            } catch (const std::bad_alloc&) {
                outputs.RemoveUnfinished();
                return static_cast<int>(kMemoryFailureEscaped);
            } catch (...) {
                return static_cast<int>(kOtherException);
            }
            outputs.RemoveUnfinished();
            if (error.empty())
                return static_cast<int>(reached ? kSavedWhole : kNotReached);
            if (error == "Memory ran out in the save of " + image)
                return static_cast<int>(kRefusedNamingImage);
            if (error == "Memory ran out in the save of " + i0Image)
                return static_cast<int>(kRefusedNamingI0);
            std::fprintf(stderr, "%s\n", error.c_str());
            return static_cast<int>(kOtherRefusal);
        });
        if (outcome == kNotReached) {
            save_test::ExpectSavedImage(image, pattern);
            save_test::ExpectSavedImage(i0Image, i0);
            break;
        }
        switch (outcome) {
        case kRefusedNamingImage:
            ++refusedInImage;
            EXPECT_EQ(FilesIn(dir), std::set<std::string>{});
            break;
        case kRefusedNamingI0:
            ++refusedInI0;
            EXPECT_EQ(FilesIn(dir), std::set<std::string>{"pattern.xml_img"});
            save_test::ExpectSavedImage(image, pattern);
            break;
        case kSavedWhole:
            EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"i0.xml_img", "pattern.xml_img"}));
            save_test::ExpectSavedImage(image, pattern);
            save_test::ExpectSavedImage(i0Image, i0);
            break;
        case kMemoryFailureEscaped: EXPECT_EQ(FilesIn(dir), std::set<std::string>{}); break;
        default:
            ADD_FAILURE() << "outcome " << outcome
                          << " (10: another refusal, 11: another exception, -1: the child did not exit)";
        }
        if (HasFailure())
            break;
    }
    // Both saves met failures: the test reached the I0 image's save with
    // the pattern image saved.
    EXPECT_GT(refusedInImage, 0);
    EXPECT_GT(refusedInI0, 0);
    std::printf("%lld allocations: %d refused in the pattern image's save, %d in the I0 image's\n",
                static_cast<long long>(k - 1), refusedInImage, refusedInI0);
}

}  // namespace SimulationStepsAllocationTestFile
}  // namespace
