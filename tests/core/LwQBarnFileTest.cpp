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

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// The text a UTF-8 text stream gives, line by line, each line cut at its
// NUL: what the loader gives for every file, read here the plain way.
std::string TextStreamText(const std::string& file)
{
    QFile in(Q(file));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QTextStream stream(&in);
    stream.setCodec("UTF-8");
    std::string text;
    while (!stream.atEnd()) {
        const QByteArray line = stream.readLine().toUtf8();
        text.append(line.constData(), static_cast<std::size_t>(qstrnlen(line.constData(), line.size())));
    }
    return text;
}

// UTF-16 little-endian code units as bytes.
std::string Utf16Le(const std::vector<char16_t>& units)
{
    std::string bytes;
    for (const char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// A text that is not UTF-8 reads exactly as a text stream reads it, whatever
// stands where the stream's pieces of 16 KiB meet: a sequence or a surrogate
// pair split there, a CR LF split there, NULs, a second byte-order mark,
// UTF-16 and UTF-32 with their marks, and random mixtures of these.
TEST(QBarnFile, TextThatIsNotUtf8ReadsAsATextStreamReadsIt)
{
    using namespace std::string_literals;
    const std::size_t piece = 16384;
    // `bytes` put so that its first byte stands at `at` of the file, in a
    // value of filler.
    const auto at = [](std::size_t at, const std::string& bytes, const std::string& more = "\xFF") {
        return "<a>" + std::string(at - 3, 'x') + bytes + "y" + more + "\n</a>\n";
    };
    std::vector<std::pair<std::string, std::string>> cases = {
        {"a Latin-1 byte", "<a>caf\xE9</a>\n"},
        {"a Latin-1 byte where two pieces meet", at(piece - 1, "\xE9\xE9")},
        {"a sequence split where two pieces meet", at(piece - 2, "\xE2\x82\xAC")},
        {"a four-byte sequence split where two pieces meet", at(piece - 1, "\xF0\x9D\x84\x9E")},
        {"a cut sequence where two pieces meet", at(piece - 1, "\xE2\x82x")},
        {"CR LF split where two pieces meet", at(piece - 1, "\r\n")},
        {"a NUL where two pieces meet", at(piece, "\0junk\n"s)},
        {"a cut sequence at the very end", "<a>\xFF</a>\n\xE2\x82"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<a>\xFF</a>\n"},
        {"a byte-order mark and a Latin-1 byte", "\xEF\xBB\xBF<a>\xE9</a>\r\n"},
        {"UTF-16 little-endian", "\xFF\xFE" + Utf16Le({'<', 'a', '>', 0xE9, 0xD834, 0xDD1E, 0xD800, 'x',
                                                       0xDC00, '<', '/', 'a', '>', '\n'})},
        {"UTF-16 with a pair split where two pieces meet",
         "\xFF\xFE" + Utf16Le({'<', 'a', '>'}) + Utf16Le(std::vector<char16_t>((piece - 8) / 2, 'x')) +
             Utf16Le({0xD834, 0xDD1E, 'y', 0xD800, '<', '/', 'a', '>', 0xD800})},
        {"UTF-16 big-endian", "\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>"s},
        {"UTF-32 little-endian", "\xFF\xFE\0\0<\0\0\0a\0\0\0/\0\0\0>\0\0\0"s},
    };
    // Random mixtures, pieces and lines of every length.
    const std::vector<std::string> parts = {"x",
                                            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                            "\xE9",
                                            "\xC3\xA9",
                                            "\xE2\x82\xAC",
                                            "\xF0\x9D\x84\x9E",
                                            "\xE2\x82",
                                            "\xF0",
                                            "\n",
                                            "\r",
                                            "\r\n",
                                            "\0"s,
                                            "\xEF\xBB\xBF",
                                            "\xED\xA0\x80",
                                            "\xC0\x80"};
    std::mt19937 random(20261212);
    for (int k = 0; k < 60; ++k) {
        std::string value;
        const std::size_t length = random() % (3 * piece);
        while (value.size() < length)
            value += parts[random() % parts.size()];
        cases.emplace_back("random mixture " + std::to_string(k),
                           "<a>" + value + "\xFF\n</a>" + (k % 2 ? "\n" : "\r"));
    }
    ScratchFolder folder;
    const std::string file = folder.File("not utf-8.xml");
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        WriteBytes(file, bytes);
        const std::string expected = TextStreamText(file);
        ASSERT_FALSE(expected.empty());
        LwQBarnFile doc(Q(file), "r");
        EXPECT_EQ(doc.DocumentText(), expected);
    }
}

// A document of one 24 MB line (as the library writes a density), loaded in
// a child whose address-space limit leaves room for twice its text: the text
// is held once, not copied through a stream, a line and its UTF-8, and the
// value reads whole. So is a text with one Latin-1 byte, which is decoded
// as a text stream decodes it. With room for half its text the load is
// refused in the loader's words, naming the file and what it needed.
TEST(QBarnFile, LoadHoldsTheTextOnceUnderAnAddressSpaceLimit)
{
    LW_SKIP_UNDER_ADDRESS_SANITIZER();
    const std::size_t valueBytes = 24u << 20;
    ScratchFolder folder;
    // The value's digits, and in the second file one Latin-1 byte (a text
    // that is not UTF-8, which is decoded) that reads as U+FFFD at its end.
    // The third file's value is a third as many Latin-1 bytes, each of which
    // decodes to the three bytes of U+FFFD: its decoded text is as large.
    const std::string files[] = {folder.File("one line.xml"), folder.File("one line, Latin-1.xml"),
                                 folder.File("Latin-1.xml")};
    WriteBytes(files[2], "<d><v>" + std::string(valueBytes / 3, '\xE9') + "</v></d>\n");
    for (const std::string& file : {files[0], files[1]}) {
        std::string bytes = "<d><v>";
        bytes.reserve(valueBytes + 32);
        for (std::size_t i = 0; i < valueBytes; ++i)
            bytes.push_back(static_cast<char>('0' + i % 10));
        if (file == files[1])
            bytes += '\xE9';
        bytes += "</v></d>\n";
        WriteBytes(file, bytes);
    }
    struct Case
    {
        const char* what;
        const std::string& file;
        std::size_t room;  // above the address space in use
        bool loads;
    };
    const Case cases[] = {
        {"room for twice the text", files[0], 2 * valueBytes, true},
        {"room for half the text", files[0], valueBytes / 2, false},
        {"a Latin-1 byte, room for twice the text", files[1], 2 * valueBytes, true},
        {"a Latin-1 byte, room for half the text", files[1], valueBytes / 2, false},
        {"Latin-1 text, room for twice its bytes and less than its decoded text", files[2],
         2 * (valueBytes / 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& file = c.file;
        const bool latin1 = &file == &files[1];
        const std::string refusal =
            "Cannot get the temp memory for xml loading: the file \"" + file + "\" needs about ";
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
                if (value.size() != valueBytes + (latin1 ? 3 : 0) ||
                    (latin1 && value.substr(valueBytes) != "\xEF\xBF\xBD"))
                    return 3;
                for (std::size_t i = 0; i < valueBytes; ++i)
                    if (value[i] != static_cast<char>('0' + i % 10))
                        return 3;
                return 0;
            } catch (const LwMemoryError& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                if (c.loads)
                    return 4;
                // The words name the file and a need larger than what can be
                // had.
                const std::string& text = e.Message();
                double need = 0, usable = 0;
                const std::size_t of = text.find(" of memory ");
                const std::size_t semicolon = text.find("; ", of == std::string::npos ? 0 : of);
                if (text.rfind(refusal, 0) != 0 || semicolon == std::string::npos ||
                    std::sscanf(text.c_str() + refusal.size(), "%lf GB", &need) != 1 ||
                    std::sscanf(text.c_str() + semicolon + 2, "%lf GB can be used here", &usable) != 1 ||
                    text.find(" GB can be used here") == std::string::npos)
                    return 5;
                return need > usable && need * 1e9 >= 0.9 * valueBytes ? 0 : 8;
            } catch (const LwError& e) {
                std::fprintf(stderr, "%s\n", e.Message().c_str());
                return 6;
            } catch (const std::bad_alloc&) {
                return 7;
            }
        });
        EXPECT_EQ(result, 0) << "1: loaded, 2: no value, 3: not the value, 4: refused, 5: other words, "
                                "6: another error, 7: std::bad_alloc escaped, 8: a need that is not the "
                                "text's, 10: no limit";
    }
}

}  // namespace LwQBarnFileTestFile
}  // namespace
