/*
 * Checks the graph's data model and its pure helpers without showing a window. It covers items
 * created through SetWave, which are kept in a key-ordered map and coloured by creation order, and
 * the scene geometry derived from a view size and resolution. It also covers single-view
 * registration and the widening of image axis ranges to outer pixel edges. The tick helpers are
 * checked as the chain a redraw uses: SetTickSteps picks steps from a range, TickValues walks
 * them, TickLabel formats them, OpenEmptyRange widens zero-width ranges and ClipSegment cuts
 * segments to the frame. Thrown failures are compared as text through ErrorText.
 */
#include "fgraph/LwFGraph.h"
#include "fgraph/LwFGraphTicks.h"
#include "ErrorText.h"
#include "FGraphTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
namespace LwFGraphModelTestFile {

TEST(LwFGraphModel, ItemsGetTheDefaultColourOfTheirCreationNumber)
{
    FGraph graph;
    // Keys 5, 1 and 3 are created in that order, so the colours follow creation: the first is red,
    // the second blue, the third magenta, whatever the key values.
    graph.SetWave(5, {0, 1}, {0, 1});
    graph.SetWave(1, {0, 1}, {0, 1});
    graph.SetWave(3, {0, 1}, {0, 1});
    const auto& items = graph.Impl().ItemSet.Items;
    EXPECT_EQ(items.at(5).Style.Color, (LwFGraphColor{255, 0, 0}));
    EXPECT_EQ(items.at(1).Style.Color, (LwFGraphColor{0, 0, 255}));
    EXPECT_EQ(items.at(3).Style.Color, (LwFGraphColor{255, 0, 255}));
    // Ascending key order whatever the creation order.
    std::vector<float> keys;
    for (const auto& e : items)
        keys.push_back(e.first);
    EXPECT_EQ(keys, (std::vector<float>{1, 3, 5}));

    // Past the first numbers, colours come from a computed scheme; the 1056 case below traces its
    // per-channel arithmetic.
    EXPECT_EQ(DefaultItemColor(12), (LwFGraphColor{0, 255, 255}));
    EXPECT_EQ(DefaultItemColor(13), (LwFGraphColor{152, 100, 100}));
    // n = 32 + 1024: red (0) * 4 + 100, green (1) * 4 + 100, blue (1) * 4 + 100.
    EXPECT_EQ(DefaultItemColor(1056), (LwFGraphColor{100, 104, 104}));
}

TEST(LwFGraphModel, SetWaveReplacesPointsAndRefusesUnequalVectors)
{
    FGraph graph;
    graph.SetWave(0, {1, 2, 3}, {4, 5, 6});
    // A second SetWave on key 0 replaces the points but keeps the item and its first colour, so
    // the count stays one.
    graph.SetWave(0, {7, 8}, {9, 10});
    const auto& items = graph.Impl().ItemSet.Items;
    ASSERT_EQ(items.size(), 1u);
    const LwFGraphItem& item = items.at(0);
    EXPECT_EQ(item.Style.Color, (LwFGraphColor{255, 0, 0}));
    ASSERT_EQ(item.Data.ColSize, 2);
    ASSERT_EQ(item.Data.RowSize, 2);
    // Data is indexed (column, row), with x in column 0 and y in column 1, so (0, 1) is the second
    // point's x.
    EXPECT_EQ(item.Data(0, 1), 8.0f);
    EXPECT_EQ(item.Data(1, 1), 10.0f);

    // Mismatched sizes on an existing key throw and leave its previous two points in place.
    EXPECT_EQ(ErrorText([&] { graph.SetWave(0, {1}, {1, 2}); }), "ERROR: size of x and y is different");
    EXPECT_EQ(items.at(0).Data.RowSize, 2);
    // A new key stays, without points, and takes the next colour.
    EXPECT_EQ(ErrorText([&] { graph.SetWave(4, {1, 2}, {1}); }), "ERROR: size of x and y is different");
    ASSERT_EQ(items.count(4), 1u);
    EXPECT_EQ(items.at(4).Data.RowSize, 0);
    EXPECT_EQ(items.at(4).Style.Color, (LwFGraphColor{0, 0, 255}));
}

// std::map<float> orders by <, under which NaN is equivalent to any key: a
// NaN key must not reach the map, where it would overwrite curve 0.
TEST(LwFGraphModel, SetWaveRefusesKeysThatAreNotFinite)
{
    // Each non-finite key is tried on a fresh graph that already holds curve 0, so any overwrite
    // would show in that curve's points.
    const float keys[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
    for (float key : keys) {
        SCOPED_TRACE(key);
        FGraph graph;
        graph.SetWave(0, {1, 2}, {3, 4});
        const std::string message = ErrorText([&] { graph.SetWave(key, {7}, {9}); });
        // Only the fixed prefix is compared; the rest of the message follows the comma.
        EXPECT_EQ(message.substr(0, 45), "FGraph: an item key must be a finite number, ");
        const auto& items = graph.Impl().ItemSet.Items;
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items.at(0).Data.RowSize, 2);
        EXPECT_EQ(items.at(0).Data(1, 1), 4.0f);
    }
}

TEST(LwFGraphModel, SceneGeometryFollowsTheScreenResolution)
{
    // At 144 dpi the factor is 96 / 144 = 2 / 3, so 600 x 400 gives a 400 x 266 scene (266.67
    // truncated), a canvas two pixels smaller and a view scale of 1.5.
    const LwFGraphViewGeometry g = LwFGraphViewGeometry::Of(600, 400, 144);
    EXPECT_DOUBLE_EQ(g.Factor, 2.0 / 3.0);
    EXPECT_EQ(g.SceneWidth, 400);
    EXPECT_EQ(g.SceneHeight, 266);
    EXPECT_EQ(g.CanvasWidth, 398.0f);
    EXPECT_EQ(g.CanvasHeight, 264.0f);
    EXPECT_DOUBLE_EQ(g.ViewScale, 1.5);

    FGraph graph;
    QGraphicsView view;
    view.resize(600, 400);
    graph.Impl().SetView(&view, 144);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 1.5);
    EXPECT_DOUBLE_EQ(view.transform().m22(), 1.5);
    // The scene rectangle ends one pixel short of the scene size.
    EXPECT_EQ(view.sceneRect(), QRectF(0, 0, 399, 265));
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(graph.Impl().Canvas.Width, 398.0f);
}

TEST(LwFGraphModel, OneViewOnlyAndNoDrawingWithout)
{
    FGraph graph;
    // Without a view, Redraw throws nothing and adds no items.
    graph.SetWave(0, {0, 1}, {0, 1});
    EXPECT_NO_THROW(graph.Redraw());
    EXPECT_TRUE(graph.Impl().Scene()->items().isEmpty());

    QGraphicsView first, second;
    first.resize(300, 200);
    graph.SetView(&first);
    // Registering the same view again is accepted, while a second view throws and the first stays
    // registered.
    EXPECT_NO_THROW(graph.SetView(&first));
    EXPECT_EQ(ErrorText([&] { graph.SetView(&second); }), "Already registered.");
    EXPECT_EQ(graph.Impl().View(), &first);
    graph.Redraw();
    EXPECT_EQ(first.scene(), graph.Impl().Scene());
    EXPECT_FALSE(graph.Impl().Scene()->items().isEmpty());
}

TEST(LwFGraphModel, ImageAxisRangeSpansTheOuterPixelEdges)
{
    double a = 3, b = 102;
    // 3..102 over 100 pixels gives pixels 99 / 99 = 1 apart, so each end moves out by half a
    // pixel.
    FGraph::Correct2DNumeralByPixSize(a, b, 100);
    EXPECT_DOUBLE_EQ(a, 2.5);
    EXPECT_DOUBLE_EQ(b, 102.5);
    // With one pixel the range itself is the pixel width, so equal ends give zero width and throw.
    double c = 2, d = 2;
    EXPECT_EQ(ErrorText([&] { FGraph::Correct2DNumeralByPixSize(c, d, 1); }),
              "FGraph::Correct2DNumeralByPixSize()::ERROR: width is zero");
    double e = 0, f = 1;
    EXPECT_EQ(ErrorText([&] { FGraph::Correct2DNumeralByPixSize(e, f, 0); }),
              "FGraph::Correct2DNumeralByPixSize()::ERROR: SizeOfMatrix iz zero");
    // One pixel over a given range: that range is the pixel's width.
    double g = 0, h = 1;
    FGraph::Correct2DNumeralByPixSize(g, h, 1);
    EXPECT_DOUBLE_EQ(g, -0.5);
    EXPECT_DOUBLE_EQ(h, 1.5);
}

TEST(LwFGraphTicks, StepsFollowTheMantissaOfTheRange)
{
    struct Case
    {
        double min, max, minor, major;
    };
    // m is the range width brought to [1, 10), and the steps grow with it. A width of 11 gives m
    // 1.1 and steps 1 and 2, while a width of 95 gives m 9.5 and steps 5 and 20.
    const Case cases[] = {
        {-0.5, 10.5, 1, 2},  // m = 1.1
        {-0.25, 5.25, 0.2, 1},  // m = 5.5
        {0, 2, 0.1, 0.5},  // m = 2
        {0, 95, 5, 20},  // m = 9.5
        {10, 0, 1, 2},  // reversed: m = 1
        {3, 3, 0.1, 0.2},  // empty: [2.5, 3.5]
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        LwFGraphRange r;
        r.Min = c.min;
        r.Max = c.max;
        SetTickSteps(r);
        EXPECT_NEAR(r.MinorStep, c.minor, 1e-12);
        EXPECT_NEAR(r.MajorStep, c.major, 1e-12);
    }
}

TEST(LwFGraphTicks, TicksAccumulateFromTheFirstStepInsideTheRange)
{
    // From -0.6 to 0.4 by 0.2 the first tick is -0.4, and each later one adds 0.2, giving five
    // ticks up to 0.4.
    const std::vector<double> t = TickValues(-0.6, 0.4, 0.2);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_NEAR(t[0], -0.4, 1e-15);
    EXPECT_NE(t[2], 0.0);  // accumulated, a rounding error off zero
    EXPECT_LT(std::fabs(t[2]), 1e-16);
    std::vector<QString> labels;
    for (double v : t)
        labels.push_back(TickLabel(v, -0.6, 0.4));
    EXPECT_EQ(labels, (std::vector<QString>{"-0.4", "-0.2", "0", "0.2", "0.4"}));
    // Large values switch to exponent form with six significant digits.
    EXPECT_EQ(TickLabel(1234567, 0, 2e6), QString("1.23457e+06"));

    // A step lost against the position ends the walk; a bad step gives none.
    const std::vector<double> deep = TickValues(1e8, 1e8 + 1e-6, 1e-10);
    EXPECT_LE(deep.size(), static_cast<std::size_t>(kMaxTicks));
    // 1e9 in steps of 1e-9 would be 1e18 ticks; the count stays within kMaxTicks.
    EXPECT_LE(TickValues(0, 1e9, 1e-9).size(), static_cast<std::size_t>(kMaxTicks));
    EXPECT_TRUE(TickValues(0, 1, 0).empty());
    EXPECT_TRUE(TickValues(0, 1, std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST(LwFGraphTicks, EmptyRangesOpenAroundTheirValue)
{
    double a = 3, b = 3;
    // Equal ends open by half a unit on each side.
    OpenEmptyRange(a, b);
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 3.5);
    // At 1e30 a half unit is lost in rounding, yet the ends still come apart.
    double c = 1e30, d = 1e30;
    OpenEmptyRange(c, d);
    EXPECT_LT(c, d);
    // A NaN end gives a unit range centred on zero.
    double e = std::numeric_limits<double>::quiet_NaN(), f = 1;
    OpenEmptyRange(e, f);
    EXPECT_EQ(e, -0.5);
    EXPECT_EQ(f, 0.5);
}

TEST(LwFGraphTicks, SegmentsAreClippedToTheFrame)
{
    struct Case
    {
        const char* name;
        double ax, ay, bx, by;
        bool kept;
        double cax, cay, cbx, cby;
    };
    // The frame is x 0..10, y 0..5. For example, the line from (-10, 0) to (20, 3) has slope 0.1,
    // so it is cut at (0, 1) and (10, 2).
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, true, 1, 1, 2, 2},
        {"to far right", 5, 2.5, 100, 2.5, true, 5, 2.5, 10, 2.5},
        {"wholly left", -5, 1, -1, 4, false, 0, 0, 0, 0},
        {"through both sides", -10, 0, 20, 3, true, 0, 1, 10, 2},
        {"corner to corner outside", -1, 6, 11, -1, true, 5.0 / 7, 5, 65.0 / 7, 0},
        {"misses the corner", -2, 4, 2, 8, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double ax = c.ax, ay = c.ay, bx = c.bx, by = c.by;
        const bool kept = ClipSegment(ax, ay, bx, by, 0, 10, 0, 5);
        EXPECT_EQ(kept, c.kept);
        // Coordinates of refused segments are not checked.
        if (!kept || !c.kept)
            continue;
        // The clipped ends lie on the original line and inside the frame.
        EXPECT_NEAR(ax, c.cax, 1e-12);
        EXPECT_NEAR(ay, c.cay, 1e-12);
        EXPECT_NEAR(bx, c.cbx, 1e-12);
        EXPECT_NEAR(by, c.cby, 1e-12);
    }
}

}  // namespace LwFGraphModelTestFile
}  // namespace
