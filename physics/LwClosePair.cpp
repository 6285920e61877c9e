#include "physics/LwClosePair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

// Cells are this much larger than the distance, so that rounding in the
// division cannot put two close points two cells apart.
constexpr LDouble kCellMargin = 1.001;
// Cell indices are held within +-2^40 per axis; a point beyond lands in the
// outermost cell, which keeps every close pair in neighbouring cells.
constexpr LDouble kCellIndexLimit = 1099511627776.0;

using CellIndex = std::int64_t;

struct Cell
{
    CellIndex x, y, z;
    bool operator<(const Cell& o) const { return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z; }
    bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};

CellIndex CellOf(LDouble coordinate, LDouble cellSize)
{
    const LDouble c = std::floor(coordinate / cellSize);
    return static_cast<CellIndex>(std::max(-kCellIndexLimit, std::min(kCellIndexLimit, c)));
}

bool IsFinite(const LwPoint3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

LDouble SquaredDistance(const LwPoint3& a, const LwPoint3& b)
{
    const LDouble dx = b.x - a.x;
    const LDouble dy = b.y - a.y;
    const LDouble dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

bool FindFirstClosePair(const std::vector<LwPoint3>& points, LDouble limit, std::size_t& first,
                        std::size_t& second, const LwSquaredDistance& squaredDistance)
{
    const LDouble limitSquared = limit * limit;
    const auto measure = [&](std::size_t i, std::size_t j) {
        return squaredDistance ? squaredDistance(i, j) : SquaredDistance(points[i], points[j]);
    };
    // A cell may not be smaller than the distance; for a limit that is 0 or
    // not a number any cell size keeps coincident points together.
    const LDouble cellSize =
        std::fabs(limit) > 0 && std::isfinite(limit) ? std::fabs(limit) * kCellMargin : 1;

    // (cell, index) of every finite point, by cell and within a cell by index.
    std::vector<std::pair<Cell, std::size_t>> binned;
    binned.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const LwPoint3& p = points[i];
        if (IsFinite(p))
            binned.push_back({{CellOf(p.x, cellSize), CellOf(p.y, cellSize), CellOf(p.z, cellSize)}, i});
    }
    std::sort(binned.begin(), binned.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    });
    std::vector<Cell> cellOfPoint(points.size());
    for (const auto& entry : binned)
        cellOfPoint[entry.second] = entry.first;

    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!IsFinite(points[i]))
            continue;
        const Cell home = cellOfPoint[i];
        std::size_t best = points.size();
        // The three cells along z of each of the nine columns around i's
        // cell follow each other in the binned order: one search a column.
        for (CellIndex dx = -1; dx <= 1; ++dx)
            for (CellIndex dy = -1; dy <= 1; ++dy) {
                const Cell low{home.x + dx, home.y + dy, home.z - 1};
                auto at =
                    std::lower_bound(binned.begin(), binned.end(), low,
                                     [](const auto& entry, const Cell& cell) { return entry.first < cell; });
                for (; at != binned.end() && at->first.x == low.x && at->first.y == low.y &&
                       at->first.z <= home.z + 1;
                     ++at) {
                    const std::size_t j = at->second;
                    if (j > i && j < best && measure(i, j) <= limitSquared)
                        best = j;
                }
            }
        if (best < points.size()) {
            first = i;
            second = best;
            return true;
        }
    }
    return false;
}
