/*
 * Checks the extended XYZ reader, which turns text into an LwCluster: one structure per frame,
 * each atom with a name, a position in metres and an optional U. Most cases go through
 * ExpectReadAs, which reads a text with LoadExtendedXyzText and either compares a compact picture
 * of the cluster from Describe or compares the start of the message that ErrorText catches. Tables
 * of TextCase rows feed that helper through ExpectCases. Other tests read fixture files through
 * LwFileQt and LoadExtendedXyz, exercise the checked read that validates and reorders structures,
 * and exercise the line splitting beneath the reader.
 */
#include "core/LwError.h"
#include "core/LwFileQt.h"
#include "physics/LwExtendedXyz.h"
#include "ErrorText.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace LwExtendedXyzTestFile {

// The title that declares a species column, three position columns and a Uiso column; the same
// text is also the tail of the "title should include :" message, so tests use it both as input and
// as expected output.
const std::string kProperties = "Properties=\"species:S:1:pos:R:3:Uiso:R:1\"";

// Lengths read from text are scaled from Angstrom to metres once.
constexpr double kMetreTolerance = 1e-24;
// 1 Angstrom is 1e-10 m, so 1e-24 m allows 1e-14 Angstrom; 1 square Angstrom is 1e-20 m^2, so
// 1e-36 m^2 allows 1e-16 square Angstrom. A Uiso of 0.01 therefore reads as 1e-22 m^2.
constexpr double kSquareMetreTolerance = 1e-36;

// A compact picture of a cluster: per structure the species and the
// coordinates in Angstrom, "|" between structures, "U" for an atom with U.
std::string Describe(const LwCluster& cluster)
{
    // Structures are joined by "|" and each atom ends with a space, so an empty structure shows
    // only as a bare "|", as in "|Fe(0,0,0) ".
    std::string text;
    for (std::size_t s = 0; s < cluster.size(); ++s) {
        if (s > 0)
            text += "|";
        for (const LwClusterAtom& atom : cluster[s]) {
            const LwLDoubleMatrix p = atom.GetPositionAngstrom();
            char buffer[96];
            // %g prints the shortest form, so 2.55 Angstrom shows as "2.55", 1e-1 as "0.1" and a
            // negative zero as "-0".
            std::snprintf(buffer, sizeof buffer, "%s(%g,%g,%g)%s ", atom.Name_.c_str(),
                          static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                          atom.U_.IsEmpty() ? "" : "U");
            text += buffer;
            // Every described atom is also checked for Name_ equal to Atom_, so every successful
            // table case verifies this as a side effect.
            EXPECT_EQ(atom.Name_, atom.Atom_);
        }
    }
    return text;
}

// Reads `text` and expects `expected`: Describe() of the cluster, with " U="
// and the atoms' U in square Angstrom after it when an atom has one and
// `withU`; or, when the reading `fails`, the start of its message.
void ExpectReadAs(const std::string& text, const std::string& expected, bool fails, bool withU)
{
    LwCluster cluster;
    // The lambda runs the unchecked read; ErrorText turns a thrown error into its message, and the
    // tests treat "(no error)" as success.
    const std::string message = ErrorText([&] { LoadExtendedXyzText(cluster, text, false); });
    if (fails) {
        // Only a prefix of the message is compared, so a case may give just the start of a long
        // message; the streamed full message shows up when the comparison fails.
        EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        return;
    }
    // ASSERT stops here, so a cluster that failed to read is never described.
    ASSERT_EQ(message, "(no error)");
    std::string u;
    for (const LwStructure& structure : cluster)
        for (const LwClusterAtom& atom : structure)
            if (withU && !atom.U_.IsEmpty()) {
                char buffer[32];
                // Each U is written with a leading space, and substr(1) then drops the first one.
                // For U values 0.01 and 0.02 this gives "0.01 0.02".
                std::snprintf(buffer, sizeof buffer, " %g", static_cast<double>(atom.GetUAngstrom2()(0, 0)));
                u += buffer;
            }
    // Describe already ends with a space, so for example "Cu(0,0,0)U O(0,0,2)U " plus " U=0.01
    // 0.02" yields two spaces before "U=" in the expected strings.
    EXPECT_EQ(Describe(cluster) + (u.empty() ? "" : " U=" + u.substr(1)), expected);
}

// A text, and what ExpectReadAs expects of it.
struct TextCase
{
    // Passed to SCOPED_TRACE, so a failure names the case.
    const char* reason;
    std::string text;
    std::string expected;  // Describe() (and the U in square Angstrom), or the error message
    // When true, expected is the start of the error message rather than a picture of the cluster.
    bool fails;
};

// withU applies to the whole table: with false only the "U" marker after each atom is compared,
// never the values.
void ExpectCases(const std::vector<TextCase>& cases, bool withU)
{
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.reason);
        ExpectReadAs(c.text, c.expected, c.fails, withU);
    }
}

// The minimal plain XYZ: two atoms, a free title and four fields per line, with no Uiso column.
TEST(LwExtendedXyz, CopperDimer)
{
    LwCluster cluster;
    LoadExtendedXyzText(cluster, "2\nCu dimer\nCu 0 0 0\nCu 0 0 2.55\n", false);
    ASSERT_EQ(cluster.size(), 1u);
    ASSERT_EQ(cluster[0].size(), 2u);
    const LwClusterAtom& second = cluster[0][1];
    EXPECT_EQ(second.Name_, "Cu");
    EXPECT_EQ(second.Atom_, "Cu");
    // 2.55 Angstrom is stored as 2.55e-10 m.
    EXPECT_NEAR(static_cast<double>(second.Position_[2]), 2.55e-10, kMetreTolerance);
    EXPECT_EQ(second.Valency_, 0.0);
    EXPECT_TRUE(cluster[0][0].U_.IsEmpty());
    EXPECT_TRUE(second.U_.IsEmpty());
}

// A fifth field is read as Uiso only when the title carries the Properties declaration.
TEST(LwExtendedXyz, UisoColumnNeedsThePropertiesTitle)
{
    LwCluster cluster;
    const std::string atoms = "Cu 0 0 0 0.01\nCu 0 0 2.55 0.01\n";
    LoadExtendedXyzText(cluster, "2\nLattice=\"\" " + kProperties + " pbc=\"F F F\"\n" + atoms, false);
    ASSERT_EQ(cluster.size(), 1u);
    for (const LwClusterAtom& atom : cluster[0]) {
        ASSERT_EQ(atom.U_.ColSize, 1);
        ASSERT_EQ(atom.U_.RowSize, 1);
        // 0.01 square Angstrom becomes 1e-22 m^2, held as a 1x1 matrix.
        EXPECT_NEAR(static_cast<double>(atom.U_(0, 0)), 1e-22, kSquareMetreTolerance);
    }

    // The same atom lines under a plain title are refused.
    const std::string message =
        ErrorText([&] { LoadExtendedXyzText(cluster, "2\nCu dimer\n" + atoms, false); });
    // rfind with position 0 finds only a match at the start, so this checks that the message
    // begins with the expected text up to the newline.
    EXPECT_EQ(message.rfind("title should include :" + kProperties + "\n", 0), 0u) << message;
}

TEST(LwExtendedXyz, TextCases)
{
    const std::string p = kProperties;
    // Frame boundaries come only from the counts. Blank or whitespace-only lines between frames
    // and atoms are skipped, and any of LF, CR LF or a lone CR ends a line. A title line that is
    // empty or blank is still consumed as the title.
    const std::vector<TextCase> cases = {
        {"two frames", "1\na\nCu 0 0 0\n2\nb\nO 1 0 0\nO 0 1 0\n", "Cu(0,0,0) |O(1,0,0) O(0,1,0) ", false},
        {"commas and tabs", "2\nt\nCu,0,0,1\nFe\t1\t\t2 ,3\n", "Cu(0,0,1) Fe(1,2,3) ", false},
        {"CR LF and lone CR", "1\r\nt\r\nCu 0 0 1\r1\rt\rFe 0 0 2", "Cu(0,0,1) |Fe(0,0,2) ", false},
        {"blank lines between frames and atoms", "\n\n1\nt\n\nCu 0 0 1\n\n\n1\nt\nFe 0 0 2\n\n",
         "Cu(0,0,1) |Fe(0,0,2) ", false},
        {"empty title line", "2\n\nCu 0 0 1\nFe 0 0 2\n", "Cu(0,0,1) Fe(0,0,2) ", false},
        {"empty title lines in CR LF, then blank lines", "1\r\n\r\n\r\nCu 0 0 1\r\n\r\n1\r\n\r\nFe 0 0 2\r\n",
         "Cu(0,0,1) |Fe(0,0,2) ", false},
        {"title of blanks", "1\n  \nCu 0 0 1\n", "Cu(0,0,1) ", false},
        {"lines of blanks and tabs between frames and atoms", "1\nt\n \t\nCu 0 0 1\n  \n1\nt\nFe 0 0 2\n\t\n",
         "Cu(0,0,1) |Fe(0,0,2) ", false},
        {"CR LF converted twice", "1\r\r\nt\r\r\nCu 0 0 1\r\r\n", "Cu(0,0,1) ", false},
        {"empty title line and a five-field line", "1\n\nCu 0 0 1 0.01\n", "title should include :" + p,
         true},
        {"short frame", "3\nt\nCu 0 0 0\nCu 0 0 1\n",
         "Document is cut short (structure 1 declares 3 atoms and holds 2)", true},
        {"short second frame", "1\nt\nCu 0 0 0\n2\nt\n\nO 0 0 1\n\n",
         "Document is cut short (structure 2 declares 2 atoms and holds 1)", true},
        {"an atom line beyond the count", "2\nt\nCu 0 0 0\nCu 0 0 2.55\nCu 0 0 -2.55\n",
         "Line 5 after structure 1 (which declares 2 atoms and holds 2) is no further structure: \"Cu 0 0 "
         "-2.55\"",
         true},
        {"a last frame of count 0 ends the reading", "1\nt\nCu 0 0 0\n0\nt\n\n", "Cu(0,0,0) ", false},
        {"frames after a frame of count 0", "1\nt\nCu 0 0 0\n0\nt\n1\nt\nFe 0 0 0\n",
         "Line 4 after structure 1 (which declares 1 atoms and holds 1) is no further structure: \"0\"",
         true},
        {"a count that is no number after a frame", "1\nt\nCu 0 0 0\nx\nt\n1\nt\nFe 0 0 0\n",
         "Line 4 after structure 1 (which declares 1 atoms and holds 1) is no further structure: \"x\"",
         true},
        {"text that is no XYZ reads no frame", "x\ny\nz\n", "", false},
        {"negative count gives an empty structure", "-2\nt\n1\nt\nFe 0 0 0\n", "|Fe(0,0,0) ", false},
        {"count line with blanks and trailing text", "  2 atoms\nt\nCu 0 0 0\nCu 0 0 1\n",
         "Cu(0,0,0) Cu(0,0,1) ", false},
        {"count line without title", "1\n",
         "Document is cut short (structure 1 declares 1 atoms and holds 0)", true},
        {"empty text", "", "", false},
        {"numbers with exponents", "1\nt\nCu 1e-1 -2.5E0 +3\n", "Cu(0.1,-2.5,3) ", false},
        {"mixed four- and five-field lines under Properties", "2\n" + p + "\nCu 0 0 0\nO 0 0 2 0.02\n",
         "Cu(0,0,0) O(0,0,2)U ", false},
        {"Properties text in other case is not the announcement",
         "1\nproperties=\"species:S:1:pos:R:3:Uiso:R:1\"\nCu 0 0 0 0.01\n", "title should include :" + p,
         true},
        {"three fields", "1\nt\nCu 0 0\n", "File is not XYZ structure", true},
        {"six fields", "1\n" + p + "\nCu 0 0 0 0.01 7\n", "File is not XYZ structure", true},
        {"one field", "1\nt\nCu\n", "File is not XYZ structure", true},
    };
    // Every row here is compared with withU false, so the "U" marker is checked but not the
    // values.
    ExpectCases(cases, false);
}

// The title's Properties key, quoted or not, places the columns; its pbc key
// tells a periodic cell from a cluster.
TEST(LwExtendedXyz, PropertiesAndPbcKeys)
{
    // The Properties columns set each field's place. In the "forces, masses" row the widths masses
    // 1, pos 3, forces 3 put Uiso at field index 7, which is 0.007, and place the species last. A
    // trailing declared Uiso may be left out of a line, but any other shortfall is refused; for
    // example species 1 + pos 3 + tags 1 declares 5 fields against a line of 4.
    const std::vector<TextCase> cases = {
        {"Uiso without quotes",
         "2\nProperties=species:S:1:pos:R:3:Uiso:R:1 pbc=\"F F F\"\nCu 0 0 0 0.01\nO 0 0 2 0.02\n",
         "Cu(0,0,0)U O(0,0,2)U  U=0.01 0.02", false},
        {"no Uiso declared: four fields", "1\nProperties=species:S:1:pos:R:3 pbc=\"F F F\"\nCu 0 0 1\n",
         "Cu(0,0,1) ", false},
        {"tags before Uiso are skipped",
         "2\nProperties=species:S:1:pos:R:3:tags:I:1:Uiso:R:1\nC 0 0 0 3 0.012\nO 0 0 1.15 2 0.015\n",
         "C(0,0,0)U O(0,0,1.15)U  U=0.012 0.015", false},
        {"tags alone are no Uiso", "2\nProperties=species:S:1:pos:R:3:tags:I:1\nC 0 0 0 1\nO 0 0 1.15 2\n",
         "C(0,0,0) O(0,0,1.15) ", false},
        {"forces, masses and a logical skipped by their widths",
         "1\nenergy=-1.5 Properties=\"masses:R:1:pos:R:3:forces:R:3:Uiso:R:1:fixed:L:1:species:S:1\"\n"
         "63.5 1 2 3 0.1 0.2 0.3 0.007 T Cu\n",
         "Cu(1,2,3)U  U=0.007", false},
        {"a declared last Uiso left out: no U",
         "2\nProperties=species:S:1:pos:R:3:Uiso:R:1\nCu 0 0 0\nO 0 0 2 0.02\n",
         "Cu(0,0,0) O(0,0,2)U  U=0.02", false},
        {"pbc all false", "1\nLattice=\"3 0 0 0 3 0 0 0 3\" pbc=\"F F F\"\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        {"a word ending in pbc is no pbc key", "1\nnopbc=T\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        {"field count against the declaration",
         "2\nProperties=species:S:1:pos:R:3:tags:I:1\nC 0 0 0 1\nO 0 0 1.15\n",
         "File is not XYZ structure: atom 2 of structure 1 (line 4) has 4 fields where "
         "Properties=species:S:1:pos:R:3:tags:I:1 declares 5",
         true},
        {"a line of more fields than declared", "1\nProperties=species:S:1:pos:R:3\nCu 0 0 0 0.01\n",
         "File is not XYZ structure: atom 1 of structure 1 (line 3) has 5 fields where "
         "Properties=species:S:1:pos:R:3 declares 4",
         true},
        {"negative Uiso", "2\n" + kProperties + "\nCu 0 0 0 0.01\nO 0 0 2 -0.02\n",
         "Uiso of atom 2 of structure 1 (line 4) is negative or not a finite number: \"-0.02\"", true},
        {"Uiso nan", "1\nProperties=species:S:1:pos:R:3:Uiso:R:1\nCu 0 0 0 nan\n",
         "Uiso of atom 1 of structure 1 (line 3) is negative or not a finite number: \"nan\"", true},
        {"Uiso beyond the double range", "1\nProperties=species:S:1:pos:R:3:Uiso:R:1\nCu 0 0 0 1e999\n",
         "Uiso of atom 1 of structure 1 (line 3) is negative or not a finite number: \"1e999\"", true},
        {"periodic in three directions",
         "2\nLattice=\"2.87 0.0 0.0 0.0 2.87 0.0 0.0 0.0 2.87\" Properties=species:S:1:pos:R:3 pbc=\"T T "
         "T\"\n"
         "Fe 0 0 0\nFe 1.435 1.435 1.435\n",
         "The file describes a periodic cell (structure 1: pbc=\"T T T\"), not a cluster: a finite cluster "
         "of atoms "
         "around the emitter is needed",
         true},
        {"periodic in one direction of the second frame", "1\nt\nCu 0 0 0\n1\npbc=\"F F T\"\nCu 0 0 0\n",
         "The file describes a periodic cell (structure 2: pbc=\"F F T\")", true},
        {"Lattice without pbc: periodic in every direction",
         "1\nLattice=\"3 0 0 0 3 0 0 0 3\" Properties=species:S:1:pos:R:3\nCu 0 0 1\n",
         "The file describes a periodic cell (structure 1: Lattice without pbc, periodic in every "
         "direction), not a cluster: a finite cluster of atoms around the emitter is needed",
         true},
        {"Lattice=\"\" and pbc all false", "1\nLattice=\"\" pbc=\"F F F\"\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        {"a word ending in Lattice is no Lattice key", "1\nSuperLattice=\"3 0 0\"\nCu 0 0 1\n", "Cu(0,0,1) ",
         false},
        {"pbc without quotes", "1\npbc=T\nCu 0 0 0\n",
         "The file describes a periodic cell (structure 1: pbc=\"T\")", true},
        {"Properties not in triples", "1\nProperties=species:S:1:pos:R\nCu 0 0 0\n",
         "Properties of structure 1 (\"species:S:1:pos:R\") are not columns of name:type:count", true},
        {"a column of an unknown type", "1\nProperties=species:S:1:pos:R:3:x:Q:1\nCu 0 0 0 1\n",
         "Properties of structure 1 (\"species:S:1:pos:R:3:x:Q:1\") declare a column \"x:Q:1\"", true},
        {"positions of two coordinates", "1\nProperties=species:S:1:pos:R:2\nCu 0 0\n",
         "Properties of structure 1 (\"species:S:1:pos:R:2\") declare \"pos:R:2\" where \"pos:R:3\" is read",
         true},
        {"Uiso of an integer type", "1\nProperties=species:S:1:pos:R:3:Uiso:I:1\nCu 0 0 0 1\n",
         "Properties of structure 1 (\"species:S:1:pos:R:3:Uiso:I:1\") declare \"Uiso:I:1\" where "
         "\"Uiso:R:1\" is read",
         true},
        {"no species column", "1\nProperties=Z:I:1:pos:R:3\n29 0 0 0\n",
         "Properties of structure 1 (\"Z:I:1:pos:R:3\") declare no species:S:1 column", true},
    };
    // Compared with withU true, so the U values read in square Angstrom are appended.
    ExpectCases(cases, true);
}

// A position or Uiso field is one whole finite number, Fortran's D exponent
// included, or the text is refused with the line, the atom and the field.
TEST(LwExtendedXyz, NumberFields)
{
    // Messages name the structure, the line as counted in the text, the atom and its species. A
    // comma gets its own hint about the decimal point.
    const std::string p = kProperties;
    const std::vector<TextCase> cases = {
        {"text after the number", "2\nt\nCu 0 0 0\nCu 0 0 2.55abc\n",
         "Structure 1, line 4, atom 2 (Cu): \"2.55abc\" is not a number", true},
        {"two decimal points", "1\nt\nCu 2.5.5 0 0\n",
         "Structure 1, line 3, atom 1 (Cu): \"2.5.5\" is not a number", true},
        {"a word", "1\nt\nO 0 abc 0\n", "Structure 1, line 3, atom 1 (O): \"abc\" is not a number", true},
        {"two signs", "1\nt\nO 0 0 +-1\n", "Structure 1, line 3, atom 1 (O): \"+-1\" is not a number", true},
        {"a position nan", "1\nt\nCu 0 0 0\n2\nt\nCu 0 0 0\nCu nan nan nan\n",
         "Structure 2, line 7, atom 2 (Cu): \"nan\" is not a finite number", true},
        {"a position inf", "1\nt\nCu 0 -inf 0\n",
         "Structure 1, line 3, atom 1 (Cu): \"-inf\" is not a finite number", true},
        {"a position beyond the double range", "1\nt\nCu 0 0 1e400\n",
         "Structure 1, line 3, atom 1 (Cu): \"1e400\" is not a finite number", true},
        {"a Uiso that is no number", "1\n" + p + "\nCu 0 0 0 0.0.1\n",
         "Structure 1, line 3, atom 1 (Cu): \"0.0.1\" is not a number", true},
        {"a decimal comma", "2\nt\nCu 0 0 0\nCu 0 0 2,55\n",
         "Structure 1, line 4, atom 2 (Cu): \"2,55\" is not a number (the decimal separator is a point)",
         true},
        {"decimal commas under Properties", "1\n" + p + "\nCu 0,5 0 0 0,01\n",
         "Structure 1, line 3, atom 1 (Cu): \"0,5\" is not a number (the decimal separator is a point)",
         true},
        {"Fortran's D exponent",
         "2\n" + p + "\nCu 0 0 0 1.2300000000000D-02\nCu -1.8075D+00 1.8075d0 2.55D+01 8.5d-3\n",
         "Cu(0,0,0)U Cu(-1.8075,1.8075,25.5)U  U=0.0123 0.0085", false},
        {"a number below the double range is 0", "1\nt\nCu 0 0 1e-400\n", "Cu(0,0,0) ", false},
        {"a number below the long double range is 0 too", "1\nt\nCu 1e-5000 -1e-5000 1D-5000\n",
         "Cu(0,-0,0) ", false},
        {"signs, a leading point and a trailing one", "1\nt\nCu +.5 -0 7.\n", "Cu(0.5,-0,7) ", false},
    };
    // Fortran's D or d exponent reads like E: 2.55D+01 is 25.5 and 1.2300000000000D-02 is 0.0123.
    // Underflow reads as zero with its sign kept, so -1e-5000 shows as "-0".
    ExpectCases(cases, true);
}

// The title is read as key=value pairs, a value in double quotes or braces
// one value; only the keys themselves decide, and pbc flags are read in every
// spelling of true and false.
TEST(LwExtendedXyz, TitleKeyValuePairs)
{
    // cell opens a two-atom frame whose title starts with a Lattice key, iron supplies its atom
    // lines, and periodic is the fixed start of the refusal, which quotes the flags as written,
    // including case and brackets stripped.
    const std::string cell = "2\nLattice=\"2.87 0 0 0 2.87 0 0 0 2.87\" ";
    const std::string iron = "\nFe 0 0 0\nFe 1.435 1.435 1.435\n";
    const std::string periodic = "The file describes a periodic cell (structure 1: pbc=\"";
    const std::vector<TextCase> cases = {
        {"pbc= inside another key's value", cell + "note=\"cut pbc=F F F\" pbc=\"T T T\"" + iron,
         periodic + "T T T\")", true},
        {"a cluster whose comment holds pbc=",
         "1\ncomment=\"from a slab of pbc=T T F\" pbc=\"F F F\"\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        {"a comment holding pbc= and no pbc key", "1\ncomment=\"from pbc=T T T\"\nCu 0 0 1\n", "Cu(0,0,1) ",
         false},
        {"an escaped quote within a value", cell + "note=\"a \\\" pbc=F F F\" pbc=\"T T T\"" + iron,
         periodic + "T T T\")", true},
        {"a value in braces", cell + "note={pbc=F F F} pbc={T T T}" + iron, periodic + "T T T\")", true},
        {"Properties in braces", "1\nProperties={species:S:1:pos:R:3:Uiso:R:1}\nCu 0 0 1 0.01\n",
         "Cu(0,0,1)U  U=0.01", false},
        {"lower-case flags", cell + "pbc=\"t t t\"" + iron, periodic + "t t t\")", true},
        {"digits", cell + "pbc=\"1 1 0\"" + iron, periodic + "1 1 0\")", true},
        {"words in any case", cell + "pbc=\"False FALSE tRUE\"" + iron, periodic + "False FALSE tRUE\")",
         true},
        {"false in every spelling", cell + "pbc=\"f 0 false\"" + iron, "Fe(0,0,0) Fe(1.435,1.435,1.435) ",
         false},
        {"blanks around =", cell + "pbc = \"T T T\"" + iron, periodic + "T T T\")", true},
        {"a title without = is a plain comment", "1\nCu pbc T T T Lattice\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        // Single quotes and square brackets enclose a value too, as ASE reads
        // the title (the extended XYZ format writes arrays as [T, T, F]).
        {"flags in square brackets", cell + "pbc=[T, F, F]" + iron, periodic + "T, F, F\")", true},
        {"false flags in square brackets", cell + "pbc=[F, F, F]" + iron, "Fe(0,0,0) Fe(1.435,1.435,1.435) ",
         false},
        {"Properties in square brackets", "1\nProperties=[species:S:1:pos:R:3:Uiso:R:1]\nCu 0 0 1 0.01\n",
         "Cu(0,0,1)U  U=0.01", false},
        {"flags in single quotes", cell + "pbc='T T T'" + iron, periodic + "T T T\")", true},
        {"pbc= inside a single-quoted value", "1\ncomment='from pbc=T T T'\nCu 0 0 1\n", "Cu(0,0,1) ", false},
        // Only flags that are all false make a cluster; a key alone in a
        // title of pairs is set, as ASE reads both.
        {"a pbc key that stands alone", "1\nProperties=species:S:1:pos:R:3 pbc\nCu 0 0 1\n",
         periodic + "T\")", true},
        {"flags that are neither true nor false", cell + "pbc=\"X Y Z\"" + iron, periodic + "X Y Z\")", true},
        {"a pbc key without flags", cell + "pbc=\"\"" + iron, periodic + "\")", true},
        {"an apostrophe within a word is a letter",
         "1\nnote=Bob's Properties=species:S:1:pos:R:3:Uiso:R:1\nCu 0 0 1 0.01\n", "Cu(0,0,1)U  U=0.01",
         false},
        // Prose that holds a pair: the words Properties and Lattice without a
        // value of their own declare neither columns nor a cell (ASE refuses
        // such titles rather than reading them as either).
        {"prose titled Properties, holding pairs",
         "2\nProperties of copper: comment=\"a b\" energy=1.0\nCu 0 0 0\nCu 0 0 2.55\n",
         "Cu(0,0,0) Cu(0,0,2.55) ", false},
        {"prose titled Lattice, holding a pair",
         "2\nLattice constant 3.615 energy=1.0\nCu 0 0 0\nCu 0 0 2.55\n", "Cu(0,0,0) Cu(0,0,2.55) ", false},
        {"prose titled Properties with a five-field line",
         "1\nProperties of copper: energy=1.0\nCu 0 0 0 0.01\n", "title should include :" + kProperties,
         true},
        {"a Lattice key with a value still is a cell", cell + "energy=1.0" + iron,
         "The file describes a periodic cell (structure 1: Lattice without pbc", true},
        // A Uiso column is declared by the Properties key alone, never by the
        // same text within another key's value.
        {"Properties within another key's value declares no Uiso",
         "1\nnote={" + kProperties + "}\nCu 0 0 0 0.01\n", "title should include :" + kProperties, true},
        {"Properties within a single-quoted comment declares no Uiso",
         "1\ncomment='see " + kProperties + "'\nCu 0 0 0 0.01\n", "title should include :" + kProperties,
         true},
        {"Properties within another key's value, four fields", "1\nnote={" + kProperties + "}\nCu 0 0 1\n",
         "Cu(0,0,1) ", false},
    };
    // Only a real top-level key decides. Text such as pbc= or Properties= inside a quoted, braced,
    // bracketed or single-quoted value is ignored. Words like Properties or Lattice in a title of
    // prose, with no value of their own, are ignored too.
    ExpectCases(cases, true);
}

// A UTF-8 byte-order mark before the text is no part of it; text in UTF-16
// or UTF-32 is refused in words that say so.
TEST(LwExtendedXyz, ByteOrderMarkAndEncodings)
{
    using namespace std::string_literals;
    // The dimer text that every encoding case below is built from.
    const std::string dimer = "2\nt\nCu 0 0 0\nCu 0 0 2.55\n";
    // Putting a NUL after each byte gives the dimer as UTF-16 little-endian with no byte-order
    // mark.
    std::string utf16;
    for (char c : dimer)
        utf16 += std::string(1, c) + '\0';
    // Both UTF-16 byte orders expect this same message.
    const std::string utf16Bom =
        "The file is UTF-16 text (it begins with a UTF-16 byte-order mark), not UTF-8";
    // Big-endian is built from the same bytes: after FE FF a NUL is added and the last NUL
    // dropped, so "2\n" becomes 00 32 00 0A. The UTF-32 little-endian mark FF FE 00 00 begins with
    // the UTF-16 one, yet it must give its own UTF-32 message.
    const std::vector<TextCase> cases = {
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + dimer, "Cu(0,0,0) Cu(0,0,2.55) ", false},
        {"UTF-8 byte-order mark and CR LF",
         "\xEF\xBB\xBF"
         "1\r\nt\r\nCu 0 0 0\r\n",
         "Cu(0,0,0) ", false},
        {"UTF-16 little-endian", "\xFF\xFE"s + utf16, utf16Bom, true},
        {"UTF-16 big-endian", "\xFE\xFF\0"s + utf16.substr(0, utf16.size() - 1), utf16Bom, true},
        {"UTF-32 little-endian", "\xFF\xFE\0\0"s + utf16,
         "The file is UTF-32 text (it begins with a UTF-32 byte-order mark), not UTF-8", true},
        {"UTF-16 without a byte-order mark", utf16,
         "The file is not UTF-8 or ASCII text: line 1 holds a NUL byte, as UTF-16 text does", true},
    };
    // withU false: none of these texts declare a Uiso column.
    ExpectCases(cases, false);
}

struct ExpectedAtom
{
    std::string Species;
    double X, Y, Z;  // Angstrom
    // The negative value stands for "no U", so an expected U of 0 still requires a 1x1 U to be
    // present.
    double U;  // square Angstrom, < 0 for none
};
using ExpectedStructure = std::vector<ExpectedAtom>;

// The sites of an fcc cube of edge 3.615 Angstrom within 2.6 Angstrom of an
// emitter at the origin and at z >= 0, moved by `shift`; U `emitterU` for the
// site at the origin, `otherU` for the rest.
ExpectedStructure CopperHemisphere(const double (&shift)[3], double emitterU, double otherU)
{
    // The fcc cube is taken in half-edge steps of 1.8075 Angstrom, and a site is an fcc site when
    // i+j+k is even. A negative odd sum gives a remainder of -1 in C++, which is still not 0. The
    // 2.6 radius keeps the nearest neighbours at 1.8075*sqrt(2) = 2.556 but not the edge 3.615,
    // leaving the emitter, four neighbours at k=0 and four at k=1.
    const double half = 3.615 / 2;
    ExpectedStructure atoms;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            for (int k = 0; k <= 2; ++k)
                if ((i + j + k) % 2 == 0 && half * std::sqrt(i * i + j * j + k * k) <= 2.6)
                    atoms.push_back({"Cu", i * half + shift[0], j * half + shift[1], k * half + shift[2],
                                     i == 0 && j == 0 && k == 0 ? emitterU : otherU});
    return atoms;
}

// Every expected atom matched by one read atom of its species within 1e-9
// Angstrom, with its U (or none).
void ExpectAtoms(const LwStructure& read, const ExpectedStructure& expected)
{
    // Matching ignores order. Each expected atom takes the first unused read atom of its species
    // within 1e-9 Angstrom. The used flags stop one read atom from answering two expected atoms,
    // and equal sizes make the match one to one.
    ASSERT_EQ(read.size(), expected.size());
    std::vector<bool> used(read.size(), false);
    for (const ExpectedAtom& e : expected) {
        SCOPED_TRACE(e.Species + " at " + std::to_string(e.X) + " " + std::to_string(e.Y) + " " +
                     std::to_string(e.Z));
        bool found = false;
        for (std::size_t i = 0; i < read.size() && !found; ++i) {
            const LwLDoubleMatrix p = read[i].GetPositionAngstrom();
            if (used[i] || read[i].Atom_ != e.Species || std::fabs(static_cast<double>(p[0]) - e.X) > 1e-9 ||
                std::fabs(static_cast<double>(p[1]) - e.Y) > 1e-9 ||
                std::fabs(static_cast<double>(p[2]) - e.Z) > 1e-9)
                continue;
            used[i] = found = true;
            EXPECT_EQ(read[i].Name_, e.Species);
            // An expected U below zero requires an empty U; otherwise U must be exactly one
            // element and agree within 1e-12 square Angstrom.
            if (e.U < 0) {
                EXPECT_TRUE(read[i].U_.IsEmpty());
            } else {
                ASSERT_EQ(read[i].U_.ElementCount(), 1);
                EXPECT_NEAR(static_cast<double>(read[i].GetUAngstrom2()(0, 0)), e.U, 1e-12);
            }
        }
        EXPECT_TRUE(found);
    }
}

// The clusters of tests/physics/data/xyz, as ASE, Open Babel, gfortran and
// Windows editors write them (make_fixtures.sh there), against the atoms
// they were made of.
TEST(LwExtendedXyz, FilesWrittenByAseAndOpenBabel)
{
    const double origin[3] = {0, 0, 0};
    // The same hemisphere with no U at all, and with U 0.0123 on the emitter and 0.0085 on the
    // others.
    const ExpectedStructure hemisphere = CopperHemisphere(origin, -1, -1);
    const ExpectedStructure hemisphereU = CopperHemisphere(origin, 0.0123, 0.0085);
    const ExpectedStructure carbonMonoxide = {
        {"C", 0, 0, 0, -1},           {"O", 0, 0, 1.15, -1},
        {"Cu", 0, 0, -1.85, -1},      {"Cu", 2.556, 0, -1.85, -1},
        {"Cu", 0, 2.556, -1.85, -1},  {"Cu", -2.556, 0, -1.85, -1},
        {"Cu", 0, -2.556, -1.85, -1}, {"Cu", 1.278, 1.278, -3.6575, -1}};
    ExpectedStructure carbonMonoxideU = carbonMonoxide;
    const double u[] = {0.012, 0.015, 0.009, 0.009, 0.009, 0.009, 0.009, 0.0075};
    for (std::size_t i = 0; i < carbonMonoxideU.size(); ++i)
        carbonMonoxideU[i].U = u[i];
    // Offsets of one half-edge along two axes, so the shifted hemispheres still lie on fcc sites;
    // they are used for the second and third frames of the three-frame file.
    const double shift1[3] = {1.8075, 1.8075, 0};
    const double shift2[3] = {1.8075, 0, -1.8075};
    const std::string periodic = "The file describes a periodic cell (structure 1: pbc=\"";

    // An empty refusal means the file must read without error into exactly the listed structures.
    const struct
    {
        const char* file;
        std::vector<ExpectedStructure> structures;
        std::string refusal;  // the start of the message, when refused
    } cases[] = {
        {"ase_plain.xyz", {hemisphere}, ""},
        {"ase_extxyz.xyz", {hemisphere}, ""},
        {"ase_extxyz_uiso.xyz", {hemisphereU}, ""},
        {"ase_extxyz_uiso_crlf.xyz", {hemisphereU}, ""},
        {"ase_forces_uiso.xyz", {hemisphereU}, ""},
        {"ase_tags.xyz", {carbonMonoxide}, ""},
        {"ase_tags_uiso.xyz", {carbonMonoxideU}, ""},
        {"ase_three_frames.xyz",
         {hemisphere, CopperHemisphere(shift1, -1, -1), CopperHemisphere(shift2, 0.0123, 0.0085)},
         ""},
        {"obabel_notitle.xyz", {{{"C", 0, 0, 0, -1}, {"O", 0, 0, 1.15, -1}, {"Cu", 0, 0, -1.85, -1}}}, ""},
        {"ase_periodic_bcc_fe.xyz", {}, periodic + "T T T\")"},
        {"ase_periodic_slab.xyz", {}, periodic + "T T F\")"},
        {"ase_option_plain.xyz", {hemisphere}, ""},
        {"ase_option_comment.xyz", {hemisphere}, ""},
        {"ase_option_info_columns.xyz", {hemisphere}, ""},
        {"ase_option_results.xyz", {hemisphere}, ""},
        {"obabel_title.xyz", {hemisphere}, ""},
        // Numbers, title keys and encodings read as they are written
        // (make_fixtures.sh).
        {"ase_nan_position.xyz", {}, "Structure 1, line 6, atom 4 (Cu): \"nan\" is not a finite number"},
        {"gfortran_dformat.xyz", {hemisphereU}, ""},
        {"ase_cell_note_pbc.xyz", {}, periodic + "T T T\")"},
        {"ase_cluster_note_pbc.xyz", {hemisphere}, ""},
        {"ase_cell_pbc_lowercase.xyz", {}, periodic + "t t t\")"},
        {"ase_cell_pbc_digits.xyz", {}, periodic + "1 1 0\")"},
        {"notepad_utf8_bom.xyz", {hemisphere}, ""},
        {"notepad_utf16.xyz",
         {},
         "The file is UTF-16 text (it begins with a UTF-16 byte-order mark), not UTF-8"},
        // The cell vectors after the atoms are no further frame.
        {"ase_option_vec_cell.xyz",
         {},
         "Line 5 after structure 1 (which declares 2 atoms and holds 2) is no "
         "further structure: \"VEC1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The fixtures are found through LW_SOURCE_DIR, so the test does not depend on the working
        // directory.
        LwFileQt file(
            QString::fromStdString(std::string(LW_SOURCE_DIR) + "/tests/physics/data/xyz/" + c.file), "r");
        LwCluster cluster;
        const std::string message = ErrorText([&] { LoadExtendedXyz(cluster, file, false); });
        if (!c.refusal.empty()) {
            EXPECT_EQ(message.substr(0, c.refusal.size()), c.refusal) << message;
            continue;
        }
        EXPECT_EQ(message, "(no error)");
        EXPECT_EQ(cluster.size(), c.structures.size());
        // This skips the atom comparison after a failure; otherwise c.structures[s] would be
        // indexed past its size when fewer structures were expected than read.
        if (message != "(no error)" || cluster.size() != c.structures.size())
            continue;
        for (std::size_t s = 0; s < cluster.size(); ++s) {
            SCOPED_TRACE(s);
            ExpectAtoms(cluster[s], c.structures[s]);
        }
    }
}

// When a later frame fails, the cluster still ends up with the complete frames read before it.
TEST(LwExtendedXyz, ReadErrorKeepsTheCompleteFramesBefore)
{
    // The prior single three-atom structure must not survive: the result is replaced, not appended
    // to.
    LwCluster cluster = {LwStructure(3)};  // replaced
    // The second frame's last line has only three fields.
    EXPECT_EQ(
        ErrorText([&] { LoadExtendedXyzText(cluster, "1\na\nCu 0 0 0\n2\nb\nO 0 0 0\nO 0 0\n", false); }),
        "File is not XYZ structure");
    EXPECT_EQ(Describe(cluster), "Cu(0,0,0) ");
}

// The checked read, with true as the last argument, validates each structure. The number after
// "CLUSER:" matches the structure's zero-based index in these cases.
TEST(LwExtendedXyz, CheckedReadReportsBadStructures)
{
    const struct
    {
        const char* reason;
        const char* text;
        const char* message;
    } cases[] = {
        {"emitter off the origin", "1\nt\nCu 0 0 0\n2\nt\nCu 0 0 1\nCu 0 0 3\n",
         "Emitter shoud be located at origin (0,0,0)/CLUSER:1"},
        {"overlapping atoms", "3\nt\nCu 0 0 2\nCu 0 0 0\nO 0 0.3 2\n",
         "Atomic distance should be larger thatn 0.5A 1.vs.2/CLUSER:0"},
        {"empty structure from a negative count", "1\nt\nCu 0 0 0\n-1\nt\n",
         "Structure has no atom/CLUSER:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        LwCluster cluster;
        EXPECT_EQ(ErrorText([&] { LoadExtendedXyzText(cluster, c.text, true); }), c.message);
        // Unchecked, the same text reads without complaint.
        EXPECT_NO_THROW(LoadExtendedXyzText(cluster, c.text, false));
    }

    // The emitter is second in the text but first once the checked read has reordered the atoms.
    LwCluster cluster;
    LoadExtendedXyzText(cluster, "2\nt\nCu 0 0 2.55\nCu 0 0 0\n", true);
    // The check orders the structure by distance: the emitter first.
    EXPECT_EQ(Describe(cluster), "Cu(0,0,0) Cu(0,0,2.55) ");
}

TEST(LwExtendedXyz, SplitNonEmptyLinesAndPopFrontLine)
{
    // The prior "stale" entry is expected to be gone, so splitting replaces the deque's contents.
    std::deque<std::string> lines{"stale"};
    // LF, CR LF and a lone CR each end a line, and an empty line is dropped, including the one
    // left by CR CR LF. Trailing blanks stay, as in "d ".
    SplitNonEmptyLines(lines, "\r\na b\r\r\n\nc\rd \n");
    EXPECT_EQ(lines, (std::deque<std::string>{"a b", "c", "d "}));
    std::string line = "x";
    // PopFrontLine hands over the first line, removes it and returns true; on an empty deque it
    // returns false.
    EXPECT_TRUE(PopFrontLine(line, lines));
    EXPECT_EQ(line, "a b");
    EXPECT_EQ(lines.size(), 2u);
    lines.clear();
    EXPECT_FALSE(PopFrontLine(line, lines));
}

TEST(LwExtendedXyz, ReadsAFile)
{
    // QTemporaryDir removes the directory and the file when it goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath("dimer.xyz");
    {
        QFile out(name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("2\r\n" + QByteArray::fromStdString(kProperties) +
                  "\r\nCu 0 0 2.55 0.01\r\nCu 0 0 0 0.01\r\n");
    }
    // Both stale structures are replaced by the single structure read.
    LwCluster cluster = {LwStructure(5), LwStructure(1)};  // replaced
    LwFileQt file(name, "r");
    // The file is read through LwFileQt with checking on, so the atoms come back ordered by
    // distance and each carries Uiso 0.01.
    LoadExtendedXyz(cluster, file, true);
    // Checked, so ordered by distance.
    EXPECT_EQ(Describe(cluster), "Cu(0,0,0)U Cu(0,0,2.55)U ");
}

}  // namespace LwExtendedXyzTestFile
}  // namespace
