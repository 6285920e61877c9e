/*
 * Tests the cluster atom type and the free functions that order and check structures of atoms.
 * Helpers build copper atoms from Angstrom coordinates and read back their names or their stored
 * positions in metres. A reference selection sort gives the expected order. The distance, depth
 * and wave-vector orderings are compared against it on random small-grid structures, where ties
 * are common. The structure, cluster and element checks are tested by the exact message each
 * throws, caught through ErrorText. Each random test seeds its own mt19937, so every run sees the
 * same structures.
 */
#include "core/LwError.h"
#include "physics/LwClusterAtom.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>

namespace {
namespace LwClusterAtomTestFile {

// Writes from VectorBegin() onward, so the three values fill the vector's first three slots
// whatever index it starts at.
LwLDoubleMatrix Vector3(LDouble x, LDouble y, LDouble z)
{
    LwLDoubleMatrix v(3);
    const int b = v.VectorBegin();
    v[b] = x;
    v[b + 1] = y;
    v[b + 2] = z;
    return v;
}

// Every atom is copper, so the element check passes unless a test overwrites Atom_. The position
// is given in Angstrom and stored in metres; 1.5 becomes 1.5e-10.
LwClusterAtom AtomAt(const std::string& name, LDouble x, LDouble y, LDouble z)
{
    LwClusterAtom atom;
    atom.Name_ = name;
    atom.Atom_ = "Cu";
    atom.SetPositionAngstrom(Vector3(x, y, z));
    return atom;
}

// Names in the structure's current order; the tests compare these vectors to see how an ordering
// moved the atoms.
std::vector<std::string> NamesOf(const LwStructure& structure)
{
    std::vector<std::string> names;
    for (const LwClusterAtom& atom : structure)
        names.push_back(atom.Name_);
    return names;
}

struct Xyz
{
    LDouble x, y, z;
};

// Reads the stored metres directly from indices 0 to 2, which the new-atom test shows to be the
// vector's range. The references therefore start from the same values the orderings see.
Xyz MetresOf(const LwClusterAtom& atom)
{
    return {atom.Position_[0], atom.Position_[1], atom.Position_[2]};
}

// Reference for the orderings: the place-by-place selection of the first
// smallest key (std::min_element returns the first of equal minima), done on
// a permutation of names.
std::vector<std::string> SelectionOrder(std::vector<std::string> names, std::vector<double> keys)
{
    // Stops one short of the end because the last place holds whatever key is left; empty and
    // one-key lists skip the loop. Example: keys {1,1,0} with names a,b,c swap places 0 and 2,
    // giving c,b,a; at place 1 the first of the two equal 1s is already there.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        // std::min_element replaces its candidate only on a strict <, so a NaN at place i is never
        // replaced and a later NaN is never chosen; -0.0 and 0.0 compare equal, so the first one
        // stays.
        const std::size_t m = std::min_element(keys.begin() + i, keys.end()) - keys.begin();
        std::swap(keys[i], keys[m]);
        std::swap(names[i], names[m]);
    }
    return names;
}

// Atoms on a small integer grid (Angstrom), so that many share a distance, a
// depth or a projection; names are the original indices. The references
// below compute the keys as the orderings define them, from the positions in
// metres, so that keys that tie (or just fail to tie by a rounding) tie the
// same way in both.
LwStructure GridStructure(std::mt19937& rng, int n)
{
    // With 5 values per axis there are only 125 sites, so up to 17 atoms often share a distance or
    // even a site.
    std::uniform_int_distribution<int> coordinate(-2, 2);
    LwStructure structure;
    for (int i = 0; i < n; ++i)
        structure.push_back(AtomAt(std::to_string(i), coordinate(rng), coordinate(rng), coordinate(rng)));
    return structure;
}

// A new atom is a 3-vector of zeros indexed from 0, with empty name and element, zero valency and
// an empty U.
TEST(LwClusterAtom, NewAtomIsAtTheOriginWithoutU)
{
    const LwClusterAtom atom;
    EXPECT_EQ(atom.Position_.VectorSize(), 3);
    EXPECT_EQ(atom.Position_.VectorBegin(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(atom.Position_[i], 0);
    EXPECT_TRUE(atom.Name_.empty());
    EXPECT_TRUE(atom.Atom_.empty());
    EXPECT_EQ(atom.Valency_, 0.0);
    EXPECT_TRUE(atom.U_.IsEmpty());
}

TEST(LwClusterAtom, AngstromAccessorsConvertUnits)
{
    LwClusterAtom atom;
    atom.SetPositionAngstrom(Vector3(1.5, -2.0, 2.55));
    // 1e-25 m is 1e-15 Angstrom, so this checks the factor 1e-10 up to the rounding of long double
    // to double.
    EXPECT_NEAR(static_cast<double>(atom.Position_[2]), 2.55e-10, 1e-25);
    EXPECT_NEAR(static_cast<double>(atom.Position_[0]), 1.5e-10, 1e-25);
    const LwLDoubleMatrix back = atom.GetPositionAngstrom();
    EXPECT_NEAR(static_cast<double>(back[1]), -2.0, 1e-14);

    // A 1x1 U is a single isotropic value; square Angstrom to square metre multiplies by 1e-20, so
    // 0.01 becomes 1e-22.
    LwLDoubleMatrix iso(1, 1);
    iso(0, 0) = 0.01;
    atom.SetUAngstrom2(iso);
    ASSERT_EQ(atom.U_.ColSize, 1);
    ASSERT_EQ(atom.U_.RowSize, 1);
    EXPECT_NEAR(static_cast<double>(atom.U_(0, 0)), 1e-22, 1e-36);
    EXPECT_NEAR(static_cast<double>(atom.GetUAngstrom2()(0, 0)), 0.01, 1e-16);

    // An empty U stays empty through both setter and getter; it is not turned into a zero matrix.
    atom.SetUAngstrom2(LwLDoubleMatrix());
    EXPECT_TRUE(atom.U_.IsEmpty());
    EXPECT_TRUE(atom.GetUAngstrom2().IsEmpty());
}

TEST(SortAtoms, ByDistanceNearestFirst)
{
    // Squared distances 4, 1 and 0 square Angstrom, given in reverse so that every atom must move.
    LwStructure structure = {AtomAt("z2", 0, 0, 2), AtomAt("z1", 0, 0, 1), AtomAt("origin", 0, 0, 0)};
    SortAtomsByDistance(structure);
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"origin", "z1", "z2"}));
}

TEST(SortAtoms, EqualKeysAreNotKeptInOrder)
{
    // Keys 1, 1, 0: the atom of key 0 is swapped with the first one, so the
    // two atoms of key 1 end exchanged.
    LwStructure structure = {AtomAt("a", 1, 0, 0), AtomAt("b", 0, 1, 0), AtomAt("c", 0, 0, 0)};
    SortAtomsByDistance(structure);
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"c", "b", "a"}));
}

// The order of the keys alone, against the reference selection: ties in
// every arrangement, a signed zero, NaN keys (never the smallest, and one in
// place stays there) and long tie-heavy lists.
TEST(SortAtoms, SelectionSortOrderMatchesTheReference)
{
    // std::nan("") yields a quiet NaN, which compares false with every key.
    const double nan = std::nan("");
    std::vector<std::vector<double>> cases = {
        {},
        {1},
        {1, 1, 0},
        {3, 1, 2, 1, 0, 1, 3},
        {0.0, -0.0, 1, -0.0, 0.0},
        {2, nan, 1, nan, 0},
        {nan, 2, 1},
        {5, 5, 5, 5, 5},
        {4, 3, 2, 1, 0},
    };
    std::mt19937 rng(31);
    // Keys run from 0 to n/50, so each value repeats about 50 times; for n = 1000 there are 21
    // values.
    for (int n : {1000, 3000}) {
        std::uniform_int_distribution<int> key(0, n / 50);
        std::vector<double> keys;
        for (int i = 0; i < n; ++i)
            keys.push_back(key(rng));
        cases.push_back(keys);
    }
    for (const std::vector<double>& keys : cases) {
        SCOPED_TRACE(keys.size());
        std::vector<std::string> indices;
        for (std::size_t i = 0; i < keys.size(); ++i)
            indices.push_back(std::to_string(i));
        std::vector<std::string> order;
        // SelectionSortOrder gives, for each place, the index of the key that goes there; the
        // indices become strings so they can be matched with the reference run on index names.
        for (std::size_t index : SelectionSortOrder(keys))
            order.push_back(std::to_string(index));
        EXPECT_EQ(order, SelectionOrder(indices, keys));
    }
}

// A cluster of tens of thousands of atoms is ordered on every read of its
// document: the order takes about n log2 n comparisons of keys, not the
// n^2 / 2 of the scan of every remaining atom for every place.
TEST(SortAtoms, SelectionSortOrderTakesAboutNLogNComparisons)
{
    // n = 2^14, so log2 n = 14. The bound 2 * n * 14 + n = 475136 is far below n^2 / 2, which is
    // about 1.3e8.
    const std::size_t n = 1u << 14;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> key(0, 1000);
    std::vector<double> keys(n);
    for (double& k : keys)
        k = key(rng);
    std::size_t comparisons = 0;
    // The optional second argument receives the number of key comparisons made.
    const std::vector<std::size_t> order = SelectionSortOrder(keys, &comparisons);
    ASSERT_EQ(order.size(), n);
    // With 1001 possible keys and 16384 entries, ties abound; only non-decreasing order is checked
    // here, not which tied entry comes first.
    for (std::size_t k = 1; k < n; ++k)
        ASSERT_LE(keys[order[k - 1]], keys[order[k]]) << k;
    EXPECT_LE(comparisons, 2 * n * 14 + n);
}

TEST(SortAtoms, ByDistanceMatchesTheReferenceSelection)
{
    std::mt19937 rng(20261210);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        // Sizes cycle through 1 to 17, so single atoms and small tie-rich structures are both
        // covered.
        LwStructure structure = GridStructure(rng, 1 + trial % 17);
        std::vector<double> keys;
        for (const LwClusterAtom& atom : structure) {
            const Xyz p = MetresOf(atom);
            // The key is the squared distance in metres, grouped as (y²+x²)+z², so that near-ties
            // round the same way as in the ordering.
            keys.push_back(static_cast<double>((p.y * p.y + p.x * p.x) + p.z * p.z));
        }
        const std::vector<std::string> expected = SelectionOrder(NamesOf(structure), keys);
        SortAtomsByDistance(structure);
        EXPECT_EQ(NamesOf(structure), expected);
    }
}

TEST(SortAtoms, ByDepthMatchesTheReferenceSelection)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        LwStructure structure = GridStructure(rng, 2 + trial % 15);
        // Make sure one atom lies below the origin plane and off the z axis.
        structure.push_back(AtomAt("deep", 1, 0, -3));
        std::vector<LDouble> depth, lateral;
        for (const LwClusterAtom& atom : structure) {
            const Xyz p = MetresOf(atom);
            depth.push_back(-p.z);
            lateral.push_back(std::sqrt(p.y * p.y + p.x * p.x));
        }
        const LDouble d = *std::max_element(depth.begin(), depth.end());
        const LDouble l = *std::max_element(lateral.begin(), lateral.end());
        std::vector<double> keys(depth.size());
        // Place 0 is keyed by its lateral distance alone. That value is at most a few 1e-10 m, so
        // it falls after atoms at or above the origin plane, whose keys are at most 0, and before
        // atoms below it.
        keys[0] = static_cast<double>(lateral[0]);
        for (std::size_t i = 1; i < keys.size(); ++i)
            keys[i] = static_cast<double>(depth[i] / d * 1e6 - lateral[i] / l);
        const std::vector<std::string> expected = SelectionOrder(NamesOf(structure), keys);
        SortAtomsByDepth(structure);
        EXPECT_EQ(NamesOf(structure), expected);
    }
}

TEST(SortAtoms, ByDepthShallowFirstAndFartherFirstAtEqualDepth)
{
    // Here d = 4 and l = 3 Angstrom. The keys are: above -250000.67, emitter 0 (place 0, on the
    // axis), far 500000 - 1, near 500000 - 0.33, deep 1e6. That gives the expected order.
    LwStructure structure = {AtomAt("emitter", 0, 0, 0), AtomAt("deep", 0, 0, -4), AtomAt("near", 1, 0, -2),
                             AtomAt("far", 3, 0, -2), AtomAt("above", 0, 2, 1)};
    SortAtomsByDepth(structure);
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"above", "emitter", "far", "near", "deep"}));
}

TEST(SortAtoms, ByDepthWithoutDeepAtomsOrOffAxisAtomsStaysFinite)
{
    {
        SCOPED_TRACE("nothing below the origin plane: still shallowest first");
        // No atom lies below the origin, so the largest depth is zero; the atoms still come out
        // from highest z down to the emitter.
        LwStructure structure = {AtomAt("emitter", 0, 0, 0), AtomAt("z1", 1, 0, 1), AtomAt("z3", 0, 1, 3),
                                 AtomAt("z2", 0, 0, 2)};
        SortAtomsByDepth(structure);
        EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"z3", "z2", "z1", "emitter"}));
    }
    {
        SCOPED_TRACE("every atom on the z axis: by depth");
        // Every lateral distance is zero, so only depth decides the order.
        LwStructure structure = {AtomAt("emitter", 0, 0, 0), AtomAt("m2", 0, 0, -2), AtomAt("p1", 0, 0, 1),
                                 AtomAt("m1", 0, 0, -1)};
        SortAtomsByDepth(structure);
        EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"p1", "emitter", "m1", "m2"}));
    }
    {
        SCOPED_TRACE("a single atom and an empty structure");
        // One atom and no atoms must both come back unchanged, without any division by a zero
        // scale.
        LwStructure one = {AtomAt("only", 0, 0, 0)};
        SortAtomsByDepth(one);
        EXPECT_EQ(NamesOf(one), std::vector<std::string>{"only"});
        LwStructure none;
        SortAtomsByDepth(none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(SortAtoms, AlongWaveVectorMatchesTheReferenceSelection)
{
    std::mt19937 rng(99);
    // Components of -3 to 3, redrawn until not all three are zero, since a zero wave vector is
    // refused.
    std::uniform_int_distribution<int> component(-3, 3);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        LwStructure structure = GridStructure(rng, 1 + trial % 16);
        int kx, ky, kz;
        do {
            kx = component(rng);
            ky = component(rng);
            kz = component(rng);
        } while (kx == 0 && ky == 0 && kz == 0);
        const LDouble length = std::sqrt(LDouble(kx * kx + ky * ky + kz * kz));
        const LDouble inverse = 1.0 / length;
        const Xyz u = {kx * inverse, ky * inverse, kz * inverse};
        std::vector<double> keys;
        for (const LwClusterAtom& atom : structure) {
            const Xyz p = MetresOf(atom);
            // A squared distance of 1e-22 m² is a radius of 1e-11 m, that is 0.1 Angstrom. Inside
            // it the atom counts as the emitter and gets key -10000, below any projection in
            // metres.
            const bool atOrigin = p.x * p.x + p.y * p.y + p.z * p.z < static_cast<LDouble>(1e-22L);
            // Projection in metres on the unit direction, grouped as (x+y)+z.
            keys.push_back(atOrigin ? -10000.0 : static_cast<double>((p.x * u.x + p.y * u.y) + p.z * u.z));
        }
        const std::vector<std::string> expected = SelectionOrder(NamesOf(structure), keys);
        SortAtomsAlongWaveVector(structure, Vector3(kx, ky, kz));
        EXPECT_EQ(NamesOf(structure), expected);
    }
}

TEST(SortAtoms, AlongWaveVectorPutsTheEmitterFirst)
{
    // 0.05 Angstrom squared is 2.5e-23 m², under the limit, so "emitter" counts as at the origin.
    // On the z direction the others project to -2 (back), 0 (side) and 2 (front).
    LwStructure structure = {AtomAt("back", 0, 0, -2), AtomAt("front", 0, 0, 2),
                             AtomAt("emitter", 0, 0, 0.05), AtomAt("side", 3, 0, 0)};
    // The emitter (within 0.1 A of the origin) comes first although the atom
    // behind it has a smaller projection; the length of the direction does
    // not matter.
    SortAtomsAlongWaveVector(structure, Vector3(0, 0, 5));
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"emitter", "back", "side", "front"}));
}

TEST(SortAtoms, ZeroWaveVectorIsRefused)
{
    LwStructure structure = {AtomAt("a", 1, 0, 0), AtomAt("b", 0, 0, 0)};
    EXPECT_EQ(ErrorText([&] { SortAtomsAlongWaveVector(structure, Vector3(0, 0, 0)); }),
              "ERROR: WAVE VECTOR IS ZERO");
    // A refused wave vector leaves the atoms in their given order.
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"a", "b"}));
}

TEST(CheckStructure, AcceptsAValidStructureAndOrdersIt)
{
    // 0.005 Angstrom off the origin still counts as at the origin. "far" lies about 0.50012
    // Angstrom from it, just over the 0.5 limit. The check also orders the atoms by distance.
    LwStructure structure = {AtomAt("far", 0, 0, 0.5001), AtomAt("emitter", 0.005, 0, 0),
                             AtomAt("x", 2, 0, 0)};
    EXPECT_NO_THROW(CheckStructure(structure));
    EXPECT_EQ(NamesOf(structure), (std::vector<std::string>{"emitter", "far", "x"}));
}

TEST(CheckStructure, Failures)
{
    // The emitter limit lies between 0.005 and 0.01 Angstrom, and a distance of exactly 0.5 is
    // refused. Atom numbers in the messages count from 0 in the order by distance; for c, b, a
    // that order is a, b, then c at about 2.06 Angstrom, so the close pair is 1 and 2.
    const struct
    {
        const char* reason;
        LwStructure structure;
        const char* message;
    } cases[] = {
        {"no atom", {}, "Structure has no atom"},
        {"emitter 0.3 A off the origin",
         {AtomAt("a", 0, 0, 0.3), AtomAt("b", 2, 0, 0)},
         "Emitter shoud be located at origin (0,0,0)"},
        {"emitter 0.01 A off", {AtomAt("a", 0.01, 0, 0)}, "Emitter shoud be located at origin (0,0,0)"},
        {"exactly 0.5 A from the emitter",
         {AtomAt("a", 0, 0, 0), AtomAt("b", 0, 0.5, 0)},
         "Atomic distance should be larger thatn 0.5A 0.vs.1"},
        {"two atoms 0.3 A apart",
         {AtomAt("a", 0.3, 0, 0), AtomAt("b", 0, 0, 0)},
         "Atomic distance should be larger thatn 0.5A 0.vs.1"},
        {"exactly 0.5 A apart, named in the new order",
         {AtomAt("c", 2, 0.5, 0), AtomAt("b", 2, 0, 0), AtomAt("a", 0, 0, 0)},
         "Atomic distance should be larger thatn 0.5A 1.vs.2"},
        {"two atoms on the same place",
         {AtomAt("a", 0, 0, 0), AtomAt("b", 1, 1, 1), AtomAt("c", 1, 1, 1)},
         "Atomic distance should be larger thatn 0.5A 1.vs.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // A copy, because CheckStructure reorders the structure it is given.
        LwStructure structure = c.structure;
        EXPECT_EQ(ErrorText([&] { CheckStructure(structure); }), c.message);
    }
}

TEST(CheckCluster, NamesTheFailingStructure)
{
    const LwStructure good = {AtomAt("far", 3, 0, 0), AtomAt("emitter", 0, 0, 0)};
    const LwStructure offOrigin = {AtomAt("far", 3, 0, 0), AtomAt("emitter", 0, 0, 0.3)};
    // Structures are checked in turn, and the failing one's index, counted from 0, is appended
    // after "/CLUSER:".
    LwCluster cluster = {good, good, offOrigin, good};
    EXPECT_EQ(ErrorText([&] { CheckCluster(cluster); }),
              "Emitter shoud be located at origin (0,0,0)/CLUSER:2");
    // Up to the failing structure everything is ordered; the rest untouched.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(cluster[k][0].Name_, "emitter") << k;
    EXPECT_EQ(cluster[3][0].Name_, "far");

    // The structure index is appended to an overlap message just as to an emitter message.
    LwCluster overlap = {good, {AtomAt("emitter", 0, 0, 0), AtomAt("b", 0.3, 0, 0)}};
    EXPECT_EQ(ErrorText([&] { CheckCluster(overlap); }),
              "Atomic distance should be larger thatn 0.5A 0.vs.1/CLUSER:1");

    LwCluster empty = {good, {}};
    EXPECT_EQ(ErrorText([&] { CheckCluster(empty); }), "Structure has no atom/CLUSER:1");

    // A cluster without structures has nothing to check and passes.
    LwCluster none;
    EXPECT_NO_THROW(CheckCluster(none));
}

// Symbols as they come from files written by hand or by other tools: a label,
// the wrong case, an atomic number, a dummy atom.
TEST(CheckClusterElements, NamesTheSymbolTheStructureAndTheAtom)
{
    // Only the first bad symbol is reported, with structure and atom counted from 1 in the given
    // order; the later "Qq" never shows. In the "Fe" case the fourth atom is made "O", so the
    // whole cluster passes.
    const struct
    {
        const char* symbol;
        std::string message;
    } cases[] = {
        {"Cu1", "Error in element name: \"Cu1\" (structure 2, atom 3)"},
        {"CU", "Error in element name: \"CU\" (structure 2, atom 3)"},
        {"29", "Error in element name: \"29\" (structure 2, atom 3)"},
        {"X", "Error in element name: \"X\" (structure 2, atom 3)"},
        {"Fe", "(no error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        LwStructure second = {AtomAt("emitter", 0, 0, 0), AtomAt("a", 0, 0, 2), AtomAt("b", 0, 2, 0),
                              AtomAt("c", 2, 0, 0)};
        // Index 2 is the third atom, reported as "atom 3" in the second structure.
        second[2].Atom_ = c.symbol;
        second[3].Atom_ = "Qq";  // a later one is not named
        if (std::string(c.symbol) == "Fe")
            second[3].Atom_ = "O";
        const LwCluster cluster = {{AtomAt("emitter", 0, 0, 0)}, second};
        EXPECT_EQ(ErrorText([&] { CheckClusterElements(cluster); }), c.message);
    }
}

}  // namespace LwClusterAtomTestFile
}  // namespace
