/*
 * Table tests for the path helpers, whose std::string and QString forms must agree case by case:
 * ReplaceExtension swaps only the file name's last suffix, GetFileName and GetDirectoryPart split
 * at the last separator found from index 2 on, and the QString forms keep non-ASCII directory
 * names.
 */
#include "core/TextUtilities.h"
#include "fgraph/LwQStringPaths.h"
#include "GlobalLocaleGuard.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace {
namespace LwQStringPathsTestFile {

struct PathCase
{
    std::string path;
    std::string argument;
    std::string expected;
};

TEST(LwQStringPaths, ReplaceExtensionFollowsTheDotAndSeparatorRules)
{
    // A dot in the directory part is no extension ("dir.d/file"), a leading dot is a hidden name
    // rather than an extension, and an empty argument only strips the suffix.
    const std::vector<PathCase> cases = {
        {"dir.d/file", ".ini", "dir.d/file.ini"},
        {"dir.d\\file", ".ini", "dir.d\\file.ini"},
        {"file.tar.gz", ".csv", "file.tar.csv"},
        {".hidden", ".ini", ".hidden.ini"},
        {"a.b", "", "a"},
        {"x/a.", ".txt", "x/a.txt"},
        {"noext", ".ini", "noext.ini"},
        {"", ".ini", ".ini"},
        {"C:/p/prog.exe", ".ini", "C:/p/prog.ini"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path + " + " + c.argument);
        EXPECT_EQ(ReplaceExtension(c.path, c.argument), c.expected);
        EXPECT_EQ(ReplaceExtensionQString(QString::fromStdString(c.path), QString::fromStdString(c.argument)),
                  QString::fromStdString(c.expected));
    }
}

TEST(LwQStringPaths, GetFileNameAndDirectoryPartSplitAtTheLastSeparatorFromIndexTwo)
{
    // path, file name, directory part
    const std::vector<PathCase> cases = {
        {"a/b", "a/b", ""},
        {"/b", "/b", ""},
        {"C:/x/y.txt", "y.txt", "C:/x"},
        {"C:\\x\\y.txt", "y.txt", "C:\\x"},
        {"C:/x/", "", "C:/x/"},
        {"y.txt", "y.txt", ""},
        {"", "", ""},
        {"ab/c", "c", "ab"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileName(c.path), c.argument);
        EXPECT_EQ(GetDirectoryPart(c.path), c.expected);
        EXPECT_EQ(GetFileNameQString(QString::fromStdString(c.path)), QString::fromStdString(c.argument));
        EXPECT_EQ(GetDirectoryPartQString(QString::fromStdString(c.path)),
                  QString::fromStdString(c.expected));
    }
}

TEST(LwQStringPaths, QStringPathFormsOfTheCoreRulesKeepNonAsciiNames)
{
    const QString path = QString::fromUtf8("/daten/\xE6\xB8\xAC\xE5\xAE\x9A/run1.xml_cl");
    EXPECT_EQ(FileNameExtensionQString(path), QString("xml_cl"));
    EXPECT_EQ(FileNameDirectoryQString(path), QString::fromUtf8("/daten/\xE6\xB8\xAC\xE5\xAE\x9A/"));
    EXPECT_EQ(GetFileNameQString(path), QString("run1.xml_cl"));
    EXPECT_EQ(ReplaceExtensionQString(path, ".ini"),
              QString::fromUtf8("/daten/\xE6\xB8\xAC\xE5\xAE\x9A/run1.ini"));
}

TEST(LwQStringPaths, IniFileNameLiesBesideTheProgram)
{
    const GlobalLocaleGuard locale;  // the file-name locale is set first
    const QString name = GetIniFileName(".ini");
    // With no extension on the binary's path, ".ini" is appended rather than replacing a suffix.
    EXPECT_EQ(name, QCoreApplication::applicationFilePath() + ".ini");  // test binary has no extension
}

}  // namespace LwQStringPathsTestFile
}  // namespace
