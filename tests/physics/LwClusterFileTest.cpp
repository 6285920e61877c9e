#include "core/LwBarnFile.h"
#include "core/LwError.h"
#include "physics/LwClusterDocument.h"
#include "physics/LwClusterFile.h"
#include "physics/LwExtendedXyz.h"
#include "ErrorText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace LwClusterFileTestFile {

std::string WriteBytes(const QTemporaryDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A cluster document of one structure in the copper example's layout, the
// atoms given as "x y z" texts.
std::string Document(const std::vector<std::string>& atoms)
{
    std::string text = "<lw_crystal_structure_data><data><list_structure><structure><atoms>";
    for (const std::string& atom : atoms) {
        std::istringstream xyz(atom);
        std::string x, y, z;
        xyz >> x >> y >> z;
        text += "<i><name>Cu</name>\n<atom>Cu</atom>\n<valency>0</valency>\n<x>" + x + "</x>\n<y>" + y +
                "</y>\n<z>" + z + "</z>\n</i>\n";
    }
    return text + "</atoms>\n</structure>\n</list_structure>\n</data>\n</lw_crystal_structure_data>\n";
}

// UTF-16 little-endian with Notepad's byte-order mark.
std::string Utf16(const std::string& text)
{
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

bool SameAtoms(const LwStructure& a, const LwStructure& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 3; ++k)
            if (a[i].Position_[k] != b[i].Position_[k] || a[i].Name_ != b[i].Name_)
                return false;
    return true;
}

TEST(ReadClusterFile, ReadsAFileAsItsReaderDoes)
{
    // The copper example through the document reader alone, and an XYZ
    // text through the XYZ reader and the order by distance.
    const std::string copper = std::string(LW_SOURCE_DIR) + "/examples/copper/cluster.xml_cl";
    LwCluster expected;
    {
        LwBarnFile file(copper, "r");
        ASSERT_TRUE(LoadSaveCrystalStructureData(expected, file, false));
    }
    LwCluster read = ReadClusterFile(copper);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].size(), 43u);
    EXPECT_TRUE(SameAtoms(read[0], expected[0]));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string xyz = "3\nt\nCu 0 0 2.55\nCu 1.8 0 1.8\nCu 0 0 0\n";
    LoadExtendedXyzText(expected, xyz, false);
    SortAtomsByDistance(expected[0]);
    read = ReadClusterFile(WriteBytes(dir, "c.xyz", xyz));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(SameAtoms(read[0], expected[0]));
    EXPECT_EQ(static_cast<double>(read[0][0].Position_[2]), 0.0);
}

// `text` with the first `what` replaced by `with`.
std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

TEST(ReadClusterFile, RefusesAStructureNamingTheFile)
{
    // Its second atom, farthest from the origin, has a symbol that is none.
    std::string elementSecond = Document({"0 0 0", "0 0 5.1", "0 0 2.55"});
    elementSecond.replace(elementSecond.find("<atom>Cu", elementSecond.find("</i>")), 8, "<atom>Cx");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string copper = ReadBytes(std::string(LW_SOURCE_DIR) + "/examples/copper/cluster.xml_cl");
    ASSERT_EQ(copper.size(), 4459u);
    const std::string cut = copper.substr(0, copper.rfind("<z>"));
    std::string nul = copper;
    nul.insert(nul.find("<x>-1.8075"), 1, '\0');  // line 11 of the text
    // Hand edits that lose a ">" or a line, and a copy cut inside a tag.
    std::string lostBracket = copper;
    lostBracket.erase(lostBracket.find("</x>", lostBracket.find("<x>-1.8075")) + 3, 1);
    std::string lostLine = copper;
    const std::size_t z = lostLine.find("<z>-1.8075</z>");
    lostLine.erase(z, lostLine.find('\n', z) + 1 - z);
    const std::string cutInTag = copper.substr(0, copper.rfind("</structure>") + 8);
    const std::string close = "Atomic distance should be larger thatn 0.5A 1.vs.2/CLUSER:0";
    const std::string far =
        "Structure 1, atom 3 (Cu): coordinates must be finite and within 10000 Angstrom of the emitter";
    const struct
    {
        const char* name;
        std::string bytes;
        std::string message;  // without ": <path>"; "Document is cut short (" a beginning
    } cases[] = {
        {"cut.xml_cl", cut, "Document is cut short ("},
        {"cut_in_tag.xml_cl", cutInTag, "Document is cut short (within a tag)"},
        {"lost_bracket.xml_cl", lostBracket,
         "Illigal Tag Structure (line 11: a tag is not closed before the next one begins)"},
        {"lost_line.xml_cl", lostLine, "Structure 1, atom 3 (Cu), z: the value is missing"},
        {"comment.xml_cl", "<!-- copper, 43 atoms -->\n" + copper,
         "Illigal Tag Structure (line 1: a comment \"<!--\", which a cluster document cannot hold)"},
        {"cdata.xml_cl", Replaced(copper, "<valency>0</valency>", "<valency><![CDATA[0]]></valency>"),
         "Illigal Tag Structure (line 3: a CDATA section \"<![CDATA[\", which a cluster document cannot "
         "hold)"},
        {"doctype.xml_cl", "<?xml version=\"1.0\"?>\n<!DOCTYPE lw>\n" + copper,
         "Illigal Tag Structure (line 2: a declaration \"<!DOCTYPE\", which a cluster document cannot hold)"},
        // An XML declaration alone reads as the document without it.
        {"declaration.xml_cl", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + copper, ""},
        {"one_site.xml_cl", Document({"0 0 0", "0 0 2.55", "0 0 2.55"}), close},
        // Open Babel writes a half-occupied site of a CIF as two atoms.
        {"one_site.xyz",
         "3\n/tmp/cu.cif\nCu         0.00000        0.00000        0.00000\n"
         "Cu         0.00000        0.00000        2.55000\nCu         0.00000        0.00000        "
         "2.55000\n",
         close},
        {"far.xml_cl", Document({"0 0 0", "0 0 2.55", "0 1e300 0"}), far},
        // Atoms are named by their place in the file, also where the order
        // by distance would move them.
        {"far_second.xml_cl", Document({"0 0 0", "0 20000 0", "0 0 2.55"}),
         "Structure 1, atom 2 (Cu): coordinates must be finite and within 10000 Angstrom of the emitter"},
        {"element_second.xml_cl", elementSecond, "Error in element name: \"Cx\" (structure 1, atom 2)"},
        {"far.xyz", "3\nt\nCu 0 0 0\nCu 0 0 2.55\nCu 0 1e300 0\n", far},
        {"nul.xml_cl", nul,
         "The file is not UTF-8 or ASCII text: line 11 holds a NUL byte, as UTF-16 text does"},
        {"utf16.xml_cl", Utf16(copper),
         "The file is UTF-16 text (it begins with a UTF-16 byte-order mark), not UTF-8 or ASCII text"},
        {"no_atom.xml_cl", Document({}), "Structure 1 has no atom"},
        {"no_structure.xml_cl",
         "<lw_crystal_structure_data><data><list_structure>\n</list_structure></data>"
         "</lw_crystal_structure_data>\n",
         "Cluster is empity: "},
        {"other.xml_cl", "<lw_final_state></lw_final_state>\n", "Cluster is empity: "},
        {"apart.xml_cl", Document({"0 0 0", "0 0 2.55", "0 0.51 2.55"}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteBytes(dir, c.name, c.bytes);
        const std::string message = ErrorText([&] { ReadClusterFile(path); });
        if (c.message.empty()) {
            EXPECT_EQ(message, "(no error)");
        } else if (c.message.back() == '(') {
            EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
            EXPECT_EQ(message.substr(message.size() - path.size() - 2), ": " + path);
        } else if (c.message.back() == ' ') {
            EXPECT_EQ(message, c.message + path);
        } else {
            EXPECT_EQ(message, c.message + ": " + path);
        }
    }
}

TEST(ReadClusterFile, RunsTheProgramsCheckOnEachOrderedStructureBeforeThePairs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two structures: the first whole, the second off the origin (its
    // nearest atom at z = 1) with two atoms on one site.
    const std::string text = "2\nt\nCu 0 0 2.55\nCu 0 0 0\n3\nt\nCu 0 0 2.55\nCu 0 0 2.55\nCu 0 0 1\n";
    const std::string path = WriteBytes(dir, "two.xyz", text);
    std::vector<double> firstZ;
    const auto check = [&](const LwStructure& s) {
        firstZ.push_back(static_cast<double>(s[0].GetPositionAngstrom()[2]));
        if (firstZ.size() == 2)
            throw LwError("the program's own refusal");
    };
    EXPECT_EQ(ErrorText([&] { ReadClusterFile(path, check); }),
              "the program's own refusal/CLUSER:1: " + path);
    // Each structure reached the check ordered by distance.
    EXPECT_EQ(firstZ, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(ErrorText([&] { ReadClusterFile(path); }),
              "Atomic distance should be larger thatn 0.5A 1.vs.2/CLUSER:1: " + path);
}

TEST(ReadClusterFile, AsReadKeepsTheReadersOrderWithTheSameChecks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The emitter last, two neighbours at one distance: ordered by distance
    // the emitter comes first.
    const std::string xyz = "3\nt\nCu 0 1.8075 1.8075\nCu 1.8075 0 1.8075\nCu 0 0 0\n";
    const std::string copper = std::string(LW_SOURCE_DIR) + "/examples/copper/cluster.xml_cl";
    LwCluster inFileOrder;
    LoadExtendedXyzText(inFileOrder, xyz, false);
    const std::string path = WriteBytes(dir, "c.xyz", xyz);
    LwCluster read = ReadClusterFile(path, nullptr, LwAtomOrder::AsRead);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(SameAtoms(read[0], inFileOrder[0]));
    EXPECT_FALSE(SameAtoms(read[0], ReadClusterFile(path)[0]));
    // A cluster document's reader orders its atoms itself.
    read = ReadClusterFile(copper, nullptr, LwAtomOrder::AsRead);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(SameAtoms(read[0], ReadClusterFile(copper)[0]));

    // The checks see the atoms ordered by distance in either order.
    // In the file's order the pair is 0 and 3, ordered by distance 2 and 3.
    const std::string twice = WriteBytes(dir, "twice.xyz",
                                         "4\nt\nCu 1.8075 0 1.8075\nCu 0 1.8075 1.8075\n"
                                         "Cu 0 0 0\nCu 1.8075 0 1.8075\n");
    std::vector<double> firstZ;
    const auto check = [&](const LwStructure& s) {
        firstZ.push_back(static_cast<double>(s[0].GetPositionAngstrom()[2]));
    };
    const std::string message = ErrorText([&] { ReadClusterFile(twice, check, LwAtomOrder::AsRead); });
    EXPECT_EQ(message, "Atomic distance should be larger thatn 0.5A 2.vs.3/CLUSER:0: " + twice);
    EXPECT_EQ(message, ErrorText([&] { ReadClusterFile(twice); }));
    EXPECT_EQ(firstZ, std::vector<double>{0.0});
}

}  // namespace LwClusterFileTestFile
}  // namespace
