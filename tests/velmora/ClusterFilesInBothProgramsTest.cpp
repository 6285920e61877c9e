// A cluster file gives the same atoms, or the same refusal, in cmd_drev's
// cluster loading and in velmora's "(1) Load Cluster": the files ASE, Open
// Babel, gfortran and Windows editors wrote (tests/physics/data/xyz), the
// copper example's cluster document, and the faults of hand-edited, cut and
// re-encoded ones.

#include "apps/cmd_drev/LwSimulationDocument.h"
#include "ErrorText.h"
#include "VelmoraAppTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace ClusterFilesInBothProgramsTestFile {

using namespace velmoratest;

// The reader's own words in a message that ends in `suffix` and the path.
std::string WithoutTheFile(const std::string& message, const std::string& suffix, const std::string& path)
{
    const std::string end = suffix + path;
    if (message.size() < end.size() || message.compare(message.size() - end.size(), end.size(), end) != 0)
        return "(file not named) " + message;
    return message.substr(0, message.size() - end.size());
}

// The same shape, begin indices and values.
bool SameMatrix(const LwLDoubleMatrix& a, const LwLDoubleMatrix& b)
{
    if (a.ColSize != b.ColSize || a.RowSize != b.RowSize || a.ColBegin != b.ColBegin ||
        a.RowBegin != b.RowBegin)
        return false;
    for (int c = a.ColBegin; c < a.ColBegin + a.ColSize; ++c)
        for (int r = a.RowBegin; r < a.RowBegin + a.RowSize; ++r)
            if (a(c, r) != b(c, r))
                return false;
    return true;
}

// The same atoms in the same order: name, element, position and U.
void ExpectSameAtoms(const LwCluster& a, const LwCluster& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t s = 0; s < a.size(); ++s) {
        ASSERT_EQ(a[s].size(), b[s].size()) << "structure " << s;
        for (std::size_t i = 0; i < a[s].size(); ++i) {
            const LwClusterAtom &atom = a[s][i], &other = b[s][i];
            const LwLDoubleMatrix p = atom.GetPositionAngstrom();
            EXPECT_TRUE(other.Name_ == atom.Name_ && other.Atom_ == atom.Atom_ &&
                        SameMatrix(other.Position_, atom.Position_) && SameMatrix(other.U_, atom.U_))
                << "structure " << s << ", atom " << i << ": " << atom.Name_ << " at "
                << static_cast<double>(p[0]) << " " << static_cast<double>(p[1]) << " "
                << static_cast<double>(p[2]);
        }
    }
}

// The file's bytes, as they are.
QString WriteBytes(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// UTF-16 little-endian with Notepad's byte-order mark.
QByteArray Utf16(const QByteArray& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

// The copper example's cluster document and the faults of copies of it that
// a user edited, cut short or saved in another encoding, with a structure
// from Open Babel and a hand-edited XYZ beside them.
std::vector<QString> ClusterDocumentFixtures(const QTemporaryDir& folder)
{
    const QString example = QString(LW_SOURCE_DIR) + "/examples/copper/cluster.xml_cl";
    QFile file(example);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray copper = file.readAll();
    // The second atom's block, given twice: two atoms on one site.
    const int second = copper.indexOf("<i>", copper.indexOf("</i>"));
    const QByteArray block = copper.mid(second, copper.indexOf("</i>", second) + 5 - second);
    QByteArray oneSite = copper;
    oneSite.insert(second, block);
    QByteArray far = copper, farther = copper, nul = copper;
    const int lastX = copper.lastIndexOf("<x>1.8075</x>");
    far.replace(lastX, 13, "<x>1e300</x>");
    farther.replace(lastX, 13, "<x>1e400</x>");
    nul.insert(copper.indexOf("<x>-1.8075"), '\0');
    return {
        example,
        WriteBytes(folder, "cut.xml_cl", copper.left(copper.lastIndexOf("<z>"))),
        WriteBytes(folder, "one_site.xml_cl", oneSite),
        WriteBytes(folder, "one_site.xyz",
                   "3\n/tmp/cu.cif\nCu         0.00000        0.00000        0.00000\n"
                   "Cu         0.00000        0.00000        2.55000\n"
                   "Cu         0.00000        0.00000        2.55000\n"),
        WriteBytes(folder, "far.xml_cl", far),
        WriteBytes(folder, "farther.xml_cl", farther),
        WriteBytes(folder, "far.xyz", "3\nt\nCu 0 0 0\nCu 0 0 2.55\nCu 0 1e300 0\n"),
        WriteBytes(folder, "nul.xml_cl", nul),
        WriteBytes(folder, "utf16.xml_cl", Utf16(copper)),
        WriteBytes(folder, "utf16_no_mark.xml_cl", Utf16(copper).mid(2)),
    };
}

TEST_F(VelmoraAppTest, ClusterFilesReadTheSameInCmdDrevAndVelmora)
{
    std::vector<QString> paths;
    const QDir fixtures(QString(LW_SOURCE_DIR) + "/tests/physics/data/xyz");
    for (const QString& name : fixtures.entryList({"*.xyz"}, QDir::Files, QDir::Name))
        paths.push_back(fixtures.filePath(name));
    ASSERT_GE(paths.size(), 25u);
    const struct
    {
        const char* name;
        const char* text;
    } handMade[] = {
        {"empty_title.xyz", "3\n\nCu 0 0 0\nCu 0 0 2.55\nCu 1.8075 0 1.8075\n"},
        {"atom_added.xyz", "2\nt\nCu 0 0 0\nCu 0 0 2.55\nCu 0 0 -2.55\n"},
        {"atom_removed.xyz", "3\nt\nCu 0 0 0\nCu 0 0 2.55\n"},
        {"label.xyz", "2\nt\nCu 0 0 0\nCu1 0 0 2.55\n"},
        {"negative_uiso.xyz",
         "2\nProperties=species:S:1:pos:R:3:Uiso:R:1\nCu 0 0 0 0.01\nCu 0 0 2.55 -0.01\n"},
        {"tags_quoted.xyz", "2\nProperties=\"species:S:1:pos:R:3:tags:I:1\"\nC 0 0 0 1\nO 0 0 1.15 2\n"},
        {"lattice_without_pbc.xyz", "2\nLattice=\"2.87 0 0 0 2.87 0 0 0 2.87\" "
                                    "Properties=species:S:1:pos:R:3\nFe 0 0 0\nFe 1.435 1.435 1.435\n"},
        {"suffix.xyz", "2\nt\nCu 0 0 0\nCu 0 0 2.55abc\n"},
        {"decimal_comma.xyz", "2\nt\nCu 0 0 0\nCu 0 0 2,55\n"},
        {"inf.xyz", "2\nt\nCu 0 0 0\nCu 0 inf 2.55\n"},
        {"no_frame.xyz", "Cu 0 0 0\nCu 0 0 2.55\n"},
        {"prose_properties_title.xyz",
         "2\nProperties of copper: comment=\"a b\" energy=1.0\nCu 0 0 0\nCu 0 0 2.55\n"},
        {"prose_lattice_title.xyz", "2\nLattice constant 3.615 energy=1.0\nCu 0 0 0\nCu 0 0 2.55\n"},
        {"properties_in_a_note.xyz",
         "2\nnote={Properties=\"species:S:1:pos:R:3:Uiso:R:1\"}\nCu 0 0 0 0.01\nCu 0 0 2.55 0.01\n"},
        {"below_the_long_double_range.xyz", "2\nt\nCu 0 0 1e-5000\nCu 0 0 2.55\n"},
    };
    for (const auto& h : handMade)
        paths.push_back(WriteFile(folder_, h.name, h.text));
    for (const QString& path : ClusterDocumentFixtures(folder_))
        paths.push_back(path);

    ModalAnswerer answers;
    answers.onDialog = [](QWidget* w) { w->close(); };
    int read = 0, refused = 0;
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const std::string name = path.toStdString();
        LwCluster drev;
        const std::string drevMessage = ErrorText([&] { LoadClusterFile(drev, name); });
        GetSimulationSettings().Cluster_.clear();
        answers.boxes.clear();
        LoadCluster(answers, path);
        if (drevMessage == "(no error)") {
            ++read;
            for (const auto& b : answers.boxes)
                ADD_FAILURE() << b.text;
            // velmora keeps an XYZ file's order; ordered by distance, its
            // atoms are cmd_drev's.
            LwCluster ordered = GetSimulationSettings().Cluster_;
            for (LwStructure& structure : ordered)
                SortAtomsByDistance(structure);
            ExpectSameAtoms(drev, ordered);
        } else {
            ++refused;
            EXPECT_EQ(answers.boxes.size(), 1u) << drevMessage;
            if (answers.boxes.size() != 1)
                continue;
            // One text in both, the file named at its end.
            EXPECT_EQ(answers.boxes[0].text, drevMessage);
            EXPECT_EQ(WithoutTheFile(drevMessage, ": ", name).rfind("(file not named)", 0), std::string::npos)
                << drevMessage;
            EXPECT_TRUE(GetSimulationSettings().Cluster_.empty());
        }
    }
    // Both kinds are there: the fixtures the tools wrote and the faults.
    EXPECT_EQ(read, 23);
    EXPECT_EQ(refused, 27);
}

}  // namespace ClusterFilesInBothProgramsTestFile
}  // namespace
