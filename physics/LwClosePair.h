#pragma once
// The first pair of points closer than a distance, found without measuring
// every pair: points are binned into cubic cells a little larger than the
// distance, and each point is measured only against the points of its own
// and the 26 neighbouring cells. Binning sorts the n points once, each look-up
// is a binary search: n log n, where the loop over all pairs takes n^2 / 2.

#include "core/LwTypes.h"

#include <cstddef>
#include <functional>
#include <vector>

struct LwPoint3
{
    LDouble x, y, z;
};

// The squared distance of points i and j as the caller measures it.
using LwSquaredDistance = std::function<LDouble(std::size_t i, std::size_t j)>;

// The pair that the loop over all pairs (i from 0, j from i + 1, in the
// order of `points`) meets first with squaredDistance(i, j) <= limit^2:
// lowest i, then lowest j. True and the pair in `first` and `second` when
// there is one. A point with a coordinate that is not finite is close to
// none. `squaredDistance` is asked only for pairs in neighbouring cells;
// without it the distance is measured from `points`.
bool FindFirstClosePair(const std::vector<LwPoint3>& points, LDouble limit, std::size_t& first,
                        std::size_t& second, const LwSquaredDistance& squaredDistance = nullptr);

// The squared distance of two points, (dx^2 + dy^2) + dz^2 with d = b - a.
LDouble SquaredDistance(const LwPoint3& a, const LwPoint3& b);
