/*
 * Tests LwSphericalMapGrid, which holds value planes alongside X, Y and Z direction matrices and a
 * weight matrix W, all of one size. It also tests the builders that size such a grid for each
 * projection and fill its directions. Create sizes every matrix, zeroing the planes and setting W
 * to 1. Each builder picks the size from a resolution or a pixel count and then fills directions
 * from a convert through FillDirections. FillDirections checks size and zero-based indexing before
 * it writes anything. Directions are compared with independent formulas or with the convert's own
 * PixelToDirection; weight sums are checked against the sphere's solid angle, and moves are
 * checked to hand buffers over.
 */
#include "core/LwError.h"
#include "pattern/LwSphericalMapGrid.h"
#include "pattern/LwSphericalMappingConvert.h"
#include "ReferenceConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace LwSphericalMapGridTestFile {

// Directions come from one acos/atan2/sin/cos chain per pixel.
constexpr double kDirTol = 64 * std::numeric_limits<double>::epsilon();

// Walks each plane's raw buffer by ElementCount, so the check does not depend on ColBegin or
// RowBegin; ASSERT stops at the first nonzero element.
void ExpectPlanesZero(const LwSphericalMapGrid& g)
{
    for (const auto& p : g.Planes)
        for (int k = 0; k < p.ElementCount(); ++k)
            ASSERT_EQ(p.Buffer()[k], 0) << "element " << k;
}

TEST(SphericalMapGrid, CreateSizesPlanesAndWeights)
{
    LwSphericalMapGrid g;
    // Three planes of 5 columns by 4 rows; the checks below show X and Z start at 0 and W at 1.
    g.Create(3, 5, 4);
    ASSERT_EQ(g.Planes.size(), 3u);
    for (const LwLDoubleMatrix* m : {&g.Planes[0], &g.Planes[2], &g.X, &g.Y, &g.Z, &g.W}) {
        EXPECT_EQ(m->ColSize, 5);
        EXPECT_EQ(m->RowSize, 4);
    }
    ExpectPlanesZero(g);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(g.X(i, j), 0);
            EXPECT_EQ(g.Z(i, j), 0);
            EXPECT_EQ(g.W(i, j), 1);
        }
    // A refused size leaves the grid as it was.
    EXPECT_THROW(g.Create(-1, 5, 4), LwError);
    EXPECT_THROW(g.Create(2, -5, 4), LwError);
    EXPECT_EQ(g.Planes.size(), 3u);
    EXPECT_EQ(g.W.ColSize, 5);
}

TEST(SphericalMapGrid, BuilderSizesFollowTheResolution)
{
    struct Case
    {
        const char* what;
        LwSphericalMapGrid grid;
        const char* name;
        int columns, rows;
    };
    // Plane count comes first, then a resolution in degrees, or an angle and pixel count for the
    // square projections. Worked example: AE at 1 degree gives 180 / 1 + 1 = 181 square; EC gives
    // 360 columns by 181 rows. The one-dimensional grid has a single row and an empty name.
    const Case cases[] = {
        {"AE 1 deg", CreateAzimuthalEquidistantGrid(6, 1.0), "AzimuthalEquidistant", 181, 181},
        {"EC 1 deg", CreateEquidistantCylindricalGrid(6, 1.0), "EquidistantCylindrical", 360, 181},
        {"1D 1 deg", CreateOneDimensionalGrid(6, 1.0), "", 181, 1},
        // 180 / 0.7 + 1 = 258.14 and 360 / 0.7 = 514.29 are truncated.
        {"AE 0.7 deg", CreateAzimuthalEquidistantGrid(2, 0.7), "AzimuthalEquidistant", 258, 258},
        {"EC 0.7 deg", CreateEquidistantCylindricalGrid(2, 0.7), "EquidistantCylindrical", 514, 258},
        {"AE 0.5 deg", CreateAzimuthalEquidistantGrid(1, 0.5), "AzimuthalEquidistant", 361, 361},
        {"gnomonic", CreateGnomonicGrid(4, 60.0, 51), "Gnomonic", 51, 51},
        {"stereographic", CreateStereographicGrid(4, 90.0, 52), "Stereographic", 52, 52},
        {"orthographic", CreateOrthographicGrid(4, 53), "Orthographic", 53, 53},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.grid.Name, c.name);
        EXPECT_EQ(c.grid.W.ColSize, c.columns);
        EXPECT_EQ(c.grid.W.RowSize, c.rows);
        ASSERT_FALSE(c.grid.Planes.empty());
        // The last plane must be sized like W as well, not only the first.
        EXPECT_EQ(c.grid.Planes.back().ColSize, c.columns);
        EXPECT_EQ(c.grid.Planes.back().RowSize, c.rows);
        ExpectPlanesZero(c.grid);
    }
}

TEST(SphericalMapGrid, BadResolutionIsRefusedBeforeSizing)
{
    // 1e-300 is positive and finite, yet 180 / 1e-300 asks for about 1.8e302 pixels; it must throw
    // like NaN, the infinities, zero and negatives.
    const double bad[] = {0.0,
                          -1.0,
                          std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e-300};
    for (double r : bad) {
        SCOPED_TRACE(r);
        EXPECT_THROW(CreateAzimuthalEquidistantGrid(6, r), LwError);
        EXPECT_THROW(CreateEquidistantCylindricalGrid(6, r), LwError);
        EXPECT_THROW(CreateOneDimensionalGrid(6, r), LwError);
    }
}

TEST(SphericalMapGrid, AzimuthalEquidistantDirections)
{
    // Independent of the convert: pixel (i, j) lies at the polar angle
    // |(i, j) - centre| * resolution, towards the azimuth of the offset.
    const double res = 2.0;
    // At 2 degrees the grid is 180 / 2 + 1 = 91 pixels square with its centre at pixel 45.
    const LwSphericalMapGrid g = CreateAzimuthalEquidistantGrid(1, res);
    const int n = 91;
    ASSERT_EQ(g.W.ColSize, n);
    const double c = (n - 1) / 2.0;
    int inside = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double theta = std::hypot(i - c, j - c) * res * Reference::Pi / 180.0;
            // The 1e-12 slack keeps the edge midpoints inside: they lie 45 pixels x 2 degrees =
            // exactly 90 degrees from the centre.
            if (theta > Reference::Pi / 2 + 1e-12) {
                ASSERT_EQ(g.W(i, j), 0) << i << "," << j;
                ASSERT_EQ(g.X(i, j), 0);
                ASSERT_EQ(g.Y(i, j), 0);
                ASSERT_EQ(g.Z(i, j), 0);
                continue;
            }
            ++inside;
            // The centre pixel has no offset direction; phi 0 is used there, and sin(theta) = 0
            // makes X and Y zero anyway.
            const double phi = (i == c && j == c) ? 0.0 : std::atan2(j - c, i - c);
            ASSERT_GT(g.W(i, j), 0);
            // X follows the offset along i and Y the offset along j.
            ASSERT_NEAR(g.X(i, j), std::sin(theta) * std::cos(phi), kDirTol) << i << "," << j;
            ASSERT_NEAR(g.Y(i, j), std::sin(theta) * std::sin(phi), kDirTol) << i << "," << j;
            ASSERT_NEAR(g.Z(i, j), std::cos(theta), kDirTol) << i << "," << j;
        }
    }
    // The disc covers pi/4, about 0.785 of the square, so more than 0.7 x 8281 = 5797 pixels must
    // lie inside.
    EXPECT_GT(inside, 0.7 * n * n);  // the disc covers pi/4 of the square
    // The corners lie outside; the four edge midpoints lie exactly at 90 degrees.
    for (auto ij : {std::pair<int, int>{0, 0}, {0, n - 1}, {n - 1, 0}, {n - 1, n - 1}})
        EXPECT_EQ(g.W(ij.first, ij.second), 0);
    const int mid = n / 2;
    for (auto ij : {std::pair<int, int>{0, mid}, {n - 1, mid}, {mid, 0}, {mid, n - 1}}) {
        EXPECT_GT(g.W(ij.first, ij.second), 0);
        EXPECT_NEAR(g.Z(ij.first, ij.second), 0.0, kDirTol);
    }
}

TEST(SphericalMapGrid, EquidistantCylindricalDirectionsAndSolidAngle)
{
    // Column i is the azimuth and row j the polar angle, both in whole degrees; rows 0 and 180 are
    // the poles.
    const LwSphericalMapGrid g = CreateEquidistantCylindricalGrid(1, 1.0);
    LDouble sum = 0;
    for (int i = 0; i < g.W.ColSize; ++i) {
        for (int j = 0; j < g.W.RowSize; ++j) {
            const double phi = i * Reference::Pi / 180.0, theta = j * Reference::Pi / 180.0;
            ASSERT_NEAR(g.X(i, j), std::sin(theta) * std::cos(phi), kDirTol);
            ASSERT_NEAR(g.Y(i, j), std::sin(theta) * std::sin(phi), kDirTol);
            ASSERT_NEAR(g.Z(i, j), std::cos(theta), kDirTol);
            sum += g.W(i, j);
        }
    }
    // The weights must add up to 4 pi steradians within 0.1%.
    EXPECT_NEAR(sum / (4 * Reference::Pi), 1.0, 1e-3);
}

TEST(SphericalMapGrid, OneDimensionalGridIsAnArcInTheXZPlane)
{
    const double res = 1.5;
    // At 1.5 degrees, 180 / 1.5 + 1 = 121 pixels run from +Z at i = 0 through +X to -Z at i = 120.
    const LwSphericalMapGrid g = CreateOneDimensionalGrid(6, res);
    ASSERT_EQ(g.X.ColSize, 121);
    for (int i = 0; i < g.X.ColSize; ++i) {
        const double t = i * res * Reference::Pi / 180.0;
        EXPECT_NEAR(g.X(i, 0), std::sin(t), kDirTol);
        // Y must be exactly zero and each weight exactly 1 along the whole arc.
        EXPECT_EQ(g.Y(i, 0), 0);
        EXPECT_NEAR(g.Z(i, 0), std::cos(t), kDirTol);
        EXPECT_EQ(g.W(i, 0), 1);
    }
}

TEST(SphericalMapGrid, SquareProjectionsMatchTheirConverts)
{
    // Pixels the convert reports outside carry zeros; inside ones its values.
    struct Case
    {
        LwSphericalMapGrid grid;
        const LwSphericalMappingConvert* convert;
    };
    // Each convert is built with the same angle as its grid builder, so its PixelToDirection sees
    // the same parameters as the 41 x 41 grid.
    const LwConvertGnomonicMap gno(50.0);
    const LwConvertStereographicMap ste(120.0);
    const LwConvertOrthographicMap ort;
    const Case cases[] = {{CreateGnomonicGrid(1, 50.0, 41), &gno},
                          {CreateStereographicGrid(1, 120.0, 41), &ste},
                          {CreateOrthographicGrid(1, 41), &ort}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grid.Name);
        EXPECT_EQ(c.grid.Name, c.convert->GetName());
        int outside = 0;
        for (int i = 0; i < 41; ++i)
            for (int j = 0; j < 41; ++j) {
                double x, y, z, w;
                if (c.convert->PixelToDirection(x, y, z, w, i, j, 41, 41)) {
                    // Exact equality: the grid must hold the convert's own values, not a
                    // recomputation of them.
                    ASSERT_EQ(c.grid.X(i, j), x);
                    ASSERT_EQ(c.grid.Z(i, j), z);
                    ASSERT_EQ(c.grid.W(i, j), w);
                    ASSERT_NEAR(x * x + y * y + z * z, 1.0, kDirTol);
                } else {
                    ++outside;
                    // Pixels outside the projection carry zero weight and zero direction.
                    ASSERT_EQ(c.grid.W(i, j), 0);
                    ASSERT_EQ(c.grid.Y(i, j), 0);
                }
            }
        // Only the orthographic grid may have outside pixels; the gnomonic grid at 50 degrees and
        // the stereographic grid at 120 degrees must map every one of their 41 x 41 pixels.
        EXPECT_EQ(outside > 0, c.grid.Name == "Orthographic");
    }
}

TEST(SphericalMapGrid, FillDirectionsRefusesAGridOfAnotherSize)
{
    // Filled in a parallel loop, where an out-of-range pixel could not be
    // reported: the size is checked first and nothing is written.
    LwSphericalMapGrid g;
    g.Create(1, 5, 4);
    const LwConvertOrthographicMap convert;
    // The grid is 5 x 4, so a request for 5 x 5 or 6 x 4 throws; the loop below confirms X is
    // still 0 and W still 1.
    EXPECT_THROW(g.FillDirections(convert, 5, 5), LwError);
    EXPECT_THROW(g.FillDirections(convert, 6, 4), LwError);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(g.X(i, j), 0);
            EXPECT_EQ(g.W(i, j), 1);
        }
}

TEST(SphericalMapGrid, FillDirectionsRefusesAGridNotBeginningAtPixelZero)
{
    // Pixel (i, j) is written at (i, j): matrices whose elements begin
    // elsewhere are refused before the parallel loop, untouched.
    const struct
    {
        const char* name;
        int colBegin, rowBegin;
    } cases[] = {{"columns begin at 1", 1, 0}, {"rows begin at -2", 0, -2}};
    const LwConvertOrthographicMap convert;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LwSphericalMapGrid g;
        g.Create(1, 5, 4);
        // Only the direction and weight matrices are shifted; the planes keep their zero begin.
        for (LwLDoubleMatrix* m : {&g.X, &g.Y, &g.Z, &g.W}) {
            m->ColBegin = c.colBegin;
            m->RowBegin = c.rowBegin;
        }
        EXPECT_THROW(g.FillDirections(convert, 5, 4), LwError);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j) {
                // The shifted indices address the same storage as elements (i, j) before the
                // shift, confirming nothing was written there.
                EXPECT_EQ(g.X(c.colBegin + i, c.rowBegin + j), 0);
                EXPECT_EQ(g.W(c.colBegin + i, c.rowBegin + j), 1);
            }
    }
}

TEST(SphericalMapGrid, MoveHandsEveryMatrixOver)
{
    const LwSphericalMapGrid ref = CreateOrthographicGrid(2, 21);
    LwSphericalMapGrid source = ref;
    // Marks the source so the check at the end can tell it apart from ref.
    source.Planes[1](3, 4) = 7;
    // The buffer address taken before both moves must reappear in target.
    const LDouble* const x = source.X.Buffer();
    LwSphericalMapGrid moved(std::move(source));
    LwSphericalMapGrid target = CreateGnomonicGrid(1, 30.0, 5);
    // Move-assigns over a 5 x 5 gnomonic grid, so every one of the target's old matrices must be
    // replaced, not merged.
    target = std::move(moved);
    EXPECT_EQ(target.X.Buffer(), x);  // handed over, not copied
    EXPECT_EQ(target.Name, ref.Name);
    ASSERT_EQ(target.Planes.size(), 2u);
    EXPECT_EQ(target.Planes[1](3, 4), 7);
    // Each direction and weight matrix is compared element by element with ref, the copy left
    // untouched.
    for (const auto& [a, b] :
         {std::pair{&target.X, &ref.X}, {&target.Y, &ref.Y}, {&target.Z, &ref.Z}, {&target.W, &ref.W}}) {
        ASSERT_EQ(a->ColSize, 21);
        ASSERT_EQ(a->RowSize, 21);
        for (int k = 0; k < a->ElementCount(); ++k)
            ASSERT_EQ(a->Buffer()[k], b->Buffer()[k]) << "element " << k;
    }
}

}  // namespace LwSphericalMapGridTestFile
}  // namespace
