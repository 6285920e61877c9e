// Crystal cells: the evaluation of axes, lattice vectors and atom positions
// from expression texts, the fcc and diamond fillers, copies and moves, and
// the errors of the expression parser.
#include "core/LwParserToken.h"
#include "physics/LwCrystalCell.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {
namespace LwCrystalCellTestFile {

using Vec = std::array<double, 3>;

// The texts are evaluated in double and the positions are sums of three
// products, so a few units of double's epsilon relative to the length.
double Tolerance(double length)
{
    // With an edge of 5 the bound is 40 epsilon, about 8.9e-15; below a length of 1 the factor
    // stays 1, so zero components are still compared with a margin of 8 epsilon.
    return 8 * std::numeric_limits<double>::epsilon() * (length > 1 ? length : 1);
}

void ExpectVector(const LwLDoubleMatrix& v, const Vec& expected, double length)
{
    // The shape is checked first so that the index loop never reads past the matrix; an ASSERT in
    // a void helper ends only this helper, and the calling test goes on.
    ASSERT_EQ(v.ColSize, 1);
    ASSERT_EQ(v.RowSize, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(double(v[i]), expected[i], Tolerance(length)) << "component " << i;
}

// Builds the same three-element shape that ExpectVector accepts, so tests can set Axes directly.
LwLDoubleMatrix Vector(double x, double y, double z)
{
    LwLDoubleMatrix v(3);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    return v;
}

// A hexagonal cell: a in the plane, c along z, the second axis given at
// 120 degrees to the first with length 2 (Evaluate makes it a unit vector),
// lattice vectors along the scaled axes and one atom at (1/3, 2/3, 1/2).
LwCrystalCell HexagonalCell(double a, double c)
{
    LwCrystalCell cell;
    cell.Name = "hexagonal";
    cell.LatticeConstants = {a, a, c};
    // The third axis has length 5 and only gives a direction: after Evaluate the c lattice vector
    // is c (0, 0, 1), whatever length is written here.
    cell.Axes = {Vector(1, 0, 0), Vector(-1, std::sqrt(3.0), 0), Vector(0, 0, 5)};
    // With these identity texts each lattice vector equals its scaled axis, LatticeConstants[k]
    // times unit axis k.
    cell.SetLatticeVectorTexts(0, "1", "0", "0");
    cell.SetLatticeVectorTexts(1, "0", "1", "0");
    cell.SetLatticeVectorTexts(2, "0", "0", "1");
    cell.AddAtom("0", "0", "0", "Mg", 0, 0.0);
    // Sites 0 and 1 give the set {0, 1} that NonOrthogonalAxes expects, and the value 0.25 is what
    // the copy tests look for.
    cell.AddAtom("1/3", "2/3", "1/2", "Mg", 1, 0.25);
    return cell;
}

TEST(LwAtomAttr, NewAtomIsEmptyAtTheOrigin)
{
    const LwAtomAttr atom;
    EXPECT_EQ(atom.Element, "");
    // A new atom holds three empty texts, not an empty list; Evaluate refuses an atom whose list
    // is shorter than three.
    EXPECT_EQ(atom.PositionTexts, std::vector<std::string>(3));
    EXPECT_EQ(atom.Site, 0);
    EXPECT_EQ(atom.Value, 0.0);
    ExpectVector(atom.Position, {0, 0, 0}, 1);
}

TEST(LwAtomAttr, AssignmentThroughTheBaseCopiesEveryField)
{
    LwAtomAttr source;
    source.Element = "Fe";
    source.PositionTexts = {"1/2", "1/4", "0"};
    source.Site = 3;
    source.Value = 1.5;
    source.Position = Vector(1, 2, 3);

    LwAtomAttr target;
    LwAtomAttr& base = target;
    // Copy assignment into an existing atom: every field below must take the source's value.
    base = source;
    EXPECT_EQ(target.Element, "Fe");
    EXPECT_EQ(target.PositionTexts, source.PositionTexts);
    EXPECT_EQ(target.Site, 3);
    EXPECT_EQ(target.Value, 1.5);
    ExpectVector(target.Position, {1, 2, 3}, 3);
    // A copy, not a share: the source keeps its own position.
    target.Position[0] = 7;
    EXPECT_EQ(source.Position[0], 1);
}

TEST(LwAtomAttr, MoveTakesTheTextsOver)
{
    LwAtomAttr source;
    source.Element = "Fe";
    source.PositionTexts = {"1/2", "1/4", "0"};
    source.Site = 2;
    LwAtomAttr moved(std::move(source));
    EXPECT_EQ(moved.Element, "Fe");
    EXPECT_EQ(moved.PositionTexts, (std::vector<std::string>{"1/2", "1/4", "0"}));
    EXPECT_EQ(moved.Site, 2);
    // The moved-from atom must be left with an empty element and no position texts at all, unlike
    // a new atom's three empty ones.
    EXPECT_EQ(source.Element, "");
    EXPECT_TRUE(source.PositionTexts.empty());
}

TEST(LwCrystalCell, NewCell)
{
    const LwCrystalCell cell;
    EXPECT_EQ(cell.Name, "");
    EXPECT_EQ(cell.LatticeConstants, std::vector<double>(3, 0.0));
    ASSERT_EQ(cell.Axes.size(), 3u);
    ASSERT_EQ(cell.ScaledAxes.size(), 3u);
    ASSERT_EQ(cell.LatticeVectors.size(), 3u);
    // A new cell's Axes are zero while its ScaledAxes are already the unit vectors, so the two
    // disagree until Evaluate rebuilds ScaledAxes from Axes and LatticeConstants.
    const Vec unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ExpectVector(cell.Axes[k], {0, 0, 0}, 1);
        ExpectVector(cell.ScaledAxes[k], unit[k], 1);
        ExpectVector(cell.LatticeVectors[k], {0, 0, 0}, 1);
    }
    // VectorTextsN[k] is component N of lattice vector k, as
    // LatticeVectorTextIndexOutsideTheCellIsRefused shows, so each list needs one text per vector.
    EXPECT_EQ(cell.VectorTexts1, std::vector<std::string>(3));
    EXPECT_EQ(cell.VectorTexts2, std::vector<std::string>(3));
    EXPECT_EQ(cell.VectorTexts3, std::vector<std::string>(3));
    EXPECT_TRUE(cell.Sites.empty());
    EXPECT_TRUE(cell.Atoms.empty());
}

TEST(LwCrystalCell, AddAtomKeepsThePositionAtZeroUntilEvaluated)
{
    LwCrystalCell cell;
    cell.AddAtom("1/2", "0", "1/4", "Ga", 4, 0.75);
    ASSERT_EQ(cell.Atoms.size(), 1u);
    const LwAtomAttr& atom = cell.Atoms[0];
    EXPECT_EQ(atom.Element, "Ga");
    EXPECT_EQ(atom.PositionTexts, (std::vector<std::string>{"1/2", "0", "1/4"}));
    EXPECT_EQ(atom.Site, 4);
    EXPECT_EQ(atom.Value, 0.75);
    // Only Evaluate turns the texts into a position, so adding an atom leaves it at the origin.
    ExpectVector(atom.Position, {0, 0, 0}, 1);
}

TEST(LwCrystalCell, AxesBecomeUnitVectorsAndAZeroAxisStaysZero)
{
    LwCrystalCell cell;
    cell.LatticeConstants = {2.5, 4.0, 7.0};
    // A zero axis is left as zero instead of being divided by its zero length, so its scaled axis
    // is zero too.
    cell.Axes = {Vector(2, 0, 0), Vector(0, 3, 0), Vector(0, 0, 0)};
    cell.SetLatticeVectorTexts(0, "1", "0", "0");
    cell.SetLatticeVectorTexts(1, "0", "1", "0");
    // Vector 2 is a1 + a2 + a3 = (2.5, 0, 0) + (0, 4, 0) + (0, 0, 0) = (2.5, 4, 0), which the last
    // check expects.
    cell.SetLatticeVectorTexts(2, "1", "1", "1");
    cell.Evaluate();
    ExpectVector(cell.Axes[0], {1, 0, 0}, 1);
    ExpectVector(cell.Axes[1], {0, 1, 0}, 1);
    ExpectVector(cell.Axes[2], {0, 0, 0}, 1);
    ExpectVector(cell.ScaledAxes[0], {2.5, 0, 0}, 2.5);
    ExpectVector(cell.ScaledAxes[1], {0, 4, 0}, 4);
    ExpectVector(cell.ScaledAxes[2], {0, 0, 0}, 1);
    ExpectVector(cell.LatticeVectors[2], {2.5, 4, 0}, 4);
}

// The hexagonal cell worked out by hand: with a1 = a (1, 0, 0) and
// a2 = a (-1/2, sqrt(3)/2, 0), the site (1/3, 2/3, 1/2) lies at
// (0, a/sqrt(3), c/2), at a/sqrt(3) from the c axis.
TEST(LwCrystalCell, NonOrthogonalAxes)
{
    const double a = 3.21, c = 5.21;
    LwCrystalCell cell = HexagonalCell(a, c);
    cell.Evaluate();
    ExpectVector(cell.Axes[1], {-0.5, std::sqrt(3.0) / 2, 0}, 1);
    ExpectVector(cell.LatticeVectors[0], {a, 0, 0}, a);
    ExpectVector(cell.LatticeVectors[1], {-a / 2, a * std::sqrt(3.0) / 2, 0}, a);
    ExpectVector(cell.LatticeVectors[2], {0, 0, c}, c);
    ExpectVector(cell.Atoms[0].Position, {0, 0, 0}, c);
    // x = a/3 - (2/3)(a/2) = 0 and y = (2/3)(a sqrt(3)/2) = a/sqrt(3); with a = 3.21 that is about
    // 1.853.
    ExpectVector(cell.Atoms[1].Position, {0, a / std::sqrt(3.0), c / 2}, c);
    EXPECT_EQ(cell.Sites, (std::set<LwLong>{0, 1}));
}

TEST(LwCrystalCell, TextsMayUseTheParsersFunctions)
{
    LwCrystalCell cell;
    cell.LatticeConstants = {2, 2, 2};
    cell.SetUnitAxes();
    // With unit axes and constants 2, each lattice vector is twice its texts: cos(pi()/3) = 1/2
    // gives x = 1.
    cell.SetLatticeVectorTexts(0, "cos(pi()/3)", "sqrt(3)/2", "0");
    cell.SetLatticeVectorTexts(1, "-1/2", "sqrt(3)/2", "0");
    // pow(2,0.5) times the constant 2 gives 2 sqrt(2).
    cell.SetLatticeVectorTexts(2, "0", "0", "pow(2,0.5)");
    cell.AddAtom("1/3", "(1+1)/3", "-1/4", "X", 0, 0);
    cell.Evaluate();
    ExpectVector(cell.LatticeVectors[0], {1, std::sqrt(3.0), 0}, 2);
    ExpectVector(cell.LatticeVectors[1], {-1, std::sqrt(3.0), 0}, 2);
    ExpectVector(cell.LatticeVectors[2], {0, 0, 2 * std::sqrt(2.0)}, 3);
    // Atom positions are the texts times the scaled axes, not the lattice vectors: 2 (1/3, 2/3,
    // -1/4) = (2/3, 4/3, -1/2), whereas the lattice vectors would give x = 1/3 - 2/3.
    ExpectVector(cell.Atoms[0].Position, {2.0 / 3, 4.0 / 3, -0.5}, 2);
}

TEST(LwCrystalCell, SitesAreTheDistinctSitesInOrder)
{
    LwCrystalCell cell;
    cell.SetUnitAxes();
    cell.LatticeConstants = {1, 1, 1};
    for (LwLong site : {5, -1, 5, 2, -1})
        cell.AddAtom("0", "0", "0", "X", site, 0);
    cell.Sites = {99};  // replaced, not added to
    cell.Evaluate();
    // Evaluate rebuilds Sites from the atoms, so the stale 99 is gone and the repeated 5 and -1
    // appear once, in ascending order.
    EXPECT_EQ(cell.Sites, (std::set<LwLong>{-1, 2, 5}));
}

TEST(LwCrystalCell, ShortListsAreRefusedBeforeAnythingChanges)
{
    struct Case
    {
        const char* what;
        void (*spoil)(LwCrystalCell&);
    };
    // Each case breaks one size rule on a fresh, not yet evaluated hexagonal cell.
    const Case cases[] = {
        {"two texts in list 1", [](LwCrystalCell& c) { c.VectorTexts1.resize(2); }},
        {"two texts in list 2", [](LwCrystalCell& c) { c.VectorTexts2.resize(2); }},
        {"no texts in list 3", [](LwCrystalCell& c) { c.VectorTexts3.clear(); }},
        {"two lattice constants", [](LwCrystalCell& c) { c.LatticeConstants.resize(2); }},
        {"two axes", [](LwCrystalCell& c) { c.Axes.resize(2); }},
        {"an axis of 2 elements", [](LwCrystalCell& c) { c.Axes[1] = LwLDoubleMatrix(2); }},
        {"an atom with 2 position texts", [](LwCrystalCell& c) { c.Atoms[1].PositionTexts.resize(2); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        LwCrystalCell cell = HexagonalCell(3, 5);
        k.spoil(cell);
        EXPECT_EQ(ErrorText([&] { cell.Evaluate(); }), "Error");
        // The guard skips this check for the two cases that remove axis 1's third element or leave
        // only two axes, where element [1][1] cannot be read.
        if (cell.Axes.size() == 3 && cell.Axes[1].RowSize == 3) {
            EXPECT_EQ(cell.Axes[1][1], LDouble(std::sqrt(3.0)));  // not yet normalised
        }
        // ScaledAxes[0] still holds the new cell's unit vector rather than 3 (1, 0, 0), so nothing
        // was scaled before the refusal.
        ExpectVector(cell.ScaledAxes[0], {1, 0, 0}, 1);
    }
}

TEST(LwCrystalCell, LatticeVectorTextIndexOutsideTheCellIsRefused)
{
    LwCrystalCell cell;
    // -1 and 3 lie just outside the allowed indices 0 to 2.
    for (LwLong i : {-1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ErrorText([&] { cell.SetLatticeVectorTexts(i, "1", "2", "3"); }),
                  "lattice vector index out of range");
    }
    // Index 2 is the last one allowed; its three texts go to position 2 of component lists 1, 2
    // and 3.
    cell.SetLatticeVectorTexts(2, "1", "2", "3");
    EXPECT_EQ(cell.VectorTexts1[2], "1");
    EXPECT_EQ(cell.VectorTexts2[2], "2");
    EXPECT_EQ(cell.VectorTexts3[2], "3");
}

// A text the parser refuses reaches the caller with the parser's own
// message, whether it stands in a lattice vector or in an atom position.
TEST(LwCrystalCell, BadExpressionsReportTheParsersError)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"1/0", "error: Divide by 0."},
        {"foo(1)", "error:unknown function:foo"},
        {"(1+2", "error: right bracker ')' is required."},
        {"ln(0)", "ln(x): bad parameter x<=0"},
        {"max(1)", "error: More parameter is required."},
        {"*", "error:a parameter for the oeprand:*"},
        {"X", "undefined parameter"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        LwCrystalCell inVector;
        inVector.MakeFccCell("Cu", "Cu", 3.61);
        // MakeFccCell has already evaluated the cell once; the text is replaced afterwards, so the
        // second Evaluate must reach it.
        inVector.SetLatticeVectorTexts(1, "1/2", k.text, "1/2");
        EXPECT_EQ(ErrorText([&] { inVector.Evaluate(); }), k.message);

        LwCrystalCell inAtom;
        inAtom.MakeFccCell("Cu", "Cu", 3.61);
        // The bad text is the last component of atom 2, so the lattice vectors and the earlier
        // atoms are evaluated before the parser meets it.
        inAtom.Atoms[2].PositionTexts[2] = k.text;
        EXPECT_EQ(ErrorText([&] { inAtom.Evaluate(); }), k.message);
    }
}

TEST(LwCrystalCell, LexicalErrorIsTheParsersBareText)
{
    LwCrystalCell cell;
    cell.MakeFccCell("Cu", "Cu", 3.61);
    cell.Atoms[0].PositionTexts[0] = "1/2 $";
    // A lexical error is compared with the token list's own constant through BareTextOf, rather
    // than with a literal message through ErrorText.
    EXPECT_EQ(BareTextOf([&] { cell.Evaluate(); }), std::string(LwParserTokenList::LexicalErrorText));
}

// The evaluation stops at the bad text: what came before it is done, the
// atoms after it keep their former positions.
TEST(LwCrystalCell, ParserErrorLeavesTheCellPartlyEvaluated)
{
    const double a = 4.0;
    LwCrystalCell cell;
    // Built with edge 2 first, so every position holds values from that cell; the constant is then
    // set to 4, and only what Evaluate reaches before the bad text takes the new edge.
    cell.MakeFccCell("X", "X", 2.0);
    cell.LatticeConstants = {a, a, a};
    cell.Atoms[2].PositionTexts[0] = "1/0";
    EXPECT_EQ(ErrorText([&] { cell.Evaluate(); }), "error: Divide by 0.");
    // The lattice vectors come before the atoms: vector 0 is already 4/2 (0, 1, 1).
    ExpectVector(cell.LatticeVectors[0], {0, a / 2, a / 2}, a);
    ExpectVector(cell.Atoms[1].Position, {0, a / 2, a / 2}, a);
    ExpectVector(cell.Atoms[2].Position, {1, 0, 1}, a);  // from the cell of edge 2
    // Atom 3 comes after the failing atom 2 and keeps (1/2, 1/2, 0) times the old edge 2.
    ExpectVector(cell.Atoms[3].Position, {1, 1, 0}, a);
}

TEST(LwCrystalCell, CopyIsIndependent)
{
    LwCrystalCell original = HexagonalCell(3, 5);
    original.Evaluate();
    LwCrystalCell copy(original);
    LwCrystalCell assigned;
    assigned = original;
    for (const LwCrystalCell* c : {&copy, &assigned}) {
        EXPECT_EQ(c->Name, "hexagonal");
        EXPECT_EQ(c->LatticeConstants, original.LatticeConstants);
        EXPECT_EQ(c->VectorTexts1, original.VectorTexts1);
        EXPECT_EQ(c->Sites, original.Sites);
        ASSERT_EQ(c->Atoms.size(), 2u);
        EXPECT_EQ(c->Atoms[1].Value, 0.25);
        // With a = 3 and c = 5 the hexagonal site is at (0, 3/sqrt(3), 5/2).
        ExpectVector(c->Atoms[1].Position, {0, 3 / std::sqrt(3.0), 2.5}, 5);
        ExpectVector(c->LatticeVectors[1], {-1.5, 1.5 * std::sqrt(3.0), 0}, 3);
    }
    // The copy's matrices are changed here and the original's must not follow, so copy
    // construction and assignment must not share matrix storage.
    copy.Atoms[1].Position[2] = 0;
    copy.LatticeVectors[0][0] = 0;
    EXPECT_EQ(original.Atoms[1].Position[2], 2.5);
    EXPECT_EQ(original.LatticeVectors[0][0], 3);
}

TEST(LwCrystalCell, MoveTakesTheListsAndTheCellMovedFromRefusesToEvaluate)
{
    LwCrystalCell source;
    source.MakeDiamondCell("Si", "Si", 5.43);
    LwCrystalCell moved(std::move(source));
    LwCrystalCell assigned;
    assigned = std::move(moved);

    EXPECT_EQ(assigned.Name, "Si");
    EXPECT_EQ(assigned.Atoms.size(), 8u);
    EXPECT_EQ(assigned.Sites, (std::set<LwLong>{0, 1}));
    assigned.Evaluate();
    // Atom 4 is the first diamond atom, a (1/4, 1/4, 1/4), and 5.43/4 = 1.3575 in each component.
    ExpectVector(assigned.Atoms[4].Position, {1.3575, 1.3575, 1.3575}, 5.43);

    // Both moved-from cells must hold empty lists, even the lists a new cell fills with three
    // entries, so Evaluate meets the size check and reports "Error".
    for (LwCrystalCell* emptied : {&source, &moved}) {
        EXPECT_EQ(emptied->Name, "");
        EXPECT_TRUE(emptied->LatticeConstants.empty());
        EXPECT_TRUE(emptied->Axes.empty());
        EXPECT_TRUE(emptied->VectorTexts1.empty());
        EXPECT_TRUE(emptied->LatticeVectors.empty());
        EXPECT_TRUE(emptied->Sites.empty());
        EXPECT_TRUE(emptied->Atoms.empty());
        EXPECT_EQ(ErrorText([&] { emptied->Evaluate(); }), "Error");
    }
    // A cell moved from can be filled again.
    source.MakeFccCell("Cu", "Cu", 3.61);
    // MakeFccCell rebuilds every list and evaluates: vector 2 is 3.61/2 (1, 1, 0) = (1.805, 1.805,
    // 0).
    ExpectVector(source.LatticeVectors[2], {1.805, 1.805, 0}, 3.61);
}

TEST(LwCrystalCell, MakeFccCellReplacesTheAtoms)
{
    LwCrystalCell cell;
    cell.AddAtom("1", "1", "1", "Zn", 7, 0);
    // The non-unit axes and the Zn atom at site 7 are set first; MakeFccCell must replace both,
    // leaving unit axes, four Al atoms and the site set {0}.
    cell.Axes = {Vector(3, 0, 0), Vector(1, 1, 0), Vector(0, 0, 2)};
    cell.MakeFccCell("Al", "Al", 4.05);
    EXPECT_EQ(cell.Name, "Al");
    ASSERT_EQ(cell.Atoms.size(), 4u);
    for (const LwAtomAttr& atom : cell.Atoms)
        EXPECT_EQ(atom.Element, "Al");
    ExpectVector(cell.Axes[1], {0, 1, 0}, 1);
    EXPECT_EQ(cell.Sites, (std::set<LwLong>{0}));
}

TEST(SetVectorElement, UsesTheVectorElementAccess)
{
    LwLDoubleMatrix column(3);
    column.SetZero();
    // The test reads the column's element 2 at (0, 2) and, below, the row's element 1 at (1, 0).
    SetVectorElement(column, 2, 4.5);
    EXPECT_EQ(column(0, 2), 4.5);

    LwLDoubleMatrix row;
    row.CreateRow(3);
    row.SetZero();
    SetVectorElement(row, 1, -2);
    EXPECT_EQ(row(1, 0), -2);

    LwLDoubleMatrix square(3, 3);
    // A 3 by 3 matrix is not a vector and is refused.
    EXPECT_EQ(ErrorText([&] { SetVectorElement(square, 0, 1); }), "This is not vector");
    // Index 3 is one past the end; rfind at position 0 checks only that the message starts with
    // this text.
    EXPECT_EQ(ErrorText([&] { SetVectorElement(column, 3, 1); }).rfind("Matrix over range", 0), 0u);
}

}  // namespace LwCrystalCellTestFile
}  // namespace
