#include "core/LwBarnFile.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"
#include "core/LwQBarnFile.h"
#include "core/LwUsableMemory.h"
#include "pattern/reconstruction/LwRealSpaceData.h"
#include "AddressSanitizerSkip.h"
#include "AddressSpaceRoom.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"
#include "ErrorText.h"
#include "ReconstructionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/resource.h>

namespace {
namespace LwRealSpaceDataTestFile {

using recon_test::Carrier;

// Point index of (ix, iy, iz), x fastest.
int PointIndex(int ix, int iy, int iz, int nx, int ny)
{
    return (iz * ny + iy) * nx + ix;
}

// The default record (+-1e-9 m, step 1e-11 m) read from a document that
// carries no key at all: every default, 201 points per axis, the origin a
// grid point with no direction and density 0, the cut-off sphere of radius
// 1e-9 m separating 1e-10 from 0.
TEST(LwRealSpaceData, DefaultGridFromADocumentWithoutKeys)
{
    LwRealSpaceData r;
    recon_test::ReadText("<real_space_all_3><RealSpaceFactory></RealSpaceFactory>"
                         "<list_real_space><el></el></list_real_space></real_space_all_3>",
                         [&](LwBarnXml& doc) { ASSERT_TRUE(r.LoadSave(doc)); });
    EXPECT_EQ(r.TotalPower_, 1.0f);
    EXPECT_EQ(r.Grid_.XMin_, -1e-9f);
    EXPECT_EQ(r.Grid_.ZMax_, 1e-9f);
    EXPECT_EQ(r.Grid_.Dx_, 1e-11f);
    EXPECT_EQ(r.Grid_.XCount_, 0);
    EXPECT_EQ(r.Grid_.NElement_, 1);
    EXPECT_EQ(r.NElement_, 1);
    ASSERT_EQ(r.NPoint_, 201 * 201 * 201);
    EXPECT_EQ(r.ElementRatio_[0], 1.0f);
    ASSERT_EQ(r.Gradient_.size(), 1u);

    const int origin = PointIndex(100, 100, 100, 201, 201);
    EXPECT_EQ(r.R_[origin], 0.0f);
    EXPECT_EQ(r.Density_[0][origin], 0.0f);
    EXPECT_EQ(r.Ux_[origin], 0.0f);
    EXPECT_TRUE(std::isfinite(r.Uz_[origin]));

    const int corner = PointIndex(0, 0, 0, 201, 201);
    EXPECT_EQ(r.Density_[0][corner], 0.0f);
    const int inside = PointIndex(150, 100, 100, 201, 201);  // x = 0.5e-9 m
    EXPECT_EQ(r.Density_[0][inside], 1e-10f);
    const int onAxisEdge = PointIndex(200, 100, 100, 201, 201);  // r = 1e-9 m: not inside
    EXPECT_EQ(r.Density_[0][onAxisEdge], 0.0f);
    EXPECT_EQ(r.Gradient_[0][inside], 0.0f);
}

// Every point: R from the coordinates (min + i dx in float), the direction a
// unit vector along them, the density by the cut-off rule.
TEST(LwRealSpaceData, PointsDirectionsAndCutoff)
{
    for (bool cutoff : {true, false}) {
        SCOPED_TRACE(cutoff ? "cut-off" : "no cut-off");
        LwRealSpaceData r;
        LwRealSpaceGrid& g = r.Grid_;
        g.XMin_ = -3e-10f;
        g.XMax_ = 4e-10f;
        g.YMin_ = -2e-10f;
        g.YMax_ = 1e-10f;
        g.ZMin_ = 0.0f;
        g.ZMax_ = 3e-10f;
        g.Dx_ = 1e-10f;
        r.AllocateGrid(2, cutoff, 3.5e-10f);
        ASSERT_EQ(r.NPoint_, 8 * 4 * 4);
        ASSERT_EQ(r.NElement_, 2);
        int p = 0;
        for (int iz = 0; iz < 4; ++iz)
            for (int iy = 0; iy < 4; ++iy)
                for (int ix = 0; ix < 8; ++ix, ++p) {
                    const double x = static_cast<float>(ix) * g.Dx_ + g.XMin_;
                    const double y = static_cast<float>(iy) * g.Dx_ + g.YMin_;
                    const double z = static_cast<float>(iz) * g.Dx_ + g.ZMin_;
                    const double rr = std::sqrt(x * x + y * y + z * z);
                    ASSERT_FLOAT_EQ(r.R_[p], static_cast<float>(rr)) << p;
                    if (rr > 0) {
                        EXPECT_NEAR(r.Ux_[p], x / rr, 1e-6) << p;
                        EXPECT_NEAR(r.Uy_[p], y / rr, 1e-6) << p;
                        EXPECT_NEAR(r.Uz_[p], z / rr, 1e-6) << p;
                    }
                    const float expected = (rr > 0 && (!cutoff || rr < 3.5e-10)) ? 1e-10f : 0.0f;
                    EXPECT_EQ(r.Density_[0][p], expected) << p;
                    EXPECT_EQ(r.Density_[1][p], expected) << p;
                }
    }
}

// Points per axis are floor((max - min) / dx + 1.5).
TEST(LwRealSpaceData, AxisCounts)
{
    struct Case
    {
        float min, max, dx;
        int count;
    };
    const Case cases[] = {
        {-1e-9f, 1e-9f, 3e-10f, 8},  // floor(6.67 + 1.5)
        {-1e-9f, 1e-9f, 1e-10f, 21}, {0.0f, 0.0f, 1e-10f, 1},  // a plane
        {0.0f, 1e-10f, 4e-10f, 1},  // floor(0.25 + 1.5)
        {0.0f, 1e-10f, 1e-10f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max << " step " << c.dx);
        LwRealSpaceData r;
        r.Grid_.XMin_ = c.min;
        r.Grid_.XMax_ = c.max;
        r.Grid_.Dx_ = c.dx;
        r.Grid_.YMin_ = r.Grid_.YMax_ = 0.0f;
        r.Grid_.ZMin_ = r.Grid_.ZMax_ = 0.0f;
        r.AllocateGrid(1, false, 0.0f);
        EXPECT_EQ(r.NPoint_, c.count);
    }
}

// The grid element count must be 1 to 9 when the grid is built; grid
// bounds whose counts do not fit are refused in words before anything is
// allocated, the data unchanged.
TEST(LwRealSpaceData, RefusedGrids)
{
    struct Case
    {
        const char* what;
        LwLong elements;
        float dx;
        float xmax;
        const char* message;
    };
    const Case cases[] = {
        {"9 elements", 9, 1e-10f, 1e-10f, "(no error)"},
        {"10 elements", 10, 1e-10f, 1e-10f, "SPattern is not setted"},
        {"0 elements", 0, 1e-10f, 1e-10f, "SPattern is not setted"},
        {"-1 elements", -1, 1e-10f, 1e-10f, "SPattern is not setted"},
        {"zero step", 1, 0.0f, 1e-10f, "Real-space grid: the bounds and step along x give inf points"},
        {"tiny step", 1, 1e-30f, 1e-9f, "Real-space grid: the bounds and step along x give 1.1e+21 points"},
        {"reversed bounds", 1, 1e-10f, -5e-10f,
         "Real-space grid: the bounds and step along x give -3 points"},
        {"too many points", 1, 1e-12f, 1e-9f, "Real-space grid: 2001 x 2001 x 2001 points do not fit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwRealSpaceData r;
        recon_test::SetCubeGrid(r.Grid_, 3, 3, 3, 1e-10f);
        r.CreateFromGrid();
        ASSERT_EQ(r.NPoint_, 27);
        r.Grid_.NElement_ = c.elements;
        r.Grid_.Dx_ = c.dx;
        r.Grid_.XMax_ = c.xmax;
        if (std::string(c.what) == "too many points") {
            r.Grid_.XMin_ = r.Grid_.YMin_ = r.Grid_.ZMin_ = -1e-9f;
            r.Grid_.YMax_ = r.Grid_.ZMax_ = 1e-9f;
        }
        const std::string message = ErrorText([&] { r.CreateFromGrid(); });
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
        if (message != "(no error)") {
            EXPECT_EQ(r.NPoint_, 27);
            EXPECT_EQ(r.NElement_, 1);
            EXPECT_EQ(r.Density_[0].VectorSize(), 27);
        }
    }
    LwRealSpaceData r;
    EXPECT_EQ(ErrorText([&] { r.Resize(-1, 5); }), "Real-space data: negative size (elements -1, points 5)");
}

TEST(LwRealSpaceData, RoundTripThroughEveryCarrier)
{
    LwDocCalcMem source;
    recon_test::FillSmallDocument(source);
    const LwRealSpaceData& a = source.RealSpace_;
    for (Carrier carrier : {Carrier::Text, Carrier::BarnFile, Carrier::QBarnFile}) {
        SCOPED_TRACE(recon_test::CarrierName(carrier));
        LwRealSpaceData b;
        recon_test::RoundTrip(
            carrier, [&](LwBarnXml& doc) { EXPECT_TRUE(const_cast<LwRealSpaceData&>(a).LoadSave(doc)); },
            [&](LwBarnXml& doc) { EXPECT_TRUE(b.LoadSave(doc)); });
        EXPECT_EQ(b.TotalPower_, a.TotalPower_);
        EXPECT_EQ(b.Grid_.XCount_, 5);
        EXPECT_EQ(b.Grid_.Dx_, a.Grid_.Dx_);
        EXPECT_EQ(b.Grid_.XMin_, a.Grid_.XMin_);
        EXPECT_EQ(b.Grid_.NElement_, 2);
        ASSERT_EQ(b.NElement_, 2);
        ASSERT_EQ(b.NPoint_, 125);
        EXPECT_EQ(b.ElementRatio_, a.ElementRatio_);
        for (int e = 0; e < 2; ++e) {
            recon_test::ExpectSameMatrix(b.Density_[e], a.Density_[e]);
            EXPECT_EQ(b.Gradient_[e].VectorSize(), 125);
            EXPECT_EQ(b.Gradient_[e][7], 0.0f);
        }
        recon_test::ExpectSameMatrix(b.R_, a.R_);
        recon_test::ExpectSameMatrix(b.Uz_, a.Uz_);
    }
}

// Element count of the list against the grid's, and counts that can never
// match, refused before the lists grow.
TEST(LwRealSpaceData, ListElementCount)
{
    const std::string head = "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>0</xmax>"
                             "<ymin>0</ymin><ymax>0</ymax><zmin>0</zmin><zmax>1e-10</zmax>"
                             "<dx>1e-10</dx><NElement>1</NElement></RealSpaceFactory><list_real_space>";
    struct Case
    {
        const char* list;
        const char* message;
    };
    const Case cases[] = {
        {"<NElement>1</NElement><el></el>", "(no error)"},
        {"<NElement>2</NElement><el></el><el></el>", "Error"},
        {"<NElement>0</NElement>", "Error"},
        {"<NElement>-5</NElement>",
         "Real-space data: element count -5 in \"list_real_space\" is outside 0 to 9"},
        {"<NElement>2000000000</NElement>",
         "Real-space data: element count 2000000000 in \"list_real_space\" is outside 0 to 9"},
        {"<NElement>2</NElement><el></el>", "Invalid Tag Name:list_real_space <> el"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LwRealSpaceData r;
        EXPECT_EQ(ErrorText([&] {
                      recon_test::ReadText(head + c.list + "</list_real_space></real_space_all_3>",
                                           [&](LwBarnXml& doc) { r.LoadSave(doc); });
                  }),
                  c.message);
    }
}

// A list of fewer "el" racks than its count (none, one misspelt, the second
// of two missing) is refused with the error its reading gives, before the
// grid is built: in a child whose address-space limit leaves far less than
// the grid of its record (100^3 points, 24 MB) needs.
TEST(LwRealSpaceData, MissingElementIsRefusedBeforeTheGridIsBuilt)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const auto text = [](int elements, const std::string& list) {
        return "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>99e-10</xmax><ymin>0</ymin>"
               "<ymax>99e-10</ymax><zmin>0</zmin><zmax>99e-10</zmax><dx>1e-10</dx><NElement>" +
               std::to_string(elements) + "</NElement></RealSpaceFactory><list_real_space>" + list +
               "</list_real_space></real_space_all_3>";
    };
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"no el", text(1, "<NElement>1</NElement>")},
        {"el misspelt", text(1, "<NElement>1</NElement><ell></ell>")},
        {"the second of two missing", text(2, "<NElement>2</NElement><el></el>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwBarnXml doc("r");
        doc.FromString(c.text);
        const int result = test_child::RunInChild([&] {
            const std::uint64_t room = 8u << 20;
            if (!test_child::LeaveAddressSpaceRoom(room))
                return 4;
            LwRealSpaceData r;
            const std::string error = ErrorText([&] { r.LoadSave(doc); });
            std::fprintf(stderr, "%s\n", error.c_str());
            if (error != "Invalid Tag Name:list_real_space <> el")
                return 1;
            return r.NPoint_ == 0 ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << "1: another error, 2: the data changed, 4: no limit";
    }
}

// A list whose element count cannot match the grid record (outside 0 to 9,
// 0, or 2 for a grid of 1 element) is refused with the words of
// ListElementCount before the grid is built: in a child whose address-space
// limit leaves far less than the grid of its record (100^3 points, 24 MB)
// needs.
TEST(LwRealSpaceData, ElementCountThatCannotMatchIsRefusedBeforeTheGridIsBuilt)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const std::string head = "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>99e-10</xmax>"
                             "<ymin>0</ymin><ymax>99e-10</ymax><zmin>0</zmin><zmax>99e-10</zmax>"
                             "<dx>1e-10</dx><NElement>1</NElement></RealSpaceFactory><list_real_space>";
    struct Case
    {
        const char* list;
        const char* message;
    };
    const Case cases[] = {
        {"<NElement>10</NElement>",
         "Real-space data: element count 10 in \"list_real_space\" is outside 0 to 9"},
        {"<NElement>-1</NElement>",
         "Real-space data: element count -1 in \"list_real_space\" is outside 0 to 9"},
        {"<NElement>0</NElement>", "Error"},
        {"<NElement>2</NElement><el></el><el></el>", "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        LwBarnXml doc("r");
        doc.FromString(head + c.list + "</list_real_space></real_space_all_3>");
        const int result = test_child::RunInChild([&] {
            const std::uint64_t room = 8u << 20;
            if (!test_child::LeaveAddressSpaceRoom(room))
                return 4;
            LwRealSpaceData r;
            const std::string error = ErrorText([&] { r.LoadSave(doc); });
            std::fprintf(stderr, "%s\n", error.c_str());
            if (error != c.message)
                return 1;
            return r.NPoint_ == 0 ? 0 : 2;
        });
        EXPECT_EQ(result, 0) << "1: another error (the grid came first), 2: the data changed, 4: no limit";
    }
}

// A document without the list of densities names the missing rack instead
// of failing at the close of another.
TEST(LwRealSpaceData, MissingListRackIsNamed)
{
    LwRealSpaceData r;
    const std::string text = "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>0</xmax>"
                             "<ymin>0</ymin><ymax>0</ymax><zmin>0</zmin><zmax>0</zmax>"
                             "<dx>1e-10</dx></RealSpaceFactory></real_space_all_3>";
    EXPECT_EQ(ErrorText([&] { recon_test::ReadText(text, [&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
              "Real-space data: \"real_space_all_3\" has no rack \"list_real_space\"");
}

// Hostile documents of a few hundred bytes whose grid record asks for what
// cannot be built: refused in words before any allocation, the data as they
// were. "wrapping count": 4194304 x 16385 x 268419073 points, whose 64-bit
// product wraps to 4194304 (a 16 MB vector for a loop over 2^64 points);
// "huge grid": 1290^3 points of nine elements, 22 vectors of 8.6 GB, with a
// list of nine elements that matches its record, so that only the grid is
// wanting.
TEST(LwRealSpaceData, HostileGridRecordsAreRefusedBeforeAllocation)
{
    struct Case
    {
        const char* file;
        bool throughQt;
        std::string message;
    };
    const std::uint64_t hugeBytes = 1290ull * 1290 * 1290 * 4 * 22;
    ASSERT_GT(hugeBytes, UsableMemoryBytes()) << "this machine could hold the huge grid";
    const std::string folder = std::string(LW_TEST_DATA_DIR) + "/";
    // What can be used is read again at every check and changes with the
    // machine's load: a memory refusal is compared up to that figure. It
    // names the file the document was loaded from, through either loader.
    const std::string huge = "Memory cannot allocate the real-space data of the file \"" + folder +
                             "real_space_huge_grid.xml_rs\": 1290 x 1290 x 1290 points with 9 elements need "
                             "about " +
                             GigabytesText(hugeBytes) + " of memory; ";
    const Case cases[] = {
        {"real_space_wrapping_count.xml_rs", false,
         "Real-space grid: 4194304 x 16385 x 268419073 points do not fit a 32-bit count"},
        {"real_space_huge_grid.xml_rs", false, huge},
        {"real_space_huge_grid.xml_rs", true, huge},
    };
    EXPECT_EQ(GigabytesText(hugeBytes), "188.9 GB");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.throughQt ? " through Qt" : ""));
        LwRealSpaceData r;
        recon_test::SetCubeGrid(r.Grid_, 3, 3, 3, 1e-10f);
        r.CreateFromGrid();
        const std::string path = folder + c.file;
        std::unique_ptr<LwBarnXml> in;
        if (c.throughQt)
            in = std::make_unique<LwQBarnFile>(QString::fromStdString(path), "r");
        else
            in = std::make_unique<LwBarnFile>(path, "r");
        const std::string message = ErrorText([&] { r.LoadSave(*in); });
        if (c.message.back() == ' ') {
            EXPECT_EQ(message.substr(0, c.message.size()), c.message);
            EXPECT_NE(message.find(" GB can be used here", c.message.size()), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, c.message);
        }
        EXPECT_EQ(r.NPoint_, 27);
        EXPECT_EQ(r.NElement_, 1);
        EXPECT_EQ(r.Density_[0].VectorSize(), 27);
        EXPECT_EQ(r.R_.VectorSize(), 27);
    }
}

// The grid record is compared with the data the document holds before the
// grid is built: the refusal leaves the data as they were (27 points), where
// building first would have filled 1.9 GB ("without data": bounds 0 to 430
// with step 1 and no list of densities; "data short of the declared size":
// the same bounds and a density declaring their 431^3 values with data for
// three) or 4.2 GB ("bounds not the data's": 560^3 points for densities of
// 22869 values) before the error.
TEST(LwRealSpaceData, GridRecordIsComparedWithTheDataBeforeTheGridIsBuilt)
{
    const auto density = [](int values, const char* format) {
        LwFloatMatrix m;
        m.CreateRow(values);
        m.SetZero();
        return recon_test::WrittenText([&](LwBarnXml& doc) { SerializeMatrix(doc, "Cal_", m, format); });
    };
    const auto grid = [](int elements) {
        return "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>0</xmax><ymin>0</ymin><ymax>0</ymax>"
               "<zmin>0</zmin><zmax>1e-10</zmax><dx>1e-10</dx><NElement>" +
               std::to_string(elements) + "</NElement></RealSpaceFactory>";
    };
    // A one-value density that declares two.
    const auto declaringTwo = [](std::string text) {
        const std::string one = "<ColSize>1</ColSize>";
        const std::size_t at = text.find(one);
        return at == std::string::npos ? text : text.replace(at, one.size(), "<ColSize>2</ColSize>");
    };
    const std::string twoPoints = "the grid record gives 1 x 1 x 2 points";
    struct Case
    {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string data = std::string(LW_TEST_DATA_DIR) + "/";
    const Case cases[] = {
        {"without data", barn_test::ReadBytes(data + "real_space_without_data.xml_rs"),
         "Real-space data: \"real_space_all_3\" has no rack \"list_real_space\""},
        {"bounds not the data's", barn_test::ReadBytes(data + "real_space_bounds_not_the_data.xml_rs"),
         "Real-space data not consistent: the grid record gives 560 x 560 x 560 points but the density "
         "\"Cal_\" of element 1 declares 22869 x 1"},
        {"data short of the declared size",
         barn_test::ReadBytes(data + "real_space_data_short_of_declared.xml_rs"),
         "Real-space data not consistent: the density \"Cal_\" of element 1 declares 80062991 x 1 values but "
         "its data text holds 3"},
        {"text density with fewer values than declared",
         grid(1) + "<list_real_space><el>" + declaringTwo(density(1, "t")) +
             "</el></list_real_space></real_space_all_3>",
         "Real-space data not consistent: the density \"Cal_\" of element 1 declares 2 x 1 values but its "
         "data text holds 1"},
        // Padding that a length bound would count as data: commas with no
        // item after the last one, a binary block of the right length whose
        // header counts one value.
        {"text density padded with commas",
         grid(1) + "<list_real_space><el><Cal_><lw_matrix><ColSize>2</ColSize><RowSize>1</RowSize>"
                   "<elements>,,</elements></lw_matrix></Cal_></el></list_real_space></real_space_all_3>",
         "Real-space data not consistent: the density \"Cal_\" of element 1 declares 2 x 1 values but its "
         "data text holds 1"},
        {"binary density padded with blanks",
         grid(1) + "<list_real_space><el><Cal_><LwFloatMatrixBinary><ColSize>2</ColSize><RowSize>1</RowSize>"
                   "<base64>00000004AAAA        </base64></LwFloatMatrixBinary></Cal_></el></list_real_space>"
                   "</real_space_all_3>",
         "Real-space data not consistent: the density \"Cal_\" of element 1 declares 2 x 1 values but its "
         "data text holds 1"},
        // Present but in no form the reader knows: not taken as missing.
        {"a density form with a typo in its name",
         grid(1) + "<list_real_space><el><Cal_><lw_matrx><ColSize>2</ColSize><RowSize>1</RowSize>"
                   "<elements>0,0,</elements></lw_matrx></Cal_></el></list_real_space></real_space_all_3>",
         "Real-space data: the density \"Cal_\" of element 1 holds no matrix form this reader knows (found "
         "\"lw_matrx\")"},
        {"an empty density",
         grid(1) + "<list_real_space><el><Cal_></Cal_></el></list_real_space></real_space_all_3>",
         "Real-space data: the density \"Cal_\" of element 1 holds no matrix form this reader knows (found "
         "nothing)"},
        {"binary density of another size",
         grid(1) + "<list_real_space><el>" + density(5, "b") + "</el></list_real_space></real_space_all_3>",
         "Real-space data not consistent: " + twoPoints +
             " but the density \"Cal_\" of element 1 declares 5 x 1"},
        {"text density of another size",
         grid(1) + "<list_real_space><el>" + density(5, "t") + "</el></list_real_space></real_space_all_3>",
         "Real-space data not consistent: " + twoPoints +
             " but the density \"Cal_\" of element 1 declares 5 x 1"},
        {"the second element's density",
         grid(2) + "<list_real_space><NElement>2</NElement><el>" + density(2, "b") + "</el><el>" +
             density(3, "t") + "</el></list_real_space></real_space_all_3>",
         "Real-space data not consistent: " + twoPoints +
             " but the density \"Cal_\" of element 2 declares 3 x 1"},
        {"an element beyond NElement is never read",
         grid(1) + "<list_real_space><el>" + density(2, "b") + "</el><el>" + density(3, "b") +
             "</el></list_real_space></real_space_all_3>",
         "(no error)"},
        {"densities that fit",
         grid(1) + "<list_real_space><el>" + density(2, "t") + "</el></list_real_space></real_space_all_3>",
         "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwRealSpaceData r;
        recon_test::SetCubeGrid(r.Grid_, 3, 3, 3, 1e-10f);
        r.CreateFromGrid();
        EXPECT_EQ(ErrorText([&] { recon_test::ReadText(c.text, [&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
                  c.message);
        EXPECT_EQ(r.NPoint_, c.message == "(no error)" ? 2 : 27);
        EXPECT_EQ(r.R_.VectorSize(), r.NPoint_);
    }
}

// A binary density whose data text is cut short is refused, before the grid
// is built, with the count of values the text really holds. 27 floats (108
// bytes) are written as a count field of 8 characters and 36 groups of 4: cut
// in half (76 characters) 17 groups hold 51 bytes, 12 whole values; 8
// characters short 34 groups hold 102 bytes, 25 values; empty holds none.
TEST(LwRealSpaceData, ShortDensityTextNamesWhatItHolds)
{
    LwFloatMatrix m;
    m.CreateRow(27);
    m.SetZero();
    const std::string written =
        recon_test::WrittenText([&](LwBarnXml& doc) { SerializeMatrix(doc, "Cal_", m, "b"); });
    const std::size_t begin = written.find("<base64>") + 8;
    const std::size_t end = written.find("</base64>");
    ASSERT_NE(written.find("<base64>"), std::string::npos);
    ASSERT_EQ(end - begin, 152u);
    struct Case
    {
        const char* what;
        std::size_t length;
        int held;
    };
    const Case cases[] = {{"cut in half", 76, 12}, {"8 characters short", 144, 25}, {"empty", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string density =
            written.substr(0, begin) + written.substr(begin, c.length) + written.substr(end);
        const std::string text =
            "<real_space_all_3><RealSpaceFactory><xmin>-1e-10</xmin><xmax>1e-10</xmax>"
            "<ymin>-1e-10</ymin><ymax>1e-10</ymax><zmin>-1e-10</zmin><zmax>1e-10</zmax>"
            "<dx>1e-10</dx><NElement>1</NElement></RealSpaceFactory><list_real_space><el>" +
            density + "</el></list_real_space></real_space_all_3>";
        LwRealSpaceData r;
        EXPECT_EQ(
            ErrorText([&] { recon_test::ReadText(text, [&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
            "Real-space data not consistent: the density \"Cal_\" of element 1 declares 27 x 1 values but "
            "its data text holds " +
                std::to_string(c.held));
        EXPECT_EQ(r.NPoint_, 0);
    }
}

// The older text form of the matrix reader, and one value per row in either
// text form, read as densities of a 3 x 3 x 3 grid; an "el" without a density
// keeps the grid's start densities.
TEST(LwRealSpaceData, DensitiesInEveryTextForm)
{
    const std::string head = "<real_space_all_3><RealSpaceFactory><xmin>0</xmin><xmax>2e-10</xmax>"
                             "<ymin>0</ymin><ymax>2e-10</ymax><zmin>0</zmin><zmax>2e-10</zmax><dx>1e-10</dx>"
                             "<NElement>1</NElement></RealSpaceFactory><list_real_space><el>";
    const std::string tail = "</el></list_real_space></real_space_all_3>";
    // Values 1 to 27, with the separator after each and the last one's end.
    const auto values = [](const std::string& separator, const std::string& last) {
        std::string text;
        for (int v = 1; v <= 27; ++v)
            text += std::to_string(v) + (v < 27 ? separator : last);
        return text;
    };
    const auto legacy = [](int cols, int rows, const std::string& elements) {
        return "<Cal_><LDoubleMatrix><ColSize>" + std::to_string(cols) + "</ColSize><RowSize>" +
               std::to_string(rows) + "</RowSize><elements>" + elements +
               "</elements></LDoubleMatrix></Cal_>";
    };
    struct Case
    {
        const char* what;
        std::string density;
    };
    const Case cases[] = {
        {"older form, one row, the last value without its comma",
         legacy(27, 1, "<r>" + values(",", "") + "</r>")},
        {"older form, one row, every value with its comma", legacy(27, 1, "<r>" + values(",", ",") + "</r>")},
        {"older form, one value per row", legacy(1, 27, "<r>" + values("</r><r>", "") + "</r>")},
        {"older form, one value and its comma per row",
         legacy(1, 27, "<r>" + values(",</r><r>", ",") + "</r>")},
        {"text form, one value per row",
         "<Cal_><lw_matrix><ColSize>1</ColSize><RowSize>27</RowSize><elements>\n" + values(",\n", ",\n") +
             "</elements></lw_matrix></Cal_>"},
        {"older form, one row, blanks around the commas",
         legacy(27, 1, "<r> " + values(" , ", " ") + "</r>")},
        {"text form, lines ending in CR LF",
         "<Cal_><lw_matrix><ColSize>27</ColSize><RowSize>1</RowSize><elements>\r\n" +
             values(",\r\n", ",\r\n") + "</elements></lw_matrix></Cal_>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwRealSpaceData r;
        EXPECT_EQ(ErrorText([&] {
                      recon_test::ReadText(head + c.density + tail, [&](LwBarnXml& doc) { r.LoadSave(doc); });
                  }),
                  "(no error)");
        ASSERT_EQ(r.NPoint_, 27);
        ASSERT_EQ(r.Density_.size(), 1u);
        for (int p = 0; p < 27; ++p)
            EXPECT_EQ(r.Density_[0].Buffer()[p], static_cast<float>(p + 1));
    }
    // Rows short of the declared values are refused before the grid.
    LwRealSpaceData r;
    EXPECT_EQ(
        ErrorText([&] {
            recon_test::ReadText(head + legacy(1, 27, "<r>1</r><r>2</r>") + tail,
                                 [&](LwBarnXml& doc) { r.LoadSave(doc); });
        }),
        "Real-space data not consistent: the density \"Cal_\" of element 1 declares 1 x 27 values but its "
        "data text holds 2");
    EXPECT_EQ(r.NPoint_, 0);
    // No density at all: the grid's start densities.
    recon_test::ReadText(head + tail, [&](LwBarnXml& doc) { EXPECT_TRUE(r.LoadSave(doc)); });
    ASSERT_EQ(r.NPoint_, 27);
    EXPECT_EQ(r.Density_[0].Buffer()[0], 0.0f);  // the origin
    EXPECT_EQ(r.Density_[0].Buffer()[1], 1e-10f);
}

// A refused second read leaves the data as the first one made them: a
// document whose grid record has one more z step than its densities hold is
// refused, and what is held still saves a document that reads back.
TEST(LwRealSpaceData, RefusedReadLeavesTheDataAsTheyWere)
{
    LwDocCalcMem source;
    recon_test::FillSmallDocument(source);
    const std::string first =
        recon_test::WrittenText([&](LwBarnXml& doc) { EXPECT_TRUE(source.RealSpace_.LoadSave(doc)); });
    std::string second = first;
    const std::string zmax = "<zmax>";
    const std::size_t at = second.find(zmax);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = second.find('<', at + zmax.size());
    char moved[32];
    std::snprintf(moved, sizeof moved, "%.9g",
                  static_cast<double>(source.RealSpace_.Grid_.ZMax_ + source.RealSpace_.Grid_.Dx_));
    second.replace(at + zmax.size(), end - at - zmax.size(), moved);

    LwRealSpaceData r;
    recon_test::ReadText(first, [&](LwBarnXml& doc) { EXPECT_TRUE(r.LoadSave(doc)); });
    EXPECT_EQ(
        ErrorText([&] { recon_test::ReadText(second, [&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
        "Real-space data not consistent: the grid record gives 5 x 5 x 6 points but the density \"Cal_\" of "
        "element 1 declares 125 x 1");
    EXPECT_EQ(r.Grid_.ZMax_, source.RealSpace_.Grid_.ZMax_);
    ASSERT_EQ(r.NPoint_, 125);
    for (int e = 0; e < 2; ++e)
        recon_test::ExpectSameMatrix(r.Density_[e], source.RealSpace_.Density_[e]);
    LwRealSpaceData back;
    recon_test::ReadText(recon_test::WrittenText([&](LwBarnXml& doc) { EXPECT_TRUE(r.LoadSave(doc)); }),
                         [&](LwBarnXml& doc) { EXPECT_TRUE(back.LoadSave(doc)); });
    EXPECT_EQ(back.Grid_.ZMax_, source.RealSpace_.Grid_.ZMax_);
    recon_test::ExpectSameMatrix(back.Density_[1], source.RealSpace_.Density_[1]);

    // Refused while the densities are read, the first one read already: the
    // second element's density in a form whose name has a typo.
    std::string typo = first;
    const std::string cal = "<Cal_><";
    const std::size_t secondCal = typo.find(cal, typo.find(cal) + 1);
    ASSERT_NE(secondCal, std::string::npos);
    const std::size_t nameAt = secondCal + cal.size();
    const std::string form = typo.substr(nameAt, typo.find('>', nameAt) - nameAt);
    const std::string misspelt = form.substr(0, form.size() - 1) + "_";
    typo.replace(nameAt, form.size(), misspelt);
    const std::size_t close = typo.find("</" + form + ">", nameAt);
    ASSERT_NE(close, std::string::npos);
    typo.replace(close + 2, form.size(), misspelt);
    EXPECT_EQ(
        ErrorText([&] { recon_test::ReadText(typo, [&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
        "Real-space data: the density \"Cal_\" of element 2 holds no matrix form this reader knows (found "
        "\"" +
            misspelt + "\")");
    ASSERT_EQ(r.NPoint_, 125);
    for (int e = 0; e < 2; ++e)
        recon_test::ExpectSameMatrix(r.Density_[e], source.RealSpace_.Density_[e]);
}

// Under an address-space limit that lets the grid pass its check but not
// the reading of the density, the reader throws an LwError naming the grid
// and the element rather than std::bad_alloc. A binary density is decoded into the grid's own
// vector and needs no more; one in the text form is read through a copy of
// its text and a matrix of LDouble, which the limit leaves no room for. Run
// in a child process, whose limit the test leaves alone.
TEST(LwRealSpaceData, MemoryRunningOutWhileReadingIsAnError)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    // 200^3 points of one element: a grid of 4 + 2 floats per point (192 MB);
    // the density's text holds 13 bytes a value (104 MB).
    const int n = 200;
    const std::uint64_t gridBytes = static_cast<std::uint64_t>(n) * n * n * 6 * sizeof(float);
    LwRealSpaceData source;
    LwRealSpaceGrid& g = source.Grid_;
    g.Dx_ = 1e-11f;
    g.XMin_ = g.YMin_ = g.ZMin_ = 0.0f;
    g.XMax_ = g.YMax_ = g.ZMax_ = static_cast<float>(n - 1) * 1e-11f;
    g.NElement_ = 1;
    source.CreateFromGrid();
    ASSERT_EQ(source.NPoint_, n * n * n);
    const std::string text = recon_test::WrittenWithTextFormDensity(source);
    ASSERT_FALSE(text.empty());
    source = LwRealSpaceData();
    LwBarnXml doc("r");
    doc.FromString(text);

    const int result = test_child::RunInChild([&] {
        // Room for the grid and a little more, not for the density's reading.
        if (!test_child::LeaveAddressSpaceRoom(gridBytes + gridBytes / 8))
            return 4;
        LwRealSpaceData r;
        try {
            r.LoadSave(doc);
        } catch (const LwError& e) {
            std::fprintf(stderr, "%s\n", e.Message().c_str());
            return e.Message() == "Memory cannot allocate the real-space data: 200 x 200 x 200 points with 1 "
                                  "elements, reading the matrix \"Cal_\" of element 1"
                       ? 0
                       : 1;
        } catch (const std::bad_alloc&) {
            return 2;
        }
        return 3;
    });
    EXPECT_EQ(result, 0) << "1: another error, 2: std::bad_alloc escaped, 3: read within the limit";
}

TEST(LwRealSpaceData, BrokenInvariants)
{
    struct Case
    {
        const char* what;
        void (*breakIt)(LwRealSpaceData&);
        const char* message;
    };
    const Case cases[] = {
        {"intact", [](LwRealSpaceData&) {}, "(no error)"},
        {"ratio missing", [](LwRealSpaceData& r) { r.ElementRatio_.pop_back(); }, "Error"},
        {"density missing", [](LwRealSpaceData& r) { r.Density_.pop_back(); }, "Error"},
        {"gradient missing", [](LwRealSpaceData& r) { r.Gradient_.pop_back(); }, "Error"},
        {"short Uy", [](LwRealSpaceData& r) { r.Uy_.CreateRow(3); }, "Error: not consistent"},
        {"short R", [](LwRealSpaceData& r) { r.R_.CreateRow(3); }, "Error: not consistent"},
        {"short density", [](LwRealSpaceData& r) { r.Density_[1].CreateRow(3); }, "Error: not consistent"},
        {"short gradient", [](LwRealSpaceData& r) { r.Gradient_[0].Create(3); }, "Error: not consistent"},
        {"count and short R",
         [](LwRealSpaceData& r) {
             r.R_.CreateRow(3);
             r.NElement_ = 1;
         },
         "Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LwRealSpaceData r;
        recon_test::SetCubeGrid(r.Grid_, 3, 3, 1, 1e-10f);
        r.Grid_.NElement_ = 2;
        r.CreateFromGrid();
        c.breakIt(r);
        EXPECT_EQ(ErrorText([&] { r.CheckConsistency(); }), c.message);
        // Broken data are not written.
        EXPECT_EQ(ErrorText([&] { recon_test::WrittenText([&](LwBarnXml& doc) { r.LoadSave(doc); }); }),
                  c.message);
    }
}

TEST(LwRealSpaceData, ConstructorState)
{
    LwRealSpaceData r;
    EXPECT_EQ(r.NPoint_, 0);
    EXPECT_EQ(r.NElement_, 0);
    EXPECT_EQ(r.TotalPower_, 1.0f);
    ASSERT_EQ(r.Rotations_.size(), 1u);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(r.Rotations_[0](c, row), c == row ? 1 : 0);
    EXPECT_TRUE(r.Grid_.IsCutoff_);
    EXPECT_EQ(r.Grid_.CutoffRadius_, 1e-9f);
    // A missing root rack reads nothing.
    recon_test::ReadText("<other></other>", [&](LwBarnXml& doc) { EXPECT_FALSE(r.LoadSave(doc)); });
    EXPECT_EQ(r.NPoint_, 0);
}

}  // namespace LwRealSpaceDataTestFile
}  // namespace
