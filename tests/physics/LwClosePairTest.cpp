#include "physics/LwClosePair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
namespace LwClosePairTestFile {

// The loop over all pairs that the search must agree with: lowest i, then
// lowest j.
bool ReferencePair(const std::vector<LwPoint3>& p, LDouble limit, std::size_t& first, std::size_t& second)
{
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            const LDouble dx = p[j].x - p[i].x, dy = p[j].y - p[i].y, dz = p[j].z - p[i].z;
            if (dx * dx + dy * dy + dz * dz <= limit * limit) {
                first = i;
                second = j;
                return true;
            }
        }
    return false;
}

// Sites of an fcc crystal of lattice constant `a` (Angstrom) within `radius`
// of the origin, ordered by distance from it: no two closer than a / sqrt 2.
std::vector<LwPoint3> FccCluster(LDouble a, LDouble radius)
{
    std::vector<LwPoint3> points;
    const int cells = static_cast<int>(radius / a) + 1;
    const LDouble basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (int i = -cells; i <= cells; ++i)
        for (int j = -cells; j <= cells; ++j)
            for (int k = -cells; k <= cells; ++k)
                for (const auto& b : basis) {
                    const LwPoint3 p{(i + b[0]) * a, (j + b[1]) * a, (k + b[2]) * a};
                    if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) <= radius)
                        points.push_back(p);
                }
    std::sort(points.begin(), points.end(), [](const LwPoint3& u, const LwPoint3& v) {
        return u.x * u.x + u.y * u.y + u.z * u.z < v.x * v.x + v.y * v.y + v.z * v.z;
    });
    return points;
}

// Counts the pairs measured, from outside the search.
struct CountingDistance
{
    const std::vector<LwPoint3>* points;
    std::size_t* calls;
    LDouble operator()(std::size_t i, std::size_t j) const
    {
        ++*calls;
        const LwPoint3 &a = (*points)[i], &b = (*points)[j];
        const LDouble dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        return dx * dx + dy * dy + dz * dz;
    }
};

TEST(FindFirstClosePair, FindsThePairTheLoopOverAllPairsFindsFirst)
{
    // Random clusters, ordered by distance from the origin as a structure
    // is, with close pairs planted: a copy of an atom moved by less than,
    // just about or more than 0.5 Angstrom, several atoms on one site.
    std::mt19937 random(72);
    std::uniform_real_distribution<double> coordinate(-12, 12);
    std::uniform_real_distribution<double> unit(-1, 1);
    int withPair = 0, without = 0;
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 50 + trial * 3;
        std::vector<LwPoint3> points;
        // Sparse: atoms drawn until n, each kept only 0.6 Angstrom from all.
        while (static_cast<int>(points.size()) < n) {
            const LwPoint3 p{coordinate(random), coordinate(random), coordinate(random)};
            bool apart = true;
            for (const LwPoint3& q : points)
                apart =
                    apart &&
                    (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z) > 0.36;
            if (apart)
                points.push_back(p);
        }
        const int planted = trial % 5;
        for (int k = 0; k < planted; ++k) {
            const LwPoint3 q = points[random() % points.size()];
            const double step = (trial % 3 == 0) ? 0 : (trial % 3 == 1) ? 0.49 : 0.5;
            LwPoint3 near{q.x + step * unit(random), q.y, q.z};
            if (trial % 7 == 0)
                near = {q.x, q.y, q.z + step};
            points.push_back(near);
        }
        std::sort(points.begin(), points.end(), [](const LwPoint3& u, const LwPoint3& v) {
            return u.x * u.x + u.y * u.y + u.z * u.z < v.x * v.x + v.y * v.y + v.z * v.z;
        });
        std::size_t i = 0, j = 0, ri = 0, rj = 0;
        const bool found = FindFirstClosePair(points, 0.5, i, j);
        const bool expected = ReferencePair(points, 0.5, ri, rj);
        ASSERT_EQ(found, expected);
        if (expected) {
            ++withPair;
            EXPECT_EQ(i, ri);
            EXPECT_EQ(j, rj);
        } else {
            ++without;
        }
    }
    // Both outcomes were tried.
    EXPECT_GT(withPair, 100);
    EXPECT_GT(without, 50);
}

TEST(FindFirstClosePair, OrderOfTheListDecidesNotTheDistance)
{
    // Three pairs close in the list order 0..5; the first in the loop's
    // order is (0, 5), not the closest (1, 2) nor the first found by a
    // sweep of neighbours (3, 4).
    const std::vector<LwPoint3> points = {{0, 0, 0}, {5, 0, 0},   {5, 0, 0.1},
                                          {9, 0, 0}, {9, 0, 0.3}, {0, 0.4, 0}};
    std::size_t i = 0, j = 0;
    ASSERT_TRUE(FindFirstClosePair(points, 0.5, i, j));
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(j, 5u);
    // A point that is not finite is close to none, the same points far out
    // are close to each other.
    const LDouble inf = std::numeric_limits<LDouble>::infinity();
    const LDouble nan = std::numeric_limits<LDouble>::quiet_NaN();
    const std::vector<LwPoint3> odd = {{inf, 0, 0}, {inf, 0, 0},   {nan, 0, 0},
                                       {nan, 0, 0}, {1e300, 1, 0}, {1e300, 1, 0.2}};
    ASSERT_TRUE(FindFirstClosePair(odd, 0.5, i, j));
    EXPECT_EQ(i, 4u);
    EXPECT_EQ(j, 5u);
    EXPECT_FALSE(FindFirstClosePair({{0, 0, 0}, {0, 0, 0.51}}, 0.5, i, j));
    EXPECT_TRUE(FindFirstClosePair({{0, 0, 0}, {0, 0, 0.5}}, 0.5, i, j));
}

TEST(FindFirstClosePair, MeasuresAFewPairsPerAtom)
{
    // Copper clusters of 15,000 and 59,000 atoms: the pairs measured,
    // counted by the caller's own distance, grow with n (the loop over all
    // pairs measures n^2 / 2: 0.1 and 1.7 billion).
    struct Case
    {
        LDouble radius;
        bool plantPairAtTheEnd;
    } cases[] = {{35, false}, {35, true}, {55, false}};
    for (const Case& c : cases) {
        std::vector<LwPoint3> points = FccCluster(3.615, c.radius);
        if (c.plantPairAtTheEnd)
            points.push_back({points.back().x, points.back().y, points.back().z + 0.3});
        const std::size_t n = points.size();
        SCOPED_TRACE(std::to_string(n) + " atoms");
        std::size_t calls = 0;
        std::size_t i = 0, j = 0;
        const bool found = FindFirstClosePair(points, 0.5, i, j, CountingDistance{&points, &calls});
        EXPECT_EQ(found, c.plantPairAtTheEnd);
        if (found) {
            EXPECT_EQ(i, n - 2);
            EXPECT_EQ(j, n - 1);
        }
        EXPECT_GT(n, 4000u);
        EXPECT_LE(calls, n);
    }
    // Every atom on one site: found at once.
    const std::vector<LwPoint3> stacked(100000, LwPoint3{1, 2, 3});
    std::size_t calls = 0, i = 0, j = 0;
    ASSERT_TRUE(FindFirstClosePair(stacked, 0.5, i, j, CountingDistance{&stacked, &calls}));
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(j, 1u);
    EXPECT_LE(calls, 1u);
}

}  // namespace LwClosePairTestFile
}  // namespace
