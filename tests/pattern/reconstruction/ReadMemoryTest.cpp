// The memory a reconstruction document's read takes, measured through the
// injected operator new of this binary (the bytes its allocations hold at
// their peak), and what a read says when an allocation fails: a large read
// is taken over whole without a second copy of its arrays, a small read
// copies nothing of the document held, a list that cannot match its grid is
// refused before the grid is built, and memory running out in a density's
// text names the grid and the element.

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "pattern/reconstruction/LwDocCalcMem.h"
#include "pattern/reconstruction/LwRealSpaceData.h"
#include "ChildProcess.h"
#include "ErrorText.h"
#include "InjectedAllocationFailure.h"
#include "ReconstructionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

namespace {
namespace ReadMemoryTestFile {

// A large document (63^3 points of one element) read into a document that
// holds a small one: the read is taken over, its arrays allocated once (the
// grid's six floats a point and no more than a sixteenth beside them: no
// second copy, no buffer of a density's bytes before its vector), and the
// large densities are the ones read.
TEST(LwDocCalcMemReadMemory, ALargeReadIsTakenOverWithinTheGridsOwnMemory)
{
    const int n = 63;
    const std::int64_t points = static_cast<std::int64_t>(n) * n * n;
    const std::int64_t gridBytes = points * 6 * static_cast<std::int64_t>(sizeof(float));
    LwDocCalcMem large;
    recon_test::SetCubeGrid(large.RealSpace_.Grid_, n, n, n, 1e-11f);
    large.RealSpace_.Grid_.NElement_ = 1;
    large.RealSpace_.CreateFromGrid();
    ASSERT_EQ(large.RealSpace_.NPoint_, points);
    float* density = large.RealSpace_.Density_[0].Buffer();
    for (std::int64_t p = 0; p < points; ++p)
        density[p] = static_cast<float>(p % 977) * 0.25f;
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { large.LoadSave(doc); });
    large = LwDocCalcMem();
    LwBarnXml doc("r");
    doc.FromString(text);

    LwDocCalcMem small;
    recon_test::FillSmallDocument(small);
    bool found = false;
    std::string error;
    const std::int64_t peak =
        test_alloc::PeakBytes([&] { error = ErrorText([&] { found = small.LoadSave(doc); }); });
    ASSERT_EQ(error, "(no error)");
    EXPECT_TRUE(found);
    // The grid's arrays are counted: the measure sees the read.
    EXPECT_GE(peak, gridBytes);
    EXPECT_LE(peak, gridBytes + gridBytes / 16) << "the grid alone takes " << gridBytes << " bytes";
    const LwRealSpaceData& r = small.RealSpace_;
    EXPECT_EQ(ErrorText([&] { r.CheckConsistency(); }), "(no error)");
    ASSERT_EQ(r.NPoint_, points);
    ASSERT_EQ(r.Density_.size(), 1u);
    for (std::int64_t p = 0; p < points; ++p)
        ASSERT_EQ(r.Density_[0].Buffer()[p], static_cast<float>(p % 977) * 0.25f) << p;
    EXPECT_EQ(small.LoopCount_, 0);
}

// A small document read into one that holds a 16 MB hologram: the read
// takes a little memory of its own and none of the held hologram's size.
TEST(LwDocCalcMemReadMemory, ASmallReadCopiesNothingOfTheHeldDocument)
{
    LwDocCalcMem small;
    recon_test::FillSmallDocument(small);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { small.LoadSave(doc); });
    LwBarnXml doc("r");
    doc.FromString(text);

    LwDocCalcMem held;
    recon_test::FillSmallDocument(held, 11);
    held.LoopCount_ = 77;
    const std::int64_t hologramBytes = std::int64_t{4} << 20 << 2;
    held.KSpace_.Exp_[0].CreateRow(4 << 20);
    std::string error;
    const std::int64_t peak = test_alloc::PeakBytes([&] { error = ErrorText([&] { held.LoadSave(doc); }); });
    EXPECT_EQ(error, "(no error)");
    EXPECT_LT(peak, hologramBytes / 16);
    EXPECT_EQ(held.LoopCount_, 12);
    EXPECT_EQ(held.KSpace_.Exp_[0].ElementCount(), 6);
    EXPECT_EQ(ErrorText([&] { held.RealSpace_.CheckConsistency(); }), "(no error)");
}

// A list that cannot match its grid record (100^3 points, 24 MB of grid) is
// refused with the error its reading gives and no more than a small part of
// that grid's memory taken: a list short of its "el" racks (none, one
// misspelt, the second of two missing) and an element count outside 0 to 9,
// 0, or 2 for a grid of 1 element.
TEST(LwRealSpaceDataReadMemory, AListThatCannotMatchItsGridIsRefusedBeforeTheGridIsBuilt)
{
    const auto text = [](int elements, const std::string& list) {
        return "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>99e-10</xmax><ymin>0</ymin>"
               "<ymax>99e-10</ymax><zmin>0</zmin><zmax>99e-10</zmax><dx>1e-10</dx><NElement>" +
               std::to_string(elements) + "</NElement></RealSpaceFactory><list_real_space>" + list +
               "</list_real_space></real_space_all_3>";
    };
    const std::int64_t gridBytes = std::int64_t{100} * 100 * 100 * 6 * 4;
    struct Case
    {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {text(1, "<NElement>1</NElement>"), "Invalid Tag Name:list_real_space <> el"},
        {text(1, "<NElement>1</NElement><ell></ell>"), "Invalid Tag Name:list_real_space <> el"},
        {text(2, "<NElement>2</NElement><el></el>"), "Invalid Tag Name:list_real_space <> el"},
        {text(1, "<NElement>10</NElement>"),
         "Real-space data: element count 10 in \"list_real_space\" is outside 0 to 9"},
        {text(1, "<NElement>-1</NElement>"),
         "Real-space data: element count -1 in \"list_real_space\" is outside 0 to 9"},
        {text(1, "<NElement>0</NElement>"), "Error"},
        {text(1, "<NElement>2</NElement><el></el><el></el>"), "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LwBarnXml doc("r");
        doc.FromString(c.text);
        LwRealSpaceData r;
        std::string error;
        const std::int64_t peak = test_alloc::PeakBytes([&] { error = ErrorText([&] { r.LoadSave(doc); }); });
        EXPECT_EQ(error, c.message);
        EXPECT_LT(peak, gridBytes / 24);
        EXPECT_EQ(r.NPoint_, 0);
    }
}

// A density in the text form is read through a copy of its text and a
// matrix of LDouble: memory running out at any allocation of the read is
// refused in words that name the document's grid, and, in the density's
// reading, the matrix and its element; the data stay empty. Each
// allocation fails in turn, in a child process.
TEST(LwRealSpaceDataReadMemory, MemoryRunningOutInATextDensityNamesTheGridAndTheElement)
{
    LwRealSpaceData source;
    recon_test::SetCubeGrid(source.Grid_, 5, 5, 3, 1e-10f);
    source.Grid_.NElement_ = 1;
    source.CreateFromGrid();
    for (int p = 0; p < source.NPoint_; ++p)
        source.Density_[0].Buffer()[p] = 0.5f * static_cast<float>(p);
    const std::string text = recon_test::WrittenWithTextFormDensity(source);
    ASSERT_FALSE(text.empty());

    const std::string grid = "Memory cannot allocate the real-space data: 5 x 5 x 3 points with 1 elements";
    const std::string inDensity = grid + ", reading the matrix \"Cal_\" of element 1";
    const int result = test_child::RunInChild([&] {
        bool densityNamed = false;
        int first = 0;
        for (std::int64_t k = 1;; ++k) {
            LwBarnXml doc("r");
            doc.FromString(text);
            LwRealSpaceData r;
            std::string error;
            bool reached = false;
            try {
                reached =
                    test_alloc::RunFailingAllocation(k, [&] { error = ErrorText([&] { r.LoadSave(doc); }); });
            } catch (const std::bad_alloc&) {
                error = "(std::bad_alloc)";
                reached = true;
            }
            if (!reached) {
                // The whole read, no allocation failing: the source's data.
                if (error != "(no error)" || r.NPoint_ != source.NPoint_ || r.Density_[0].Buffer()[7] != 3.5f)
                    return first != 0 ? first : 5;
                break;
            }
            if (error == "(no error)")
                continue;  // a failure the read may step over
            int code = 0;
            if (error.rfind("Memory cannot allocate the real-space data", 0) != 0)
                code = 1;
            else if (error.find(" points with ") != std::string::npos && error != grid && error != inDensity)
                code = 2;
            else if (r.NPoint_ != 0)
                code = 3;
            densityNamed = densityNamed || error == inDensity;
            if (code != 0)
                std::fprintf(stderr, "allocation %lld (%d): %s\n", static_cast<long long>(k), code,
                             error.c_str());
            if (first == 0)
                first = code;
        }
        return first != 0 ? first : densityNamed ? 0 : 4;
    });
    EXPECT_EQ(result, 0)
        << "-1: the process ended, 1: another refusal, 2: another grid, 3: the data changed, "
           "4: no failure in the density's reading named it, 5: the read without failures "
           "failed";
}

}  // namespace ReadMemoryTestFile
}  // namespace
