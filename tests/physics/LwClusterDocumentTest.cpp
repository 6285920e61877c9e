/*
 * Tests reading and writing cluster documents through LoadSaveCrystalStructureData. The same call
 * fills the cluster from a parsed text or from a file opened with "r", and fills a document opened
 * with "w" from the cluster. On reading, each structure is ordered by distance. The check flag
 * then validates the cluster, adding "/CLUSER:" and the structure index to a failure. The tests
 * cover U in Angstrom squared stored in metres squared, defaults for absent values, the exact
 * written layout, a 300-structure round trip through a file, and the refusal of any coordinate, U
 * or valency text that is not one whole finite number, with a message naming structure, atom and
 * field.
 */
#include "core/LwBarnFile.h"
#include "core/LwBarnXml.h"
#include "physics/LwClusterDocument.h"
#include "BarnTestText.h"
#include "ErrorText.h"
#include "ReferenceConstants.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace LwClusterDocumentTestFile {

using barn_test::Parse;
using barn_test::WrittenText;

// Coordinates and U are stored with six significant digits in Angstrom.
constexpr double kMetreTolerance = 1e-24;
// 1e-36 m² is 1e-16 square Angstrom, well inside six significant digits of the U values used.
constexpr double kSquareMetreTolerance = 1e-36;

// One atom element with name and copper symbol; `values` supplies the remaining child elements
// verbatim.
std::string AtomRack(const std::string& name, const std::string& values)
{
    return "<i><name>" + name + "</name>\n<atom>Cu</atom>\n" + values + "</i>\n";
}

// Each inner list becomes one structure; an empty inner list gives a structure with no atoms.
std::string Document(const std::vector<std::vector<std::string>>& structures)
{
    std::string text = "<lw_crystal_structure_data><data><list_structure>";
    for (const auto& atoms : structures) {
        text += "<structure><atoms>";
        for (const std::string& atom : atoms)
            text += atom;
        text += "</atoms>\n</structure>\n";
    }
    return text + "</list_structure>\n</data>\n</lw_crystal_structure_data>\n";
}

std::string At(const std::string& name, const char* x, const char* y, const char* z)
{
    return AtomRack(name, std::string("<x>") + x + "</x>\n<y>" + y + "</y>\n<z>" + z + "</z>\n");
}

// EXPECT rather than ASSERT, so the cluster is returned for inspection even if the call reports
// failure.
LwCluster Read(const std::string& text, bool check)
{
    LwCluster cluster;
    auto doc = Parse(text);
    EXPECT_TRUE(LoadSaveCrystalStructureData(cluster, *doc, check));
    return cluster;
}

// Saves into a new writable document and returns its text exactly as laid out.
std::string Written(LwCluster cluster)
{
    LwBarnXml doc("w");
    EXPECT_TRUE(LoadSaveCrystalStructureData(cluster, doc, true));
    return WrittenText(doc);
}

// Indexes the position from 0 directly, which the atom tests show is where a 3-vector starts.
LwClusterAtom AtomAt(const std::string& name, LDouble x, LDouble y, LDouble z)
{
    LwClusterAtom atom;
    atom.Name_ = name;
    atom.Atom_ = "Cu";
    LwLDoubleMatrix v(3);
    v[0] = x;
    v[1] = y;
    v[2] = z;
    atom.SetPositionAngstrom(v);
    return atom;
}

TEST(LwClusterDocument, ReadingOrdersEachStructureByDistance)
{
    // "far" comes first in the text, and reading moves the emitter ahead of it. The 1 Angstrom
    // coordinate is stored as 1e-10 m, and with no MSD element U stays empty.
    const LwCluster cluster =
        Read(Document({{At("far", "1", "0", "0"), At("emitter", "0", "0", "0")}}), false);
    ASSERT_EQ(cluster.size(), 1u);
    ASSERT_EQ(cluster[0].size(), 2u);
    EXPECT_EQ(cluster[0][0].Name_, "emitter");
    EXPECT_EQ(cluster[0][1].Name_, "far");
    EXPECT_EQ(cluster[0][1].Atom_, "Cu");
    EXPECT_NEAR(static_cast<double>(cluster[0][1].Position_[0]), 1e-10, kMetreTolerance);
    EXPECT_TRUE(cluster[0][1].U_.IsEmpty());
}

TEST(LwClusterDocument, CheckFlagValidatesTheCluster)
{
    // Structure indices in the messages count from 0, so the third structure is 2.
    EXPECT_NO_THROW(Read(Document({{At("a", "1", "0", "0"), At("b", "0", "0", "0")}}), true));
    const struct
    {
        const char* reason;
        std::string text;
        const char* message;
    } cases[] = {
        {"atoms 0.3 A apart", Document({{At("a", "0.3", "0", "0"), At("b", "0", "0", "0")}}),
         "Atomic distance should be larger thatn 0.5A 0.vs.1/CLUSER:0"},
        {"emitter off the origin", Document({{At("a", "1", "0", "0"), At("b", "0", "0", "0.3")}}),
         "Emitter shoud be located at origin (0,0,0)/CLUSER:0"},
        {"third structure without atoms", Document({{At("a", "0", "0", "0")}, {At("a", "0", "0", "0")}, {}}),
         "Structure has no atom/CLUSER:2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        LwCluster cluster;
        auto doc = Parse(c.text);
        EXPECT_EQ(ErrorText([&] { LoadSaveCrystalStructureData(cluster, *doc, true); }), c.message);
        // Every structure was read (and ordered) before the check.
        EXPECT_FALSE(cluster.empty());
        // Without the flag the same document reads without complaint.
        EXPECT_NO_THROW(Read(c.text, false));
    }
}

TEST(LwClusterDocument, IsotropicU)
{
    const LwCluster cluster =
        Read(Document({{AtomRack("a", "<MSD_iso><U_iso>0.005</U_iso>\n</MSD_iso>\n")}}), false);
    const LwLDoubleMatrix& u = cluster[0][0].U_;
    ASSERT_EQ(u.ColSize, 1);
    ASSERT_EQ(u.RowSize, 1);
    EXPECT_NEAR(static_cast<double>(u(0, 0)), 5e-23, kSquareMetreTolerance);
    EXPECT_NE(Written(cluster).find("<MSD_iso><U_iso>0.005</U_iso>\n</MSD_iso>\n"), std::string::npos);
}

TEST(LwClusterDocument, AnisotropicUIsMirrored)
{
    const std::string aniso = "<MSD_aniso><aniso_U_11>0.01</aniso_U_11>\n<aniso_U_12>0.002</aniso_U_12>\n"
                              "<aniso_U_13>0.003</aniso_U_13>\n<aniso_U_22>0.02</aniso_U_22>\n"
                              "<aniso_U_23>0.004</aniso_U_23>\n<aniso_U_33>0.03</aniso_U_33>\n</MSD_aniso>\n";
    // Only the upper triangle is given; reading mirrors 12, 13 and 23 into 21, 31 and 32.
    const double expected[3][3] = {{0.01, 0.002, 0.003}, {0.002, 0.02, 0.004}, {0.003, 0.004, 0.03}};
    // The second pass puts an isotropic value before the anisotropic one. The result is still the
    // 3x3 matrix, and writing emits only MSD_aniso.
    for (const std::string& extra :
         {std::string(), std::string("<MSD_iso><U_iso>0.5</U_iso>\n</MSD_iso>\n")}) {
        SCOPED_TRACE(extra.empty() ? "aniso only" : "iso and aniso: aniso wins");
        const LwCluster cluster = Read(Document({{AtomRack("a", extra + aniso)}}), false);
        const LwLDoubleMatrix& u = cluster[0][0].U_;
        ASSERT_EQ(u.ColSize, 3);
        ASSERT_EQ(u.RowSize, 3);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(static_cast<double>(u(a, b)), expected[a][b] * Reference::SquareAngstrom_m2,
                            kSquareMetreTolerance)
                    << a << "," << b;
        const std::string written = Written(cluster);
        EXPECT_NE(written.find(aniso), std::string::npos) << written;
        EXPECT_EQ(written.find("MSD_iso"), std::string::npos);
    }
}

TEST(LwClusterDocument, MissingValuesTakeTheDefaultsOfANewAtom)
{
    // An atom with only y given: x and z stay 0 and the rest keeps a new atom's values.
    const LwCluster cluster = Read(Document({{"<i><y>2</y>\n</i>\n"}}), false);
    const LwClusterAtom& atom = cluster[0][0];
    EXPECT_EQ(atom.Position_[0], 0);
    EXPECT_NEAR(static_cast<double>(atom.Position_[1]), 2e-10, kMetreTolerance);
    EXPECT_EQ(atom.Position_[2], 0);
    EXPECT_EQ(atom.Name_, "");
    EXPECT_EQ(atom.Atom_, "");
    EXPECT_EQ(atom.Valency_, 0.0);
    EXPECT_TRUE(atom.U_.IsEmpty());
}

TEST(LwClusterDocument, WritesTheAtomLayout)
{
    // The < and > of the name are escaped as &lt; and &gt;. The order is name, atom, valency, x,
    // y, z, with no MSD element when U is empty.
    LwClusterAtom atom = AtomAt("Cu<1>", 1.5, 0, -2.55);
    atom.Valency_ = 2;
    EXPECT_EQ(Written({{atom}}),
              "<lw_crystal_structure_data><data><list_structure><structure><atoms>"
              "<i><name>Cu&lt;1&gt;</name>\n<atom>Cu</atom>\n<valency>2</valency>\n"
              "<x>1.5</x>\n<y>0</y>\n<z>-2.55</z>\n</i>\n"
              "</atoms>\n</structure>\n</list_structure>\n</data>\n</lw_crystal_structure_data>\n");
}

TEST(LwClusterDocument, ManyStructuresRoundTripThroughAFile)
{
    LwCluster cluster;
    // The second atom's x is 1 + 0.01 s Angstrom, so each structure is distinct; only the last
    // carries a U.
    for (int s = 0; s < 300; ++s)
        cluster.push_back({AtomAt("e", 0, 0, 0), AtomAt("s" + std::to_string(s), 1 + 0.01 * s, 0.5, -2)});
    LwLDoubleMatrix u(1, 1);
    u(0, 0) = 0.0075;
    cluster[299][1].SetUAngstrom2(u);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath("cluster.xml_cl").toStdString();
    {
        // Scoped, so the writing file object is gone before the same path is opened for reading.
        LwBarnFile out(name, "w");
        EXPECT_TRUE(LoadSaveCrystalStructureData(cluster, out, true));
        out.Save();
    }
    LwCluster back;
    LwBarnFile in(name, "r");
    EXPECT_TRUE(LoadSaveCrystalStructureData(back, in, true));
    ASSERT_EQ(back.size(), 300u);
    for (int s = 0; s < 300; ++s) {
        ASSERT_EQ(back[s].size(), 2u);
        EXPECT_EQ(back[s][1].Name_, "s" + std::to_string(s));
        EXPECT_NEAR(static_cast<double>(back[s][1].Position_[0]), (1 + 0.01 * s) * Reference::Angstrom_m,
                    kMetreTolerance);
    }
    // 0.0075 square Angstrom is 7.5e-23 m².
    EXPECT_NEAR(static_cast<double>(back[299][1].U_(0, 0)), 0.0075e-20, kSquareMetreTolerance);
}

TEST(LwClusterDocument, MissingRacksAreNotErrors)
{
    LwCluster cluster = {{AtomAt("kept", 0, 0, 0)}};
    {
        // Without the cluster root the call returns false. With the root but no data it returns
        // true. Either way the cluster keeps its atoms.
        auto doc = Parse("<other></other>\n");
        EXPECT_FALSE(LoadSaveCrystalStructureData(cluster, *doc, true));
    }
    {
        auto doc = Parse("<lw_crystal_structure_data></lw_crystal_structure_data>\n");
        EXPECT_TRUE(LoadSaveCrystalStructureData(cluster, *doc, false));
    }
    ASSERT_EQ(cluster.size(), 1u);
    EXPECT_EQ(cluster[0][0].Name_, "kept");
    // No structures means nothing to check, so even with the flag the read gives an empty cluster.
    EXPECT_TRUE(Read(Document({}), true).empty());
}

// The shipped copper document with its first "<x>-1.8075</x>" (the second
// atom of the file) replaced by `x`, written to `name`.
void WriteCopperWithX(const std::string& name, const std::string& x)
{
    // The whole file is read in binary, so line ends and bytes are kept as they are.
    std::ifstream in(std::string(LW_SOURCE_DIR) + "/examples/copper/cluster.xml_cl", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string original = "<x>-1.8075</x>";
    const std::size_t at = text.find(original);
    // An ASSERT in a void function returns from it, leaving the test file unwritten.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, original.size(), "<x>" + x + "</x>");
    std::ofstream(name, std::ios::binary) << text;
}

TEST(LwClusterDocument, APositionIsOneWholeFiniteNumberOrTheFileIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string name = dir.filePath("cluster.xml_cl").toStdString();
    // The check flag is off, so only the parsing of the edited x can fail; a refusal ends with ":
    // " and the file path.
    const auto readCopper = [&](const std::string& x, LwCluster& cluster) {
        WriteCopperWithX(name, x);
        LwBarnFile file(name, "r");
        LoadSaveCrystalStructureData(cluster, file, false);
    };
    const std::string atom = "Structure 1, atom 2 (Cu), x: ";
    const struct
    {
        const char* x;
        const char* refusal;
    } refused[] = {
        {"-1.8O75", "\"-1.8O75\" is not a number"},
        {"nan", "\"nan\" is not a finite number"},
        {"inf", "\"inf\" is not a finite number"},
        {"-infinity", "\"-infinity\" is not a finite number"},
        {"1e400", "\"1e400\" is not a finite number"},
        {"abc", "\"abc\" is not a number"},
        {"", "\"\" is not a number"},
        {"0x1p1", "\"0x1p1\" is not a number"},
        {"-1.8075 2", "\"-1.8075 2\" is not a number"},
        {"-1,8075", "\"-1,8075\" is not a number (the decimal separator is a point)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string("x: '") + c.x + "'");
        LwCluster cluster;
        EXPECT_EQ(ErrorText([&] { readCopper(c.x, cluster); }), atom + c.refusal + ": " + name);
    }

    // The same atoms as the file as shipped, to the bit, for every way of
    // writing -1.8075.
    LwCluster shipped;
    readCopper("-1.8075", shipped);
    ASSERT_EQ(shipped.size(), 1u);
    ASSERT_EQ(shipped[0].size(), 43u);
    // A Fortran D exponent in either case, an e exponent, surrounding whitespace and a trailing
    // zero must all give the same bits as -1.8075.
    for (const char* x : {"-0.18075D+01", "-0.18075d+01", "-18.075e-1", " -1.8075\n", "-1.80750"}) {
        SCOPED_TRACE(std::string("x: '") + x + "'");
        LwCluster cluster;
        ASSERT_EQ(ErrorText([&] { readCopper(x, cluster); }), "(no error)");
        ASSERT_EQ(cluster.size(), 1u);
        ASSERT_EQ(cluster[0].size(), 43u);
        for (std::size_t a = 0; a < 43; ++a)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(cluster[0][a].Position_[i], shipped[0][a].Position_[i]) << a << "," << i;
    }
    // Exactly one atom lies at (-1.8075, -1.8075, 0) Angstrom, so the edit affects a single site.
    const auto atSecondSite = [](const LwClusterAtom& a) {
        return std::fabs(static_cast<double>(a.Position_[0]) + 1.8075e-10) < kMetreTolerance &&
               std::fabs(static_cast<double>(a.Position_[1]) + 1.8075e-10) < kMetreTolerance &&
               a.Position_[2] == 0;
    };
    EXPECT_EQ(std::count_if(shipped[0].begin(), shipped[0].end(), atSecondSite), 1);
}

TEST(LwClusterDocument, AUValueIsOneWholeFiniteNumberNamedByItsStructureAndAtom)
{
    const std::string origin = At("e", "0", "0", "0");
    // A trailing "x" makes the U value not a number. The messages count structures and atoms from
    // 1 in file order and name the atom by its <name>.
    const std::string iso = AtomRack("Cu1", "<x>1</x>\n<MSD_iso><U_iso>0.005x</U_iso>\n</MSD_iso>\n");
    const std::string aniso =
        AtomRack("Cu2", "<z>1</z>\n<MSD_aniso><aniso_U_11>0.01</aniso_U_11>\n<aniso_U_23>nan</aniso_U_23>\n"
                        "</MSD_aniso>\n");
    const struct
    {
        const char* reason;
        std::string text;
        const char* message;
    } cases[] = {
        {"U_iso of the second atom", Document({{origin, iso}}),
         "Structure 1, atom 2 (Cu1), U_iso: \"0.005x\" is not a number"},
        {"aniso_U_23 in the third structure", Document({{origin}, {origin}, {origin, origin, aniso}}),
         "Structure 3, atom 3 (Cu2), aniso_U_23: \"nan\" is not a finite number"},
        {"y of the first atom", Document({{At("e", "0", "1e-5000x", "0")}}),
         "Structure 1, atom 1 (e), y: \"1e-5000x\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        LwCluster cluster;
        auto doc = Parse(c.text);
        EXPECT_EQ(ErrorText([&] { LoadSaveCrystalStructureData(cluster, *doc, false); }), c.message);
    }
    // "5D-3" reads as 5e-3 square Angstrom, which is 5e-23 m².
    const LwCluster read = Read(
        Document({{origin, AtomRack("Cu1", "<x>1</x>\n<MSD_iso><U_iso>5D-3</U_iso>\n</MSD_iso>\n")}}), false);
    EXPECT_NEAR(static_cast<double>(read[0][1].U_(0, 0)), 5e-23, kSquareMetreTolerance);
}

// The valency (by which velmora picks the ion's scattering factor) may be left out, as in a document
// derived from an XYZ file; written, it is one whole finite number.
TEST(LwClusterDocument, AValencyIsOneWholeFiniteNumberOrLeftOut)
{
    const auto withValency = [](const std::string& valency) {
        return Document({{AtomRack("Cu1", "<valency>" + valency + "</valency>\n<x>1</x>\n")}});
    };
    const struct
    {
        const char* valency;
        const char* refusal;
    } refused[] = {
        {"2O", "\"2O\" is not a number"}, {"abc", "\"abc\" is not a number"},
        {"", "\"\" is not a number"},     {"nan", "\"nan\" is not a finite number"},
        {"2+", "\"2+\" is not a number"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string("valency: '") + c.valency + "'");
        LwCluster cluster;
        auto doc = Parse(withValency(c.valency));
        EXPECT_EQ(ErrorText([&] { LoadSaveCrystalStructureData(cluster, *doc, false); }),
                  std::string("Structure 1, atom 1 (Cu1), valency: ") + c.refusal);
    }
    // Plain, Fortran-exponent, whitespace-padded and negative valencies are accepted; the leading
    // '-' picks which of the two values is expected.
    for (const char* valency : {"2", "2D0", " 2.0\n", "-1"}) {
        SCOPED_TRACE(std::string("valency: '") + valency + "'");
        const LwCluster read = Read(withValency(valency), false);
        EXPECT_EQ(read[0][0].Valency_, valency[0] == '-' ? -1.0 : 2.0);
    }
    // A missing valency reads as 0.
    EXPECT_EQ(Read(Document({{At("Cu1", "1", "0", "0")}}), false)[0][0].Valency_, 0.0);
}

}  // namespace LwClusterDocumentTestFile
}  // namespace
