#include "core/LwMatrixBarn.h"
#include "core/LwUsableMemory.h"
#include "pattern/reconstruction/LwDocCalcMem.h"
#include "AddressSanitizerSkip.h"
#include "AddressSpaceRoom.h"
#include "ChildProcess.h"
#include "ErrorText.h"
#include "ReconstructionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/resource.h>

namespace {
namespace LwDocCalcMemTestFile {

using recon_test::Carrier;

TEST(LwDocCalcMem, ConstructorValues)
{
    LwDocCalcMem d;
    EXPECT_EQ(d.fratio_, 0.8f);
    EXPECT_EQ(d.Lambda_, 1.0f);
    EXPECT_EQ(d.CutoffRatio_, 1e-4f);
    EXPECT_EQ(d.AutoSave_, 5);
    EXPECT_EQ(d.MinRMS_, 1e10f);
    EXPECT_EQ(d.SmoothingErrN_, 0);
    EXPECT_TRUE(d.IsUseEstimateMaxUseABS_);
    EXPECT_EQ(d.ThresholdLoops_, 1000);
    EXPECT_EQ(d.ThresholdPercentage_, 90.0f);
    EXPECT_EQ(d.CorrectionType_, 0);
    EXPECT_FALSE(d.IsGradientPostFilter_);
    EXPECT_FALSE(d.IsAutoThreshold_);
    EXPECT_EQ(d.SoftThresholdType_, 0);
    EXPECT_EQ(d.FixedThreshold_, 0.0f);
    EXPECT_EQ(d.HologramParam_.HologramMeshLevel_, 6);
    EXPECT_EQ(d.HologramParam_.NumberOfElement_, 1);
}

// Missing numbers take the reading defaults (which differ from the
// constructor's for fratio, CutoffRatio and SmoothingErrN); missing flags
// keep their values, whichever they are.
TEST(LwDocCalcMem, MissingParameterKeys)
{
    for (bool flags : {false, true}) {
        SCOPED_TRACE(flags ? "flags set" : "flags clear");
        LwDocCalcMem d;
        d.fratio_ = d.Lambda_ = d.CutoffRatio_ = d.MinRMS_ = 7.0f;
        d.DefocusWeightSurround_ = d.ReduceGradientRatio_ = d.RemoveAverageRatio_ = 7.0f;
        d.LoopCount_ = d.AutoSave_ = d.NDefocus_ = d.SmoothingErrN_ = 7;
        d.IsRemoveMinimum_ = d.IsReduceGradient_ = d.IsRemoveAverage_ = flags;
        d.IsSmoothingErr_ = d.IsUseEstimateMaxUseABS_ = flags;
        recon_test::ReadText("<calc_mem_data><parameter></parameter></calc_mem_data>",
                             [&](LwBarnXml& doc) { EXPECT_TRUE(d.LoadSave(doc)); });
        EXPECT_EQ(d.fratio_, 1.0f);
        EXPECT_EQ(d.Lambda_, 1.0f);
        EXPECT_EQ(d.CutoffRatio_, 0.0f);
        EXPECT_EQ(d.LoopCount_, 0);
        EXPECT_EQ(d.AutoSave_, 5);
        EXPECT_EQ(d.MinRMS_, 1e10f);
        EXPECT_EQ(d.NDefocus_, 0);
        EXPECT_EQ(d.DefocusWeightSurround_, 1.0f);
        EXPECT_EQ(d.ReduceGradientRatio_, 0.1f);
        EXPECT_EQ(d.RemoveAverageRatio_, 0.5f);
        EXPECT_EQ(d.SmoothingErrN_, 20);
        for (bool f : {d.IsRemoveMinimum_, d.IsReduceGradient_, d.IsRemoveAverage_, d.IsSmoothingErr_,
                       d.IsUseEstimateMaxUseABS_})
            EXPECT_EQ(f, flags);
        // The start values follow what was read.
        EXPECT_EQ(d.Startfratio_, 1.0f);
        EXPECT_EQ(d.StartCutoffRatio_, 0.0f);
        EXPECT_TRUE(d.RmsHistory_.empty());
    }
}

TEST(LwDocCalcMem, StartValuesFromTheDocument)
{
    LwDocCalcMem d;
    recon_test::ReadText("<calc_mem_data><parameter><fratio>0.5</fratio><Lambda>2</Lambda>"
                         "<CutoffRatio>0.01</CutoffRatio></parameter></calc_mem_data>",
                         [&](LwBarnXml& doc) { EXPECT_TRUE(d.LoadSave(doc)); });
    EXPECT_EQ(d.Startfratio_, 0.5f);
    EXPECT_EQ(d.StartLambda_, 2.0f);
    EXPECT_EQ(d.StartCutoffRatio_, 0.01f);
    EXPECT_EQ(d.StartTotalPower_, 1.0f);
}

// Five iterations write 3 columns x 5 rows, the first column 0 .. 4; reading
// restores both histories. Any other column count, or none, empties them.
TEST(LwDocCalcMem, Histories)
{
    LwDocCalcMem d;
    recon_test::FillSmallDocument(d);
    d.RmsHistory_ = {5.0f, 4.0f, 3.5f, 3.25f, 3.0f};
    d.MaxHistory_ = {1.0f, 2.0f, 3.0f, 4.0f, 5.5f};
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { d.LoadSave(doc); });

    LwFloatMatrix history;
    recon_test::ReadText(text, [&](LwBarnXml& doc) {
        ASSERT_TRUE(doc.OpenRack("calc_mem_data"));
        ASSERT_TRUE(SerializeMatrix(doc, "history_rms_max", history, "t"));
    });
    ASSERT_EQ(history.ColSize, 3);
    ASSERT_EQ(history.RowSize, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(history(0, i), static_cast<float>(i));
        EXPECT_FLOAT_EQ(history(1, i), d.RmsHistory_[i]);
        EXPECT_FLOAT_EQ(history(2, i), d.MaxHistory_[i]);
    }

    LwDocCalcMem e;
    recon_test::ReadText(text, [&](LwBarnXml& doc) { EXPECT_TRUE(e.LoadSave(doc)); });
    ASSERT_EQ(e.RmsHistory_.size(), 5u);
    ASSERT_EQ(e.MaxHistory_.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(e.RmsHistory_[i], d.RmsHistory_[i]);
        EXPECT_FLOAT_EQ(e.MaxHistory_[i], d.MaxHistory_[i]);
    }

    for (int cols : {0, 2, 4}) {
        SCOPED_TRACE(cols);
        LwDocCalcMem f;
        f.RmsHistory_ = {1.0f};
        f.MaxHistory_ = {1.0f};
        const std::string other = recon_test::WrittenText([&](LwBarnXml& doc) {
            doc.OpenRack("calc_mem_data");
            if (cols > 0) {
                LwFloatMatrix m(cols, 2);
                m.SetZero();
                SerializeMatrix(doc, "history_rms_max", m, "t");
            }
            doc.CloseRack("calc_mem_data");
        });
        recon_test::ReadText(other, [&](LwBarnXml& doc) { EXPECT_TRUE(f.LoadSave(doc)); });
        EXPECT_TRUE(f.RmsHistory_.empty());
        EXPECT_TRUE(f.MaxHistory_.empty());
    }
}

TEST(LwDocCalcMem, HologramParameterSet)
{
    LwDocCalcMem d;
    d.HologramParam_.HologramMeshLevel_ = 9;
    d.HologramParam_.Items_.resize(1);
    // No "DocCalcInfo": the set stays as it was.
    recon_test::ReadText("<calc_mem_data></calc_mem_data>",
                         [&](LwBarnXml& doc) { EXPECT_TRUE(d.LoadSave(doc)); });
    EXPECT_EQ(d.HologramParam_.HologramMeshLevel_, 9);
    EXPECT_EQ(d.HologramParam_.Items_.size(), 1u);
    // An item without "KessarEffect" reads as -1.
    recon_test::ReadText("<calc_mem_data><DocCalcInfo><HologramParam><i><Caption>a</Caption>"
                         "<KessarEffect>3</KessarEffect></i><i><Energy>2.5</Energy></i></HologramParam>"
                         "</DocCalcInfo></calc_mem_data>",
                         [&](LwBarnXml& doc) { EXPECT_TRUE(d.LoadSave(doc)); });
    EXPECT_EQ(d.HologramParam_.HologramMeshLevel_, 6);
    ASSERT_EQ(d.HologramParam_.Items_.size(), 2u);
    EXPECT_EQ(d.HologramParam_.Items_[0].KessarEffect_, 3);
    EXPECT_EQ(d.HologramParam_.Items_[1].KessarEffect_, -1);
    EXPECT_EQ(d.HologramParam_.Items_[1].Energy_, 2.5);
    EXPECT_EQ(d.HologramParam_.Items_[1].Caption_, "");
}

// A document read into a set that already holds items: an item without
// "SPatternParam" has no pattern captions, not those of the item read before
// it, and a save writes none.
TEST(LwDocCalcMem, HologramItemWithoutPatternListHasNone)
{
    LwDocCalcMem d;
    recon_test::FillSmallDocument(d);
    ASSERT_EQ(d.HologramParam_.Items_[0].Patterns_.size(), 2u);
    recon_test::ReadText("<calc_mem_data><DocCalcInfo><HologramParam><i><Caption>new</Caption></i>"
                         "<i><SPatternParam><i><Caption>q</Caption></i></SPatternParam></i>"
                         "</HologramParam></DocCalcInfo></calc_mem_data>",
                         [&](LwBarnXml& doc) { EXPECT_TRUE(d.LoadSave(doc)); });
    ASSERT_EQ(d.HologramParam_.Items_.size(), 2u);
    EXPECT_EQ(d.HologramParam_.Items_[0].Caption_, "new");
    EXPECT_TRUE(d.HologramParam_.Items_[0].Patterns_.empty());
    ASSERT_EQ(d.HologramParam_.Items_[1].Patterns_.size(), 1u);
    EXPECT_EQ(d.HologramParam_.Items_[1].Patterns_[0].Caption_, "q");
    EXPECT_EQ(d.HologramParam_.Items_[1].Energy_, 0);
    const std::string saved = recon_test::WrittenText([&](LwBarnXml& doc) { d.LoadSave(doc); });
    EXPECT_EQ(saved.find("p1"), std::string::npos);
    EXPECT_EQ(saved.find("p2"), std::string::npos);
}

// The whole document through each carrier: parameters, histories, hologram
// set and the three data sets.
// A second read that is refused (its grid record gives one more z step than
// its densities hold) leaves the document as the first read made it: its
// grid record is that of its densities, and what it writes reads back.
TEST(LwDocCalcMem, RefusedReadLeavesTheDocumentAsItWas)
{
    LwDocCalcMem a;
    recon_test::FillSmallDocument(a);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { EXPECT_TRUE(a.LoadSave(doc)); });
    const LwRealSpaceGrid& g = a.RealSpace_.Grid_;
    std::ostringstream zmax;
    zmax << std::setprecision(9) << g.ZMax_ + g.Dx_;
    const std::string taller =
        std::regex_replace(text, std::regex("<zmax>[^<]*</zmax>"), "<zmax>" + zmax.str() + "</zmax>");
    ASSERT_NE(taller, text);

    LwDocCalcMem b;
    recon_test::ReadText(text, [&](LwBarnXml& doc) { EXPECT_TRUE(b.LoadSave(doc)); });
    b.LoopCount_ = 99;
    recon_test::ReadText(taller, [&](LwBarnXml& doc) {
        EXPECT_NE(ErrorText([&] { b.LoadSave(doc); }).find("grid record gives"), std::string::npos);
    });
    EXPECT_EQ(b.LoopCount_, 99);
    EXPECT_EQ(b.RealSpace_.Grid_.ZMax_, g.ZMax_);
    EXPECT_EQ(b.RealSpace_.Grid_.ZCount_, g.ZCount_);
    LwDocCalcMem c;
    recon_test::ReadText(
        recon_test::WrittenText([&](LwBarnXml& doc) { EXPECT_TRUE(b.LoadSave(doc)); }),
        [&](LwBarnXml& doc) { EXPECT_EQ(ErrorText([&] { EXPECT_TRUE(c.LoadSave(doc)); }), "(no error)"); });
    ASSERT_EQ(c.RealSpace_.Density_.size(), a.RealSpace_.Density_.size());
    recon_test::ExpectSameMatrix(c.RealSpace_.Density_[0], a.RealSpace_.Density_[0]);
}

// A part that the document read does not hold keeps the held one, handed
// over whole (the same buffers: moved, not copied): the k-space data, the
// scattering patterns, a direction vector of "k_space_all", and the
// scattering tables, which are never stored. A read refused later hands a
// lent vector back.
TEST(LwDocCalcMem, PartsTheDocumentDoesNotHoldAreTheHeldOnes)
{
    LwDocCalcMem written;
    recon_test::FillSmallDocument(written);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { written.LoadSave(doc); });
    const auto without = [&](const std::string& rack) {
        const std::string out =
            std::regex_replace(text, std::regex("<" + rack + ">[\\s\\S]*?</" + rack + ">"), "");
        EXPECT_NE(out, text) << rack;
        return out;
    };
    // A grid record one step taller than its densities: refused after the
    // k-space data are read.
    const LwRealSpaceGrid& g = written.RealSpace_.Grid_;
    std::ostringstream zmax;
    zmax << std::setprecision(9) << g.ZMax_ + g.Dx_;
    const std::string refusedLater = std::regex_replace(without("Uy"), std::regex("<zmax>[^<]*</zmax>"),
                                                        "<zmax>" + zmax.str() + "</zmax>");

    struct Case
    {
        const char* name;
        std::string text;
        bool kSpaceHeld;  // the whole k-space data are the held ones
        int heldAxis;  // the direction vector (0 to 2) that is the held one, or -1
        bool patternsHeld;  // the scattering patterns are the held ones
        bool refused;
    };
    const Case cases[] = {
        {"no k-space data", without("k_space_all"), true, -1, false, false},
        {"no scattering patterns", without("ScatteringPatternMatrix03"), false, -1, true, false},
        {"no \"Ux\"", without("Ux"), false, 0, false, false},
        {"no \"Uy\", refused later", refusedLater, true, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LwDocCalcMem held;
        recon_test::FillSmallDocument(held, 11);
        held.LoopCount_ = 77;
        held.ScatteringPattern_.Forward_.assign(1, std::vector<LwFloatMatrix>(1, held.KSpace_.Ux_));
        held.ScatteringPattern_.Back_.assign(1, std::vector<LwFloatMatrix>(2, held.KSpace_.Uy_));
        const LwKSpaceData k = held.KSpace_;
        const float* vectors[] = {held.KSpace_.Ux_.Buffer(), held.KSpace_.Uy_.Buffer(),
                                  held.KSpace_.Uz_.Buffer()};
        const float* hologram = held.KSpace_.Exp_[1].Buffer();
        const float* pattern = held.ScatteringPattern_.Pattern_[1][0].Buffer();
        const float* forward = held.ScatteringPattern_.Forward_[0][0].Buffer();
        const float* back = held.ScatteringPattern_.Back_[0][1].Buffer();

        const std::string error =
            ErrorText([&] { recon_test::ReadText(c.text, [&](LwBarnXml& doc) { held.LoadSave(doc); }); });
        EXPECT_EQ(error.find("grid record gives") != std::string::npos, c.refused) << error;
        EXPECT_EQ(held.LoopCount_, c.refused ? 77 : 12);
        EXPECT_EQ(held.KSpace_.Exp_[1].Buffer() == hologram, c.kSpaceHeld);
        EXPECT_EQ(held.KSpace_.NList_, static_cast<LwLong>(held.KSpace_.Exp_.size()));
        for (int axis = 0; axis < 3; ++axis) {
            const LwFloatMatrix& v = axis == 0   ? held.KSpace_.Ux_
                                     : axis == 1 ? held.KSpace_.Uy_
                                                 : held.KSpace_.Uz_;
            const LwFloatMatrix& heldV = axis == 0 ? k.Ux_ : axis == 1 ? k.Uy_ : k.Uz_;
            const LwFloatMatrix& readV = axis == 0   ? written.KSpace_.Ux_
                                         : axis == 1 ? written.KSpace_.Uy_
                                                     : written.KSpace_.Uz_;
            const bool isHeld = c.kSpaceHeld || axis == c.heldAxis;
            EXPECT_EQ(v.Buffer() == vectors[axis], isHeld) << axis;
            recon_test::ExpectSameMatrix(v, isHeld ? heldV : readV);
        }
        EXPECT_EQ(held.ScatteringPattern_.Pattern_[1][0].Buffer() == pattern, c.patternsHeld);
        // The tables are the held ones whatever the document holds.
        ASSERT_EQ(held.ScatteringPattern_.Forward_.size(), 1u);
        ASSERT_EQ(held.ScatteringPattern_.Back_.size(), 1u);
        EXPECT_EQ(held.ScatteringPattern_.Forward_[0][0].Buffer(), forward);
        EXPECT_EQ(held.ScatteringPattern_.Back_[0][1].Buffer(), back);
        EXPECT_EQ(ErrorText([&] { held.KSpace_.CheckConsistency(); }), "(no error)");
        EXPECT_EQ(ErrorText([&] { held.RealSpace_.CheckConsistency(); }), "(no error)");
    }
}

// A large document (200^3 points of one element) read into a document that
// already holds a small one, in a child under an address-space limit. With
// room for what the grid's bound counts (6 floats a point) and a sixteenth
// more, the read is taken over whole: no second copy of its arrays, and the
// densities decoded into the grid's own vectors, not into a buffer of their
// bytes first; consistent, the large densities. With half a vector less
// than the grid, the read is refused in words naming the grid, and the
// small document is as it was.
TEST(LwDocCalcMem, LargeReadIsTakenOverWithinTheReadsOwnPeak)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const int n = 200;
    const std::uint64_t gridBytes = static_cast<std::uint64_t>(n) * n * n * 6 * sizeof(float);
    LwDocCalcMem large;
    LwRealSpaceGrid& g = large.RealSpace_.Grid_;
    g.Dx_ = 1e-11f;
    g.XMin_ = g.YMin_ = g.ZMin_ = 0.0f;
    g.XMax_ = g.YMax_ = g.ZMax_ = static_cast<float>(n - 1) * 1e-11f;
    g.NElement_ = 1;
    large.RealSpace_.CreateFromGrid();
    float* density = large.RealSpace_.Density_[0].Buffer();
    for (int p = 0; p < n * n * n; ++p)
        density[p] = static_cast<float>(p % 977) * 0.25f;
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { large.LoadSave(doc); });
    large = LwDocCalcMem();
    LwBarnXml doc("r");
    doc.FromString(text);

    LwDocCalcMem small;
    recon_test::FillSmallDocument(small);
    const LwFloatMatrix smallDensity = small.RealSpace_.Density_[0];
    ASSERT_NE(small.RealSpace_.NPoint_, n * n * n);

    struct Case
    {
        const char* what;
        std::uint64_t room;  // above the address space in use
        bool taken;
    };
    const Case cases[] = {
        {"room for the read and half as much", gridBytes + gridBytes / 2, true},
        {"room for the grid and a sixteenth", gridBytes + gridBytes / 16, true},
        {"room for the grid but half a vector", gridBytes - gridBytes / 12, false},
    };
    const std::string refusal =
        "Memory cannot allocate the real-space data: 200 x 200 x 200 points with 1 elements need about ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = test_child::RunInChild([&] {
            if (!test_child::LeaveAddressSpaceRoom(c.room))
                return 10;
            bool found = false;
            const std::string error = ErrorText([&] { found = small.LoadSave(doc); });
            std::fprintf(stderr, "%s\n", error.c_str());
            const LwRealSpaceData& r = small.RealSpace_;
            if (ErrorText([&] { r.CheckConsistency(); }) != "(no error)")
                return 1;
            if (c.taken) {
                if (error != "(no error)" || !found)
                    return 2;
                if (r.NPoint_ != n * n * n || r.Density_.size() != 1)
                    return 3;
                for (int p = 0; p < n * n * n; ++p)
                    if (r.Density_[0].Buffer()[p] != static_cast<float>(p % 977) * 0.25f)
                        return 4;
                return small.LoopCount_ == 0 ? 0 : 5;
            }
            if (error.rfind(refusal, 0) != 0)
                return 6;
            if (r.NPoint_ != smallDensity.ElementCount() || small.LoopCount_ != 12)
                return 7;
            for (int p = 0; p < smallDensity.ElementCount(); ++p)
                if (r.Density_[0].Buffer()[p] != smallDensity.Buffer()[p])
                    return 8;
            return 0;
        });
        EXPECT_EQ(result, 0) << "1: inconsistent, 2: refused, 3: not the large grid, 4: not its densities, "
                                "5: not its parameters, 6: another error, 7: the small document changed, "
                                "8: its densities changed, 10: no limit";
    }
}

// A read that runs out of memory (a document whose scattering pattern holds
// 64 MB, read with 32 MB of room) is refused in words that name the part
// being read, and the document held, its 64 MB hologram and real-space
// points included, is as it was. In a child under an address-space limit.
TEST(LwDocCalcMem, MemoryRefusalNamesTheDocumentAndKeepsIt)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    LwDocCalcMem large;
    recon_test::FillSmallDocument(large);
    large.ScatteringPattern_.Pattern_[0][0].CreateRow(16 << 20);
    large.ScatteringPattern_.Pattern_[0][0].SetZero();
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { large.LoadSave(doc); });
    large = LwDocCalcMem();
    LwBarnXml doc("r");
    doc.FromString(text);

    LwDocCalcMem held;
    recon_test::FillSmallDocument(held, 11);
    held.LoopCount_ = 77;
    held.KSpace_.Exp_[0].CreateRow(16 << 20);
    const LwFloatMatrix density = held.RealSpace_.Density_[1];
    const int result = test_child::RunInChild([&] {
        const std::uint64_t room = 32u << 20;
        if (!test_child::LeaveAddressSpaceRoom(room))
            return 10;
        const float* hologram = held.KSpace_.Exp_[0].Buffer();
        const std::string error = ErrorText([&] { held.LoadSave(doc); });
        std::fprintf(stderr, "%s\n", error.c_str());
        if (error != "Memory cannot allocate the scattering patterns \"ScatteringPatternMatrix03\", reading "
                     "the matrix \"Pattern\"")
            return 1;
        if (held.LoopCount_ != 77 || held.KSpace_.Exp_[0].Buffer() != hologram)
            return 2;
        const LwRealSpaceData& r = held.RealSpace_;
        if (ErrorText([&] { r.CheckConsistency(); }) != "(no error)" || r.NPoint_ != 125)
            return 3;
        for (int p = 0; p < density.ElementCount(); ++p)
            if (r.Density_[1].Buffer()[p] != density.Buffer()[p])
                return 4;
        return 0;
    });
    EXPECT_EQ(result, 0) << "1: another error, 2: the document changed, 3: its points are not whole, "
                            "4: its densities changed, 10: no limit";
}

// A small document read into one that holds a 64 MB hologram, in a child
// whose address-space limit leaves 32 MB: the read needs a few kilobytes of
// its own, so it is taken over; the held hologram is not copied on the way.
TEST(LwDocCalcMem, ASmallReadIsNotRefusedForTheHeldDocumentsData)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    LwDocCalcMem small;
    recon_test::FillSmallDocument(small);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { small.LoadSave(doc); });
    LwBarnXml doc("r");
    doc.FromString(text);

    LwDocCalcMem held;
    recon_test::FillSmallDocument(held, 11);
    held.LoopCount_ = 77;
    held.KSpace_.Exp_[0].CreateRow(16 << 20);
    const int result = test_child::RunInChild([&] {
        const std::uint64_t room = 32u << 20;
        if (!test_child::LeaveAddressSpaceRoom(room))
            return 10;
        const std::string error = ErrorText([&] { held.LoadSave(doc); });
        std::fprintf(stderr, "%s\n", error.c_str());
        if (error != "(no error)")
            return 1;
        if (held.LoopCount_ != 12 || held.KSpace_.Exp_[0].ElementCount() != 6)
            return 2;
        return ErrorText([&] { held.RealSpace_.CheckConsistency(); }) == "(no error)" ? 0 : 3;
    });
    EXPECT_EQ(result, 0) << "1: refused, 2: not the small document, 3: inconsistent, 10: no limit";
}

TEST(LwDocCalcMem, RoundTripThroughEveryCarrier)
{
    LwDocCalcMem a;
    recon_test::FillSmallDocument(a);
    for (Carrier carrier : {Carrier::Text, Carrier::BarnFile, Carrier::QBarnFile}) {
        SCOPED_TRACE(recon_test::CarrierName(carrier));
        LwDocCalcMem b;
        recon_test::RoundTrip(
            carrier, [&](LwBarnXml& doc) { EXPECT_TRUE(a.LoadSave(doc)); },
            [&](LwBarnXml& doc) { EXPECT_TRUE(b.LoadSave(doc)); });
        EXPECT_EQ(b.fratio_, a.fratio_);
        EXPECT_EQ(b.Lambda_, a.Lambda_);
        EXPECT_EQ(b.CutoffRatio_, a.CutoffRatio_);
        EXPECT_EQ(b.LoopCount_, a.LoopCount_);
        EXPECT_EQ(b.AutoSave_, a.AutoSave_);
        EXPECT_EQ(b.MinRMS_, a.MinRMS_);
        EXPECT_EQ(b.NDefocus_, a.NDefocus_);
        EXPECT_EQ(b.DefocusWeightSurround_, a.DefocusWeightSurround_);
        EXPECT_EQ(b.IsRemoveMinimum_, a.IsRemoveMinimum_);
        EXPECT_EQ(b.IsReduceGradient_, a.IsReduceGradient_);
        EXPECT_EQ(b.ReduceGradientRatio_, a.ReduceGradientRatio_);
        EXPECT_EQ(b.IsRemoveAverage_, a.IsRemoveAverage_);
        EXPECT_EQ(b.RemoveAverageRatio_, a.RemoveAverageRatio_);
        EXPECT_EQ(b.IsSmoothingErr_, a.IsSmoothingErr_);
        EXPECT_EQ(b.SmoothingErrN_, a.SmoothingErrN_);
        EXPECT_EQ(b.IsUseEstimateMaxUseABS_, a.IsUseEstimateMaxUseABS_);
        EXPECT_EQ(b.RmsHistory_, a.RmsHistory_);
        EXPECT_EQ(b.MaxHistory_, a.MaxHistory_);
        EXPECT_EQ(b.StartTotalPower_, 2.5f);

        const LwHologramParam& h = b.HologramParam_;
        EXPECT_EQ(h.HologramMeshLevel_, 4);
        EXPECT_EQ(h.NumberOfElement_, 2);
        ASSERT_EQ(h.Items_.size(), 2u);
        EXPECT_EQ(h.Items_[0].Caption_, a.HologramParam_.Items_[0].Caption_);
        EXPECT_EQ(h.Items_[1].Energy_, static_cast<LDouble>(8.5));
        EXPECT_EQ(h.Items_[0].KessarEffect_, 1);
        ASSERT_EQ(h.Items_[1].Patterns_.size(), 2u);
        EXPECT_EQ(h.Items_[1].Patterns_[1].Caption_, "p2");

        EXPECT_EQ(b.KSpace_.NList_, 2);
        recon_test::ExpectSameMatrix(b.KSpace_.Exp_[1], a.KSpace_.Exp_[1]);
        EXPECT_EQ(b.RealSpace_.NPoint_, 125);
        recon_test::ExpectSameMatrix(b.RealSpace_.Density_[1], a.RealSpace_.Density_[1]);
        ASSERT_EQ(b.ScatteringPattern_.Pattern_.size(), 2u);
        recon_test::ExpectSameMatrix(b.ScatteringPattern_.Pattern_[1][1],
                                     a.ScatteringPattern_.Pattern_[1][1]);
        EXPECT_EQ(b.ScatteringPattern_.Element_, a.ScatteringPattern_.Element_);
    }
}

TEST(LwDocCalcMem, LoopFileNames)
{
    struct Case
    {
        const char* base;
        LwLong loop;
        const char* name;
    };
    const Case cases[] = {
        {"", 0, "_lp000.xml_rs"},
        {"base", 0, "base_lp000.xml_rs"},
        {"run", 7, "run_lp007.xml_rs"},
        {"run", 1234, "run_lp1234.xml_rs"},
        {"/data/Ni\xC3\xA9", 42, "/data/Ni\xC3\xA9_lp042.xml_rs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcMemLoopFileName(QString::fromUtf8(c.base), c.loop).toStdString(), c.name) << c.base;
}

// What reading a damaged document ends in: "ok", an LwError's text, or
// "other exception" (which must never happen).
std::string ReadOutcome(const std::string& text)
{
    try {
        LwDocCalcMem d;
        LwBarnXml doc("r");
        doc.FromString(text);
        return d.LoadSave(doc) ? "ok" : "no root";
    } catch (const LwError& e) {
        return e.Message();
    } catch (...) {
        return "other exception";
    }
}

// Damaged documents are refused with an LwError (or read as far as they go),
// never a crash or a stray exception: every cut of a written document, a
// wrong root, and binary blocks whose sizes do not match their data.
TEST(LwDocCalcMemDamaged, CutShort)
{
    LwDocCalcMem a;
    recon_test::FillSmallDocument(a);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { a.LoadSave(doc); });
    ASSERT_EQ(ReadOutcome(text), "ok");
    int refused = 0;
    for (std::size_t cut = 0; cut < text.size(); cut += 7) {
        const std::string outcome = ReadOutcome(text.substr(0, cut));
        ASSERT_NE(outcome, "other exception") << "cut at " << cut;
        if (outcome != "ok" && outcome != "no root")
            ++refused;
    }
    EXPECT_GT(refused, 0);
}

TEST(LwDocCalcMemDamaged, WrongRootAndBlocks)
{
    LwDocCalcMem a;
    recon_test::FillSmallDocument(a);
    const std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { a.LoadSave(doc); });
    auto replaceFirst = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            t.replace(at, from.size(), to);
        return t;
    };
    // The sizes of the first binary block (k-space "Ux", 1 x 6).
    const std::string rows = "<RowSize>6</RowSize>";
    struct Case
    {
        const char* what;
        std::string text;
        const char* prefix;
    };
    const Case cases[] = {
        {"wrong root", replaceFirst("calc_mem_data>", "calc_mem_dat>"), "no root"},
        {"block claims more rows", replaceFirst(rows, "<RowSize>60</RowSize>"), "Error: not consistent"},
        {"block claims 2^31 elements", replaceFirst(rows, "<RowSize>2000000000</RowSize>"), ""},
        {"negative block size", replaceFirst(rows, "<RowSize>-6</RowSize>"), ""},
        {"block length mangled", replaceFirst("<base64>0000", "<base64>zzzz"), ""},
        {"block cut",
         std::regex_replace(text, std::regex("<base64>(0000[0-9a-f]{4}.{8})[^<]*"), "<base64>$1"), ""},
        {"grid step 0", replaceFirst("<dx>1e-10</dx>", "<dx>0</dx>"), "Real-space grid:"},
        {"grid element count 10", replaceFirst("<NElement>2</NElement>", "<NElement>10</NElement>"),
         "SPattern is not setted"},
        {"list element count", replaceFirst("<NElement>2</NElement>\n<el>", "<NElement>-3</NElement>\n<el>"),
         "Real-space data: element count -3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outcome = ReadOutcome(c.text);
        EXPECT_NE(outcome, "other exception");
        EXPECT_NE(outcome, "ok");
        EXPECT_EQ(outcome.substr(0, std::string(c.prefix).size()), c.prefix) << outcome;
    }
}

}  // namespace LwDocCalcMemTestFile
}  // namespace
