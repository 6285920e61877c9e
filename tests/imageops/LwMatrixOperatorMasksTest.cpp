// Masks against brute-force dilation, erosion and edge distances; edge
// weights; weighted averages of image lists and their refusals.

#include "imageops/LwMatrixOperator.h"
#include "ErrorText.h"
#include "MatrixOperatorTestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
namespace LwMatrixOperatorMasksTestFile {

using imageops_test::MakeMatrix;
using imageops_test::SameElements;

// Blobs of non-zero pixels (values 1 .. 5) on a zero background.
LwFloatMatrix Blobs(int cols, int rows, int colBegin, int rowBegin, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Disc
    {
        double x, y, r;
    };
    std::vector<Disc> discs;
    // Each disc's centre is drawn inside the image rectangle in its shifted coordinates, and its
    // radius lies between 2 and 2 + cols / 4 (at most 9.75 for 31 columns). The seeded engine
    // fixes the discs for a given seed, so a failing case can be replayed.
    for (int i = 0; i < 4; ++i)
        discs.push_back({colBegin + u(engine) * cols, rowBegin + u(engine) * rows, 2 + u(engine) * cols / 4});
    // A pixel inside any disc gets 1 + (c + r) % 5. With c + r non-negative, as in every call
    // here, this lies in 1 .. 5, for example (3, 4) gives 3. The non-zero mask is therefore
    // exactly the union of the discs.
    return MakeMatrix(cols, rows, colBegin, rowBegin, [&](int c, int r) {
        for (const Disc& d : discs)
            if (std::hypot(c - d.x, r - d.y) < d.r)
                return float(1 + (c + r) % 5);
        return 0.0f;
    });
}

// The ranges are half-open and include the matrix begins, so (ColBegin + ColSize, r) is outside.
// The references below use this to skip neighbours beyond the border instead of reading out of
// range.
bool Inside(const LwFloatMatrix& m, int c, int r)
{
    return c >= m.ColBegin && c < m.ColBegin + m.ColSize && r >= m.RowBegin && r < m.RowBegin + m.RowSize;
}

// 1 where any in-image pixel of the 3 x 3 neighbourhood is non-zero (dilation).
LwFloatMatrix Dilated(const LwFloatMatrix& m)
{
    // Out-of-image neighbours are ignored, so a border pixel is set only by its in-image
    // neighbours. The result keeps the begins of m and holds only 0 and 1.
    return MakeMatrix(m.ColSize, m.RowSize, m.ColBegin, m.RowBegin, [&](int c, int r) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Inside(m, c + dx, r + dy) && m(c + dx, r + dy) != 0.0f)
                    return 1.0f;
        return 0.0f;
    });
}

// 1 where every in-image pixel of the 3 x 3 neighbourhood is non-zero (erosion).
LwFloatMatrix Eroded(const LwFloatMatrix& m)
{
    // Skipping out-of-image neighbours means the image border never erodes a pixel by itself. A
    // non-zero corner pixel whose three in-image neighbours are non-zero stays 1.
    return MakeMatrix(m.ColSize, m.RowSize, m.ColBegin, m.RowBegin, [&](int c, int r) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Inside(m, c + dx, r + dy) && m(c + dx, r + dy) == 0.0f)
                    return 0.0f;
        return 1.0f;
    });
}

// -0.0f compares equal to 0 and maps to 0. NaN compares unequal to 0 and counts as non-zero, so
// columns 3 .. 6 give 0, 0, 1, 1. The begins (3, 7) are kept.
TEST(LwMatrixOperatorMasks, NonZeroMask)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f, -0.0f, 2.5f, nan};
    const LwFloatMatrix image = MakeMatrix(4, 1, 3, 7, [&](int c, int) { return values[c - 3]; });
    const LwFloatMatrix mask = LwMatrixOperator::NonZeroMask(image);
    EXPECT_TRUE(SameElements(mask, MakeMatrix(4, 1, 3, 7, [](int c, int) { return c < 5 ? 0.0f : 1.0f; })));
    EXPECT_FALSE(mask.FastReturn);

    // An empty 0 x 3 input with ColBegin 4 is expected to give a 0 x 0 result with ColBegin 0, so
    // neither the row count nor the begin carries over.
    LwFloatMatrix empty(0, 3);
    empty.ColBegin = 4;
    const LwFloatMatrix none = LwMatrixOperator::NonZeroMask(empty);
    EXPECT_EQ(none.ColSize, 0);
    EXPECT_EQ(none.RowSize, 0);
    EXPECT_EQ(none.ColBegin, 0);
}

TEST(LwMatrixOperatorMasks, ExpandAndShrinkByOnePassAreDilationAndErosion)
{
    LwMatrixOperator op;
    // One pass of each operator must equal the brute-force 3 x 3 reference on three random blob
    // images with negative and positive begins.
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const LwFloatMatrix mask = LwMatrixOperator::NonZeroMask(Blobs(31, 27, -4, 6, seed));
        EXPECT_TRUE(SameElements(op.MaskExpand(mask, 1), Dilated(mask)));
        EXPECT_TRUE(SameElements(op.MaskShrink(mask, 1), Eroded(mask)));
    }
    // A single 1 grows to a 3 x 3 block; a 3 x 3 block shrinks to its centre.
    LwFloatMatrix dot = MakeMatrix(7, 7, 0, 0, [](int, int) { return 0.0f; });
    dot(3, 3) = 1.0f;
    const LwFloatMatrix block = op.MaskExpand(dot, 1);
    EXPECT_EQ(block(2, 2), 1.0f);
    EXPECT_EQ(block(4, 4), 1.0f);
    // One pass reaches only chessboard distance 1, so (5, 3), two columns from the dot, stays 0.
    EXPECT_EQ(block(5, 3), 0.0f);
    // Only the centre of the 3 x 3 block has all nine neighbours non-zero, so shrinking gives back
    // the single dot.
    EXPECT_TRUE(SameElements(op.MaskShrink(block, 1), dot));
    // passes 0: infinite threshold, nothing passes; negative: everything passes.
    EXPECT_TRUE(SameElements(op.MaskExpand(dot, 0), MakeMatrix(7, 7, 0, 0, [](int, int) { return 0.0f; })));
    EXPECT_TRUE(SameElements(op.MaskExpand(dot, -1), MakeMatrix(7, 7, 0, 0, [](int, int) { return 1.0f; })));
    // Unlike MaskExpand with 0 passes, which clears the dot, MaskShrink with 0 passes leaves it as
    // it was.
    EXPECT_TRUE(SameElements(op.MaskShrink(dot, 0), dot));
}

// The expected ramp is d / (width + 1) for d <= width and 1 beyond, where d is the chessboard
// distance to the nearest zero pixel or to just outside the image. For width 2 this gives d = 1 →
// 1/3, d = 2 → 2/3, d = 3 → 1.
TEST(LwMatrixOperatorMasks, LinearEdgeRampFollowsTheChessboardDistance)
{
    LwMatrixOperator op;
    for (const int width : {1, 2, 4}) {
        SCOPED_TRACE(::testing::Message() << "width " << width);
        const LwFloatMatrix image = Blobs(29, 24, 5, -3, 7 + width);
        const LwFloatMatrix ramp = op.MaskMatrixSmoothZeroEdge(image, width, 1);
        for (int r = image.RowBegin; r < image.RowBegin + image.RowSize; ++r)
            for (int c = image.ColBegin; c < image.ColBegin + image.ColSize; ++c) {
                if (image(c, r) == 0.0f) {
                    ASSERT_EQ(ramp(c, r), 0.0f);
                    continue;
                }
                // Steps to the nearest zero pixel or out of the image.
                int d = std::min({c - image.ColBegin + 1, r - image.RowBegin + 1,
                                  image.ColBegin + image.ColSize - c, image.RowBegin + image.RowSize - r});
                // A brute-force scan of every pixel for every non-zero pixel. This is quadratic,
                // but it stays small at 29 x 24.
                for (int y = image.RowBegin; y < image.RowBegin + image.RowSize; ++y)
                    for (int x = image.ColBegin; x < image.ColBegin + image.ColSize; ++x)
                        if (image(x, y) == 0.0f)
                            d = std::min(d, std::max(std::abs(x - c), std::abs(y - r)));
                const double expected = d > width ? 1.0 : double(d) / (width + 1);
                ASSERT_NEAR(ramp(c, r), expected, 1e-6) << c << "," << r << " d=" << d;
            }
    }
    const LwFloatMatrix image = Blobs(10, 10, 0, 0, 3);
    // With width 0 every non-zero pixel has d > 0 = width, so its weight is 1 and the ramp equals
    // the non-zero mask.
    EXPECT_TRUE(SameElements(op.MaskMatrixSmoothZeroEdge(image, 0, 1), LwMatrixOperator::NonZeroMask(image)));
}

TEST(LwMatrixOperatorMasks, SmoothEdgeWeightIsOneInTheCoreAndZeroOutside)
{
    LwMatrixOperator op;
    const LwFloatMatrix image = Blobs(40, 36, 0, 0, 12);
    const LwFloatMatrix area = LwMatrixOperator::NonZeroMask(image);
    // Width 3 runs no smoothing round: the area shrunk by one pass.
    EXPECT_TRUE(SameElements(op.MaskMatrixSmoothZeroEdge(image, 3, 0), op.MaskShrink(area, 1)));

    // Pixels that survive eight erosion passes must get weight exactly 1 with width 8 and method
    // 0.
    const LwFloatMatrix core = op.MaskShrink(area, 8);
    const LwFloatMatrix weight = op.MaskMatrixSmoothZeroEdge(image, 8, 0);
    // The band counts pixels inside the area but outside the core whose weight is strictly between
    // 0 and 1. Weights of 0 or 1 there are allowed, but at least one intermediate weight must
    // exist.
    int band = 0;
    for (int k = 0; k < weight.ElementCount(); ++k) {
        const float w = weight.Buffer()[k];
        ASSERT_GE(w, 0.0f);
        ASSERT_LE(w, 1.0f);
        // The area test comes first, so pixels outside the area must be 0. The core test applies
        // only to pixels inside the area.
        if (area.Buffer()[k] == 0.0f)
            ASSERT_EQ(w, 0.0f) << k;
        else if (core.Buffer()[k] == 1.0f)
            ASSERT_EQ(w, 1.0f) << k;
        else if (w > 0.0f && w < 1.0f)
            ++band;
    }
    EXPECT_GT(band, 0);  // the edge band holds intermediate weights
    // Method 2 is not one of the accepted smoothing methods and is refused with its own message.
    EXPECT_EQ(ErrorText([&] { op.MaskMatrixSmoothZeroEdge(image, 3, 2); }),
              "LwMatrixOperator::MaskMatrixSmoothZeroEdge():Undefined method.");
}

TEST(LwMatrixOperatorMasks, WeightedAverageOfImageLists)
{
    LwMatrixOperator op;
    const LwFloatMatrix a = imageops_test::RandomImage(6, 5, 2, 3, 1);
    const LwFloatMatrix b = imageops_test::RandomImage(6, 5, 0, 0, 2);
    const LwFloatMatrix ones = MakeMatrix(6, 5, 0, 0, [](int, int) { return 1.0f; });
    // Here a begins at (2, 3) while the weights begin at (0, 0). The comparison still holds, so
    // images and weights are paired by element order, not by coordinates.
    EXPECT_TRUE(SameElements(op.ImageListWeightedAverage({a}, {ones}), a));

    // Both weights are 0 in column 0, so the weight sum there is 0 and the expected value is 0.
    // Elsewhere wa = 0.25 c and wb = r. At (2, 1), for example, the result is (0.5 a + 1 b) / 1.5.
    const LwFloatMatrix wa = MakeMatrix(6, 5, 0, 0, [](int c, int) { return c == 0 ? 0.0f : 0.25f * c; });
    const LwFloatMatrix wb = MakeMatrix(6, 5, 0, 0, [](int c, int r) { return c == 0 ? 0.0f : float(r); });
    const LwFloatMatrix mix = op.ImageListWeightedAverage({a, b}, {wa, wb});
    // The result takes its begins from the first image: ColBegin 2 from a, not 0 from b or the
    // weights.
    EXPECT_EQ(mix.ColBegin, 2);
    for (int k = 0; k < mix.ElementCount(); ++k) {
        const double w = double(wa.Buffer()[k]) + wb.Buffer()[k];
        const double expected =
            w == 0 ? 0.0
                   : (double(a.Buffer()[k]) * wa.Buffer()[k] + double(b.Buffer()[k]) * wb.Buffer()[k]) / w;
        EXPECT_NEAR(mix.Buffer()[k], expected, 1e-5) << k;
    }

    const LwFloatMatrix small(3, 2);
    const struct
    {
        const char* name;
        std::vector<LwFloatMatrix> images, weights;
        std::string error;
    } refused[] = {
        {"lengths differ", {a, b}, {ones}, "ERROR: Size of ListImage and ListWeight is not same"},
        {"empty lists", {}, {}, "ERROR: Size of ListImage is Zero"},
        {"first image empty", {LwFloatMatrix()}, {LwFloatMatrix()}, "ERROR: NO DATA"},
        {"second image smaller", {a, small}, {ones, small}, "ERROR:Image size is not same"},
        {"weight smaller", {a, b}, {ones, small}, "ERROR:Weight image size is not same"},
    };
    // Each malformed pair of lists must be refused with its own message. Mismatched list lengths,
    // empty lists, an empty first image, a smaller later image and a smaller weight are all
    // checked.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorText([&] { op.ImageListWeightedAverage(c.images, c.weights); }), c.error);
    }
}

TEST(LwMatrixOperatorMasks, SmoothEdgeAverageMergesOverlappingParts)
{
    // Two views of one scene, each measured (non-zero) on an overlapping
    // part: where either is measured the merge is the scene itself.
    LwMatrixOperator op;
    const LwFloatMatrix scene =
        MakeMatrix(30, 20, 0, 0, [](int c, int r) { return 1.0f + 0.1f * c + 0.05f * r; });
    const LwFloatMatrix left =
        MakeMatrix(30, 20, 0, 0, [&](int c, int r) { return c < 18 ? scene(c, r) : 0.0f; });
    const LwFloatMatrix right =
        MakeMatrix(30, 20, 0, 0, [&](int c, int r) { return c >= 10 ? scene(c, r) : 0.0f; });
    // Both views equal the scene wherever they are non-zero, so any weighted mix of them is the
    // scene. In columns 10 .. 17 both are measured and the merge blends them.
    const LwFloatMatrix merged = op.ImageListSmoothEdgeAverage({left, right}, 6);
    // The weights are recomputed the same way as the merge's edge weights, so that pixels where
    // both weights are 0 can be left out of the check.
    const LwFloatMatrix wl = op.MaskMatrixSmoothZeroEdge(left, 6, 0);
    const LwFloatMatrix wr = op.MaskMatrixSmoothZeroEdge(right, 6, 0);
    for (int k = 0; k < merged.ElementCount(); ++k)
        if (wl.Buffer()[k] + wr.Buffer()[k] > 0.0f) {
            EXPECT_NEAR(merged.Buffer()[k], scene.Buffer()[k], 1e-5) << k;
        }
    // An empty list gets the same message as in ImageListWeightedAverage.
    EXPECT_EQ(ErrorText([&] { op.ImageListSmoothEdgeAverage({}, 3); }), "ERROR: Size of ListImage is Zero");
}

}  // namespace LwMatrixOperatorMasksTestFile
}  // namespace
