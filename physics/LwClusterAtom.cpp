#include "physics/LwClusterAtom.h"

#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "physics/LwAtomName.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const LDouble kMetrePerAngstrom = static_cast<LDouble>(LwConst::AngstromLong_m);
const LDouble kAngstromPerMetre = static_cast<LDouble>(LwConst::AngstromPerMetre);
const LDouble kSquareMetrePerSquareAngstrom = static_cast<LDouble>(LwConst::SquareAngstromLong_m2);
const LDouble kSquareAngstromPerSquareMetre = static_cast<LDouble>(LwConst::SquareAngstromPerSquareMetre);

struct Xyz
{
    LDouble x, y, z;
};

Xyz PositionOf(const LwLDoubleMatrix& v)
{
    const int b = v.VectorBegin();
    return {v[b], v[b + 1], v[b + 2]};
}

// The ascending selection sort shared by the three orderings (see header).
void SelectionSortByKeys(LwStructure& structure, const std::vector<double>& keys)
{
    const std::vector<std::size_t> order = SelectionSortOrder(keys);
    LwStructure sorted;
    sorted.reserve(structure.size());
    for (std::size_t index : order)
        sorted.push_back(std::move(structure[index]));
    structure.swap(sorted);
}

}  // namespace

std::vector<std::size_t> SelectionSortOrder(const std::vector<double>& keys, std::size_t* comparisons)
{
    // The selection, place by place, of the first strictly smallest key among
    // the places not yet filled, found by a tournament over those places
    // instead of a scan of them: each inner node holds the winner of its two
    // halves, the left one unless the right one's key is strictly smaller, so
    // the root holds the first of the smallest keys, as the scan finds it. A
    // NaN key never wins (no key is smaller than it, and it is smaller than
    // none), and a place once filled leaves the tournament. A swap changes
    // two places, each replayed along its path: about 2 log2 n comparisons a
    // place.
    const std::size_t n = keys.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::size_t counted = 0;
    if (n > 1) {
        const std::size_t none = n;
        std::size_t leaves = 1;
        while (leaves < n)
            leaves *= 2;
        std::vector<std::size_t> winner(2 * leaves, none);
        const auto play = [&](std::size_t left, std::size_t right) {
            if (left == none)
                return right;
            if (right == none)
                return left;
            ++counted;
            return keys[order[right]] < keys[order[left]] ? right : left;
        };
        const auto replay = [&](std::size_t place, bool inPlay) {
            std::size_t node = leaves + place;
            winner[node] = inPlay && !std::isnan(keys[order[place]]) ? place : none;
            for (node /= 2; node >= 1; node /= 2)
                winner[node] = play(winner[2 * node], winner[2 * node + 1]);
        };
        for (std::size_t place = 0; place < n; ++place)
            winner[leaves + place] = std::isnan(keys[place]) ? none : place;
        for (std::size_t node = leaves - 1; node >= 1; --node)
            winner[node] = play(winner[2 * node], winner[2 * node + 1]);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Place i is the first in play; when its own key is NaN the scan
            // would find nothing smaller and leave it.
            const std::size_t m = std::isnan(keys[order[i]]) ? i : winner[1];
            if (m != i) {
                std::swap(order[i], order[m]);
                replay(m, true);
            }
            replay(i, false);
        }
    }
    if (comparisons != nullptr)
        *comparisons = counted;
    return order;
}

LwClusterAtom::LwClusterAtom() : Position_(3)
{
    Position_.SetZero();
}

LwLDoubleMatrix LwClusterAtom::GetPositionAngstrom() const
{
    return Position_ * kAngstromPerMetre;
}

void LwClusterAtom::SetPositionAngstrom(LwLDoubleMatrix positionAngstrom)
{
    Position_ = positionAngstrom * kMetrePerAngstrom;
}

LwLDoubleMatrix LwClusterAtom::GetUAngstrom2() const
{
    return U_ * kSquareAngstromPerSquareMetre;
}

void LwClusterAtom::SetUAngstrom2(const LwLDoubleMatrix& uAngstrom2)
{
    U_ = uAngstrom2 * kSquareMetrePerSquareAngstrom;
}

void SortAtomsByDistance(LwStructure& structure)
{
    std::vector<double> keys(structure.size());
    for (std::size_t i = 0; i < structure.size(); ++i) {
        const Xyz p = PositionOf(structure[i].Position_);
        keys[i] = static_cast<double>((p.y * p.y + p.x * p.x) + p.z * p.z);
    }
    SelectionSortByKeys(structure, keys);
}

void SortAtomsByDepth(LwStructure& structure)
{
    const std::size_t n = structure.size();
    if (n == 0)
        return;
    std::vector<LDouble> depth(n), lateral(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Xyz p = PositionOf(structure[i].Position_);
        depth[i] = -p.z;
        lateral[i] = std::sqrt(p.y * p.y + p.x * p.x);
    }
    LDouble maxDepth = *std::max_element(depth.begin(), depth.end());
    const LDouble maxLateral = *std::max_element(lateral.begin(), lateral.end());
    if (!(maxDepth > 0)) {
        // Nothing below the origin plane: scale by the largest magnitude so
        // the depth order is kept and the keys stay finite.
        maxDepth = 0;
        for (LDouble d : depth)
            maxDepth = std::max(maxDepth, std::fabs(d));
    }

    std::vector<double> keys(n);
    keys[0] = static_cast<double>(lateral[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const LDouble depthTerm = maxDepth > 0 ? depth[i] / maxDepth * 1e6 : 0;
        const LDouble lateralTerm = maxLateral > 0 ? lateral[i] / maxLateral : 0;
        keys[i] = static_cast<double>(depthTerm - lateralTerm);
    }
    SelectionSortByKeys(structure, keys);
}

void SortAtomsAlongWaveVector(LwStructure& structure, LwLDoubleMatrix direction)
{
    const Xyz k = PositionOf(direction);
    const LDouble length = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
    if (length == 0)
        throw LwError("ERROR: WAVE VECTOR IS ZERO");
    const LDouble inverse = 1.0 / length;
    const Xyz u = {k.x * inverse, k.y * inverse, k.z * inverse};

    // Closer than 0.1 Angstrom to the origin: the emitter, ordered first.
    const LDouble emitterRadiusSquared = static_cast<LDouble>(1e-22L);
    std::vector<double> keys(structure.size());
    for (std::size_t i = 0; i < structure.size(); ++i) {
        const Xyz p = PositionOf(structure[i].Position_);
        if (p.x * p.x + p.y * p.y + p.z * p.z < emitterRadiusSquared)
            keys[i] = -10000.0;
        else
            keys[i] = static_cast<double>((p.x * u.x + p.y * u.y) + p.z * u.z);
    }
    SelectionSortByKeys(structure, keys);
}

void CheckStructure(LwStructure& structure)
{
    if (structure.empty())
        throw LwError("Structure has no atom");
    SortAtomsByDistance(structure);
    CheckEmitterAtOrigin(structure);
    CheckAtomDistances(structure);
}

void CheckEmitterAtOrigin(const LwStructure& structure)
{
    if (structure.empty())
        throw LwError("Structure has no atom");
    const Xyz p0 = PositionOf(structure[0].GetPositionAngstrom());
    if (std::sqrt(p0.x * p0.x + p0.y * p0.y + p0.z * p0.z) >= 0.01)
        throw LwError("Emitter shoud be located at origin (0,0,0)");
}

std::vector<LwPoint3> PositionsAngstrom(const LwStructure& structure)
{
    std::vector<LwPoint3> positions;
    positions.reserve(structure.size());
    for (const LwClusterAtom& atom : structure) {
        const Xyz p = PositionOf(atom.GetPositionAngstrom());
        positions.push_back({p.x, p.y, p.z});
    }
    return positions;
}

void CheckAtomDistances(const LwStructure& structure, const LwSquaredDistance& squaredDistance)
{
    // Atoms 0.5 Angstrom apart or closer overlap.
    std::size_t i = 0, j = 0;
    if (FindFirstClosePair(PositionsAngstrom(structure), 0.5, i, j, squaredDistance))
        throw LwError("Atomic distance should be larger thatn 0.5A " + LongToString(static_cast<LwLong>(i)) +
                      ".vs." + LongToString(static_cast<LwLong>(j)));
}

void CheckCluster(LwCluster& cluster)
{
    for (std::size_t k = 0; k < cluster.size(); ++k) {
        try {
            CheckStructure(cluster[k]);
        } catch (LwError& e) {
            e.AddFunction("CLUSER:" + LongToString(static_cast<LwLong>(k)));
            throw;
        }
    }
}

void CheckClusterElements(const LwCluster& cluster)
{
    for (std::size_t s = 0; s < cluster.size(); ++s)
        for (std::size_t a = 0; a < cluster[s].size(); ++a) {
            const std::string& symbol = cluster[s][a].Atom_;
            try {
                LwAtomName element;
                element.SetAtomName(symbol);
            } catch (const LwError& e) {
                throw LwError(e.Message() + ": \"" + symbol + "\" (structure " +
                              IntToString(static_cast<int>(s) + 1) + ", atom " +
                              IntToString(static_cast<int>(a) + 1) + ")");
            }
        }
}

LwError EmptyClusterError(const std::string& fileName)
{
    return LwError("Cluster is empity: " + QuotedName(fileName));
}
