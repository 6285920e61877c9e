/*
 * Tests a line-oriented file class opened in "r" or "w" mode. It reads lines ending in LF or CR
 * LF, appends all lines to a vector, reads raw bytes, writes LF-terminated lines, truncates on
 * writing, and gives errors for unopenable paths and unknown modes. A fixture gives each test a
 * temporary folder and makes and reads files there with the standard library, so the class is
 * never checked against itself. Each test opens its own LwFileQt and depends only on the bytes it
 * wrote.
 */
#include "core/LwError.h"
#include "core/LwFileQt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace LwFileQtTestFile {

using Lines = std::vector<std::string>;

class LwFileQtTest : public ::testing::Test
{
protected:
    // Without a valid temporary folder every path would point elsewhere, so the test stops at
    // once.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString Path(const char* name) const { return dir_.filePath(name); }

    // Files are made and inspected with the standard library, independently
    // of the class under test.
    QString Make(const char* name, const std::string& bytes) const
    {
        const QString path = Path(name);
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << bytes;
        return path;
    }

    static std::string Bytes(const QString& path)
    {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Only construction is tried: the object is destroyed at once when the try block ends. A
    // thrown LwError gives its message, and success gives "opened".
    static std::string OpenError(const QString& path, const std::string& mode)
    {
        try {
            LwFileQt file(path, mode);
        } catch (const LwError& e) {
            return e.Message();
        }
        return "opened";
    }

    QTemporaryDir dir_;
};

TEST_F(LwFileQtTest, ReadsLinesWithEitherLineEnd)
{
    const QString path = Make("abc.txt", "a\nb\r\nc");
    LwFileQt file(path, "r");
    std::string line;
    for (const char* expected : {"a", "b", "c"}) {
        // AtEnd stays false before "c", even though that last line has no line end.
        EXPECT_FALSE(file.AtEnd());
        file.ReadLine(line);
        EXPECT_EQ(line, expected);
    }
    EXPECT_TRUE(file.AtEnd());
    // Reading past the end gives empty text from both ReadLine and ReadAll instead of throwing.
    file.ReadLine(line);
    EXPECT_EQ(line, "");
    file.ReadAll(line);
    EXPECT_EQ(line, "");
}

TEST_F(LwFileQtTest, ReadAllLinesAppends)
{
    const struct
    {
        const char* bytes;
        Lines lines;
        const char* why;
    } rows[] = {
        {"a\nb\r\nc", {"a", "b", "c"}, "last line without line end"},
        {"a\nb\n", {"a", "b"}, "a final LF adds no empty line"},
        {"a\n\nb\n", {"a", "", "b"}, "empty lines inside are kept"},
        {"x\ry\n", {"x\ry"}, "a lone CR stays in the line"},
        {"", {}, "empty file"},
        {"\n", {""}, "one empty line"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        LwFileQt file(Make("lines.txt", r.bytes), "r");
        // Starting with "kept" shows that ReadAllLines appends to the vector instead of replacing
        // it.
        Lines lines = {"kept"};
        file.ReadAllLines(lines);
        Lines expected = {"kept"};
        expected.insert(expected.end(), r.lines.begin(), r.lines.end());
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(LwFileQtTest, ReadAllKeepsTheBytesAsTheyStand)
{
    // The explicit length 10 keeps the embedded NUL and what follows; built from the literal
    // alone, the string would stop at the NUL.
    const std::string bytes = std::string("a\nb\r\nc\0d\xff", 10);
    LwFileQt file(Make("all.txt", bytes), "r");
    std::string text;
    file.ReadAll(text);
    EXPECT_EQ(text, bytes);
    EXPECT_TRUE(file.AtEnd());
}

TEST_F(LwFileQtTest, WritesLinesWithLineFeeds)
{
    const QString path = Path("out.txt");
    {
        LwFileQt file(path, "w");
        file.WriteLines({"x", "y"});
        // An empty list writes nothing, and Write adds no line feed, so the file ends in "z".
        file.WriteLines({});
        file.Write("z");
    }
    EXPECT_EQ(Bytes(path), "x\ny\nz");
}

TEST_F(LwFileQtTest, NonAsciiTextRoundTripsAsUtf8Bytes)
{
    // "Ångström, Σ, 日本" in UTF-8, an invalid UTF-8 byte and a NUL: the file
    // holds exactly these bytes and reads them back unchanged.
    const std::string line =
        std::string("\xc3\x85ngstr\xc3\xb6m, \xce\xa3, \xe6\x97\xa5\xe6\x9c\xac \xfe\0!", 26);
    const QString path = Path("utf8.txt");
    {
        LwFileQt file(path, "w");
        file.WriteLines({line, "second"});
    }
    EXPECT_EQ(Bytes(path), line + "\nsecond\n");
    LwFileQt file(path, "r");
    std::string read;
    file.ReadLine(read);
    EXPECT_EQ(read, line);
}

TEST_F(LwFileQtTest, WriteModeTruncatesAndCreates)
{
    const QString old = Make("old.txt", "previous content\n");
    {
        // Opening for writing alone empties the file; nothing has to be written.
        LwFileQt file(old, "w");
    }
    EXPECT_EQ(Bytes(old), "");
    const QString fresh = Path("fresh.txt");
    {
        LwFileQt file(fresh, "w");
    }
    EXPECT_TRUE(QFile::exists(fresh));
    EXPECT_EQ(Bytes(fresh), "");
}

TEST_F(LwFileQtTest, OpeningFailures)
{
    const QString missing = Path("missing.txt");
    EXPECT_EQ(OpenError(missing, "r"), "FILE CANNOT OPEN:" + missing.toStdString());
    const QString noDir = Path("no/such/dir.txt");
    EXPECT_EQ(OpenError(noDir, "w"), "FILE CANNOT OPEN:" + noDir.toStdString());
    // A directory cannot be opened for reading either, and gives the same message.
    EXPECT_EQ(OpenError(dir_.path(), "r"), "FILE CANNOT OPEN:" + dir_.path().toStdString());

    // Modes are matched exactly: another case, extra letters, an empty mode and a trailing space
    // are all refused.
    for (const char* mode : {"W", "R", "rw", "wb", "", "r "}) {
        SCOPED_TRACE(mode);
        const QString path = Path("mode.txt");
        EXPECT_EQ(OpenError(path, mode), "LwFileQt::Undefined mode");
        EXPECT_FALSE(QFile::exists(path));  // nothing opened or created
    }
}

}  // namespace LwFileQtTestFile
}  // namespace
