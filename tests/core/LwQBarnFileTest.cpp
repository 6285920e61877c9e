// LwQBarnXml and LwQBarnFile: Barn documents on files through Qt, as UTF-8;
// and files that pass between the two file classes.

#include "core/LwBarnFile.h"
#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "core/LwQBarnFile.h"
#include "core/LwUsableMemory.h"
#include "AddressSanitizerSkip.h"
#include "AddressSpaceRoom.h"
#include "BarnTestFiles.h"
#include "BarnTestText.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {
namespace LwQBarnFileTestFile {

using barn_test::ErrorText;
using barn_test::LoadSaveSample;
using barn_test::MakeSample;
using barn_test::ReadBytes;
using barn_test::SampleDocument;
using barn_test::ScratchFolder;
using barn_test::WriteBytes;

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

SampleDocument ReadWithQt(const std::string& file)
{
    LwQBarnFile doc(Q(file), "r");
    SampleDocument d;
    EXPECT_TRUE(LoadSaveSample(d, doc));
    return d;
}

SampleDocument ReadWithRuntime(const std::string& file)
{
    LwBarnFile doc(file, "r");
    SampleDocument d;
    EXPECT_TRUE(LoadSaveSample(d, doc));
    return d;
}

void WriteWithQt(const std::string& file, SampleDocument d)
{
    LwQBarnFile doc(Q(file), "w");
    LoadSaveSample(d, doc);
    doc.Save();
}

void WriteWithRuntime(const std::string& file, SampleDocument d)
{
    LwBarnFile doc(file, "w");
    LoadSaveSample(d, doc);
    doc.Save();
}

const char* const kSmallText = "<a><v>1</v></a>\n";

TEST(QBarnXml, ModeFromAQtString)
{
    EXPECT_EQ(LwQBarnXml(QString("r")).GetMode(), "r");
    EXPECT_EQ(LwQBarnXml(QString("w")).GetMode(), "w");
    for (const char* mode : {"", "R", "rw", "\xC3\xA9"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(ErrorText([&] { LwQBarnXml doc(QString::fromUtf8(mode)); }), "IlligalMode");
    }
}

TEST(QBarnFile, Utf8DocumentsRoundTripThroughBothClasses)
{
    // Accented element names and values, written by either class, read the
    // same through either class; both write the same bytes.
    ScratchFolder folder;
    SampleDocument d = MakeSample();
    WriteWithQt(folder.File("qt.xml"), d);
    WriteWithRuntime(folder.File("rt.xml"), d);
    EXPECT_EQ(ReadBytes(folder.File("qt.xml")), ReadBytes(folder.File("rt.xml")));
    for (const char* name : {"qt.xml", "rt.xml"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadWithQt(folder.File(name)), d);
        EXPECT_EQ(ReadWithRuntime(folder.File(name)), d);
    }
}

TEST(QBarnFile, AccentedElementNames)
{
    ScratchFolder folder;
    const std::string file = folder.File("\xC3\xA9l\xC3\xA9ment.xml");
    const std::string name = "Temp\xC3\xA9rature_\xC3\x85";
    {
        LwQBarnFile doc(Q(file), "w");
        doc.OpenRack("d");
        double t = 293.15;
        doc.ValueDouble(name, t, 0);
        doc.CloseRack("d");
        doc.Save();
    }
    EXPECT_EQ(ReadBytes(file), "<d><" + name + ">293.15</" + name + ">\n</d>\n");
    LwQBarnFile doc(Q(file), "r");
    ASSERT_TRUE(doc.OpenRack("d"));
    double t = 0;
    EXPECT_TRUE(doc.ValueDouble(name, t, 0));
    EXPECT_EQ(t, 293.15);
}

TEST(QBarnFile, WindowsLineEndsReadLikeLineFeeds)
{
    ScratchFolder folder;
    const std::string lf = "<?xml version=\"1.0\"?>\n<SampleDocument><Title>t</Title>\n<Count>\n5\n</Count>\n"
                           "<Energies>\n<i>1</i>\n<i>2</i>\n</Energies>\n</SampleDocument>\n";
    std::string crlf;
    for (char c : lf)
        crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
    WriteBytes(folder.File("lf.xml"), lf);
    WriteBytes(folder.File("crlf.xml"), crlf);
    LwQBarnFile a(Q(folder.File("lf.xml")), "r");
    LwQBarnFile b(Q(folder.File("crlf.xml")), "r");
    EXPECT_EQ(a.DocumentText(), b.DocumentText());
    SampleDocument da, db;
    EXPECT_TRUE(LoadSaveSample(da, a));
    EXPECT_TRUE(LoadSaveSample(db, b));
    EXPECT_EQ(da, db);
    EXPECT_EQ(da.count, 5);
    EXPECT_EQ(da.energies, (std::vector<double>{1, 2}));
}

TEST(QBarnFile, LineBreaksInsideValuesAreLostOnlyThroughQt)
{
    ScratchFolder folder;
    const std::string file = folder.File("lines.xml");
    {
        LwBarnFile doc(file, "w");
        doc.OpenRack("d");
        std::string v = "a\nb";
        doc.ValueString("v", v, "");
        doc.CloseRack("d");
        doc.Save();
    }
    std::string viaQt, viaRuntime;
    {
        LwQBarnFile doc(Q(file), "r");
        ASSERT_TRUE(doc.OpenRack("d"));
        doc.ValueString("v", viaQt, "");
    }
    {
        LwBarnFile doc(file, "r");
        ASSERT_TRUE(doc.OpenRack("d"));
        doc.ValueString("v", viaRuntime, "");
    }
    EXPECT_EQ(viaQt, "ab");
    EXPECT_EQ(viaRuntime, "a\nb");
}

TEST(QBarnFile, LoaderProgressFieldsAndByteOrderMark)
{
    ScratchFolder folder;
    WriteBytes(folder.File("bom.xml"), std::string("\xEF\xBB\xBF") + kSmallText);
    LwQBarnFile doc(Q(folder.File("bom.xml")), "r");
    EXPECT_EQ(doc.StatusText(), "Analyzing...");
    EXPECT_EQ(doc.State(), LwBarnXml::StateDone);
    ASSERT_TRUE(doc.OpenRack("a"));
    int v = 0;
    EXPECT_TRUE(doc.ValueInt("v", v, -1));
    EXPECT_EQ(v, 1);
}

TEST(QBarnFile, ReadErrors)
{
    ScratchFolder folder;
    const std::string missing = folder.File("m\xC3\xA9ssing.xml");
    EXPECT_EQ(ErrorText([&] { LwQBarnFile doc(Q(missing), "r"); }), "Cannot open:" + missing);
    EXPECT_EQ(ErrorText([&] { LwQBarnFile doc(Q(folder.File("")), "r"); }), "Cannot open:" + folder.File(""));
    WriteBytes(folder.File("broken.xml"), "<a>\n<b>1</b\n");
    EXPECT_EQ(ErrorText([&] { LwQBarnFile doc(Q(folder.File("broken.xml")), "r"); }),
              "Illigal Tag Structure");
    EXPECT_EQ(ErrorText([&] { LwQBarnFile doc(Q(folder.File("broken.xml")), "x"); }), "IlligalMode");
    const std::string huge = folder.File("huge.xml");
    WriteBytes(huge, "<a>");
    ASSERT_EQ(truncate(huge.c_str(), 2147483648LL), 0);
    EXPECT_EQ(ErrorText([&] { LwQBarnFile doc(Q(huge), "r"); }),
              "Cannot get the temp memory for xml loading");
}

TEST(QBarnFile, UnwritablePathFailsOnlyAtSave)
{
    ScratchFolder folder;
    for (const auto& row : barn_test::UnwritableNames(folder)) {
        SCOPED_TRACE(row.file);
        LwQBarnFile doc(Q(row.file), "w");  // touches no file
        doc.OpenRack("a");
        doc.CloseRack("a");
        EXPECT_EQ(ErrorText([&] { doc.Save(); }), "FILE CANNOT WRITE:" + row.file + " (" + row.reason + ")");
        // The destructor does not try again (and could not report it).
    }
}

TEST(QBarnFile, BytesThatAreNotUtf8DoNotSurviveQt)
{
    ScratchFolder folder;
    const std::string file = folder.File("bad.xml");
    {
        LwQBarnFile doc(Q(file), "w");
        doc.OpenRack("d");
        std::string v = "a\xFF"
                        "b";
        doc.ValueRawString("v", v, "");
        doc.CloseRack("d");
        doc.Save();
    }
    EXPECT_EQ(ReadBytes(file), "<d><v>a\xEF\xBF\xBD"
                               "b</v>\n</d>\n");
}

// The text a file's bytes give the reader: its lines joined without their
// ends, a line cut at a NUL byte, a leading byte-order mark dropped, bytes
// that are not UTF-8 replaced (each byte of a cut sequence; one that the
// file cuts off is dropped), a UTF-16 text with its byte-order mark decoded.
TEST(QBarnFile, LoadedTextFromEdgeBytes)
{
    using namespace std::string_literals;
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"line feeds", "<a>\nx\n</a>\n", "<a>x</a>"},
        {"no line end at the end", "<a>x</a>", "<a>x</a>"},
        {"blank lines", "\n\n<a/>\n\n\n", "<a/>"},
        {"CR LF", "<a>\r\nx\r\n</a>\r\n", "<a>x</a>"},
        {"a CR inside a line stays", "<a>x\ry</a>\n", "<a>x\ry</a>"},
        {"two CRs before a LF", "<a>x\r\r\n</a>", "<a>x\r</a>"},
        {"a CR at the very end", "<a>x</a>\r", "<a>x</a>"},
        {"a CR alone", "\r", ""},
        {"a NUL cuts its line", "<a>x\0junk\r\n</a>\n"s, "<a>x</a>"},
        {"a NUL at a line's start", "<a>\n\0</a>\n<b/>"s, "<a><b/>"},
        {"a leading byte-order mark", "\xEF\xBB\xBF<a/>\n", "<a/>"},
        {"a byte-order mark inside", "<a>\xEF\xBB\xBF</a>", "<a>\xEF\xBB\xBF</a>"},
        {"two, three and four bytes", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E</a>",
         "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E</a>"},
        {"a byte that is not UTF-8", "<a>\xFF</a>\n", "<a>\xEF\xBF\xBD</a>"},
        {"a cut sequence", "<a>\xE2\x82</a>", "<a>\xEF\xBF\xBD\xEF\xBF\xBD</a>"},
        {"a cut sequence at the very end is dropped", "<a/>\xE2\x82", "<a/>"},
        {"an overlong NUL", "<a>\xC0\x80</a>", "<a>\xEF\xBF\xBD\xEF\xBF\xBD</a>"},
        {"a surrogate", "<a>\xED\xA0\x80</a>", "<a>\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD</a>"},
        {"UTF-16 with its byte-order mark", "\xFF\xFE<\0a\0/\0>\0\n\0"s, "<a/>"},
    };
    ScratchFolder folder;
    const std::string file = folder.File("edge.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file, c.bytes);
        LwQBarnFile doc(Q(file), "r");
        EXPECT_EQ(doc.DocumentText(), c.text);
    }
}

// The lines of a text are joined in one pass over it: however many lines
// there are, the join looks at no byte more than twice, and gives the lines
// without their ends, each cut at its NUL.
TEST(QBarnFile, LineJoinLooksAtEachByteAtMostTwice)
{
    using namespace std::string_literals;
    struct Case
    {
        const char* what;
        std::string line;
        std::string joined;
    };
    const Case cases[] = {
        {"short lines", "<i>7</i>\n", "<i>7</i>"},
        {"CR LF", "<i>7</i>\r\n", "<i>7</i>"},
        {"blank lines", "\n", ""},
        {"a NUL in each line", "<i>7</i>\0junk\n"s, "<i>7</i>"},
    };
    const int lines = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "<l>\n", joined = "<l>";
        for (int k = 0; k < lines; ++k) {
            text += c.line;
            joined += c.joined;
        }
        text += "</l>";
        joined += "</l>";
        const std::size_t size = text.size();
        const std::size_t examined = JoinStreamLinesInPlace(text);
        EXPECT_EQ(text, joined);
        EXPECT_LE(examined, 2 * size);
    }
}

// A document of one 24 MB line (as the library writes a density), loaded in
// a child whose address-space limit leaves room for twice its text: the text
// is held once, not copied through a stream, a line and its UTF-8, and the
// value reads whole. With room for half its text the load is refused in the
// loader's words, naming the file and what it needed.
TEST(QBarnFile, LoadHoldsTheTextOnceUnderAnAddressSpaceLimit)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const std::size_t valueBytes = 24u << 20;
    ScratchFolder folder;
    const std::string file = folder.File("one line.xml");
    {
        std::string bytes = "<d><v>";
        bytes.reserve(valueBytes + 32);
        for (std::size_t i = 0; i < valueBytes; ++i)
            bytes.push_back(static_cast<char>('0' + i % 10));
        bytes += "</v></d>\n";
        WriteBytes(file, bytes);
    }
    struct Case
    {
        const char* what;
        std::size_t room;  // above the address space in use
        bool loads;
    };
    const Case cases[] = {
        {"room for twice the text", 2 * valueBytes, true},
        {"room for half the text", valueBytes / 2, false},
    };
    const std::string refusal =
        "Cannot get the temp memory for xml loading: the file \"" + file + "\" needs about ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int result = test_child::RunInChild([&] {
            if (!test_child::LeaveAddressSpaceRoom(c.room))
                return 10;
            try {
                LwQBarnFile doc(Q(file), "r");
                if (!c.loads)
                    return 1;
                if (!doc.OpenRack("d") || !doc.OpenRack("v"))
                    return 2;
                const std::string_view value = doc.ValueViewOf(*doc.CurrentRack());
                if (value.size() != valueBytes)
                    return 3;
                for (std::size_t i = 0; i < valueBytes; ++i)
                    if (value[i] != static_cast<char>('0' + i % 10))
                        return 3;
                return 0;
            } catch (const LwMemoryError& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                if (c.loads)
                    return 4;
                const std::string& text = e.Message();
                return text.rfind(refusal, 0) == 0 && text.find(" GB can be used here") != std::string::npos
                           ? 0
                           : 5;
            } catch (const LwError& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                return 6;
            } catch (const std::bad_alloc&) {
                return 7;
            }
        });
        EXPECT_EQ(result, 0) << "1: loaded, 2: no value, 3: not the value, 4: refused, 5: other words, "
                                "6: another error, 7: std::bad_alloc escaped, 10: no limit";
    }
}

}  // namespace LwQBarnFileTestFile
}  // namespace
