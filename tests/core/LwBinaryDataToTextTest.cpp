#include "core/LwBinaryDataToText.h"
#include "core/LwError.h"
#include "BinaryTextTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {
namespace LwBinaryDataToTextTestFile {

using binary_text::Bytes;

struct Form
{
    const char* name;
    bool standardAlphabet;
    bool standardBase64;
};

// Element name -> flags, as the matrix forms use them.
const Form kForms[] = {
    {"binary", false, false},
    {"base64", true, false},
    {"base64b", true, true},
};

const Form& FormNamed(const std::string& name)
{
    for (const Form& f : kForms)
        if (name == f.name)
            return f;
    ADD_FAILURE() << "unknown form " << name;
    return kForms[0];
}

std::string Encode(const Form& f, const Bytes& data)
{
    std::string text = "stale";
    LwBinaryDataToText().ToText(data.data(), static_cast<int>(data.size()), text, f.standardAlphabet,
                                f.standardBase64);
    return text;
}

// Bytes a decoder hands back for a block of n bytes: whole groups of three.
size_t DecodedSize(const Form& f, size_t n)
{
    const size_t groups = (n + 2) / 3;
    return 3 * (!f.standardBase64 && groups == 0 ? 1 : groups);
}

void ExpectDecodes(const Form& f, const std::string& text, const Bytes& data)
{
    Bytes out;
    int count = -1;
    LwBinaryDataToText().ToBinary(text, out, count, f.standardAlphabet, f.standardBase64);
    ASSERT_EQ(count, static_cast<int>(data.size()));
    ASSERT_EQ(out.size(), DecodedSize(f, data.size()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    // The fill of the last group is zero.
    for (size_t i = data.size(); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0) << i;
}

TEST(LwBinaryDataToText, MatchesPythonReferenceTable)
{
    // Reference texts from Python's base64 module and a separate header-form
    // encoder over bytes and struct.pack'ed floats (scripts/make_binary_text_table.py).
    const std::vector<binary_text::Case> rows = binary_text::Load();
    ASSERT_GT(rows.size(), 60u);
    for (const binary_text::Case& r : rows) {
        SCOPED_TRACE(r.form + " " + r.kind + " n=" + std::to_string(r.data.size()));
        const Form& f = FormNamed(r.form);
        EXPECT_EQ(Encode(f, r.data), r.text);
        ExpectDecodes(f, r.text, r.data);
    }
}

TEST(LwBinaryDataToText, RandomBlocksRoundTripInEveryForm)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t n = 0; n < 200; ++n) {
        Bytes data(n);
        for (auto& b : data)
            b = static_cast<unsigned char>(byte(rng));
        for (const Form& f : kForms) {
            SCOPED_TRACE(std::string(f.name) + " n=" + std::to_string(n));
            const std::string text = Encode(f, data);
            // Header forms: 8 count digits and one group at least; base64b:
            // whole groups only.
            const size_t groups = (n + 2) / 3;
            EXPECT_EQ(text.size(), f.standardBase64 ? 4 * groups : 8 + 4 * (groups ? groups : 1));
            ExpectDecodes(f, text, data);
        }
    }
}

TEST(LwBinaryDataToText, StandardBase64Decoding)
{
    const struct
    {
        const char* text;
        Bytes data;
        const char* why;
    } rows[] = {
        {"AA==", {0}, "one zero byte"},
        {"YWJj", {'a', 'b', 'c'}, "no padding"},
        {"YWI=", {'a', 'b'}, "one pad"},
        {"", {}, "empty text, empty block"},
        {"YW*j", {'a', 0x60, '#'}, "'*' is outside the alphabet and decodes as 'A' (YWAj)"},
    };
    const Form& f = FormNamed("base64b");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        ExpectDecodes(f, r.text, r.data);
    }
    // Padding anywhere is read as 'A'; the count follows the last two bytes.
    Bytes out;
    int count = -1;
    LwBinaryDataToText().ToBinaryBase64("====", out, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out, Bytes(3, 0));
}

TEST(LwBinaryDataToText, HeaderFormIgnoresForeignCharactersAndAcceptsUpperCaseCount)
{
    const Bytes abc = {'a', 'b', 'c'};
    ExpectDecodes(FormNamed("base64"), "00000003hJ2Y", abc);
    // '*' decodes as the zero character of the alphabet: 'A' or '0'.
    Bytes a, b;
    int ca = 0, cb = 0;
    LwBinaryDataToText codec;
    codec.ToBinary("00000003*J2Y", a, ca, true, false);
    codec.ToBinary("00000003AJ2Y", b, cb, true, false);
    EXPECT_EQ(a, b);
    codec.ToBinary("00000003*9So", a, ca, false, false);
    codec.ToBinary("0000000309So", b, cb, false, false);
    EXPECT_EQ(ca, 3);
    EXPECT_EQ(a, b);
    // Count field in capitals: 10 bytes in four groups.
    Bytes ten(10, 0);
    ExpectDecodes(FormNamed("binary"), "0000000A" + std::string(16, '0'), ten);
}

TEST(LwBinaryDataToText, MalformedTextsFailCleanly)
{
    const struct
    {
        const char* form;
        std::string text;
        const char* error;
        const char* why;
    } rows[] = {
        {"base64", "00000003hJ2Y1", "Illigal Data", "13 characters"},
        {"base64b", "YWJjY", "Illigal Data", "5 characters"},
        {"binary", "00000003x9S", "Illigal Data", "11 characters"},
        {"base64", "", "Size Error", "empty text: no count field"},
        {"base64", "AAAA", "Size Error", "shorter than the count field"},
        {"base64", "00000000", "Size Error", "count without any group"},
        {"base64", "00000004hJ2Y", "Size Error", "count larger than the groups"},
        {"base64", "00000000hJ2YAAAA", "Size Error", "count smaller than the groups"},
        {"binary", "00000003x9Sox9So", "Size Error", "one group too many"},
        {"base64", "ffffffffAAAA", "Size Error", "huge count, one group"},
        {"base64", "7fffffffAAAA", "Size Error", "largest count, one group"},
        {"base64", "80000002AAAA", "Size Error", "count past 32-bit int"},
        {"base64", " 0000003hJ2Y", "Illigal Data", "blank in the count"},
        {"base64", "+0000003hJ2Y", "Illigal Data", "sign in the count"},
        {"base64", "0000003ghJ2Y", "Illigal Data", "non-hex digit in the count"},
        {"binary", "0000 003x9So", "Illigal Data", "blank inside the count"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        const Form& f = FormNamed(r.form);
        Bytes out = {7, 7};
        int count = 42;
        try {
            LwBinaryDataToText().ToBinary(r.text, out, count, f.standardAlphabet, f.standardBase64);
            ADD_FAILURE() << "no error for " << r.text;
        } catch (const LwError& e) {
            EXPECT_EQ(e.Message(), r.error);
        }
        // Nothing is handed out on failure.
        EXPECT_EQ(out, (Bytes{7, 7}));
        EXPECT_EQ(count, 42);
        // Decoding into the caller's memory refuses the text the same way
        // and writes nothing.
        Bytes memory(4, 7);
        try {
            LwBinaryDataToText().ToBinaryInto(r.text, memory.data(), 0, f.standardAlphabet, f.standardBase64);
            ADD_FAILURE() << "no error for " << r.text << " into memory";
        } catch (const LwError& e) {
            EXPECT_EQ(e.Message(), r.error);
        }
        EXPECT_EQ(memory, Bytes(4, 7));
    }
}

// Decoding into the caller's memory gives the first bytes of the block and
// writes nothing past them: the reference texts, decoded in full, in part
// (one byte, all but one, the first two groups and one byte more) and not
// at all; a size beyond the block, or below 0, is refused with nothing
// written.
TEST(LwBinaryDataToText, DecodingIntoTheCallersMemory)
{
    const std::vector<binary_text::Case> rows = binary_text::Load();
    ASSERT_GT(rows.size(), 60u);
    const unsigned char untouched = 0xA5;
    for (const binary_text::Case& r : rows) {
        SCOPED_TRACE(r.form + " " + r.kind + " n=" + std::to_string(r.data.size()));
        const Form& f = FormNamed(r.form);
        const std::int64_t n = static_cast<std::int64_t>(r.data.size());
        for (const std::int64_t size : {n, std::int64_t(0), std::int64_t(1), n - 1, std::int64_t(7)}) {
            if (size < 0 || size > n)
                continue;
            SCOPED_TRACE("size " + std::to_string(size));
            Bytes memory(static_cast<size_t>(n) + 4, untouched);
            LwBinaryDataToText().ToBinaryInto(r.text, memory.data(), size, f.standardAlphabet,
                                              f.standardBase64);
            EXPECT_TRUE(std::equal(r.data.begin(), r.data.begin() + size, memory.begin()));
            EXPECT_TRUE(std::all_of(memory.begin() + size, memory.end(),
                                    [&](unsigned char b) { return b == untouched; }));
        }
        for (const std::int64_t size : {n + 1, std::int64_t(-1)}) {
            Bytes memory(static_cast<size_t>(n) + 4, untouched);
            try {
                LwBinaryDataToText().ToBinaryInto(r.text, memory.data(), size, f.standardAlphabet,
                                                  f.standardBase64);
                ADD_FAILURE() << "no error for size " << size;
            } catch (const LwError& e) {
                EXPECT_EQ(e.Message(), "Size Error");
            }
            EXPECT_EQ(memory, Bytes(static_cast<size_t>(n) + 4, untouched));
        }
    }
}

// A text cut short holds the bytes of its whole groups, at most the block's:
// blocks of 10 and 30 bytes in every form, whole, cut in half, 8 characters
// short, one short and empty. The whole text holds what DecodedCount gives.
TEST(LwBinaryDataToText, HeldCountOfATextCutShort)
{
    for (const Form& f : kForms)
        for (std::size_t n : {std::size_t(10), std::size_t(30)}) {
            Bytes data(n);
            for (std::size_t i = 0; i < n; ++i)
                data[i] = static_cast<unsigned char>(17 * i + 3);
            const std::string text = Encode(f, data);
            const std::size_t header = f.standardBase64 ? 0 : 8;
            ASSERT_EQ(LwBinaryDataToText().DecodedCount(text, f.standardBase64),
                      static_cast<std::int64_t>(n));
            const struct
            {
                const char* what;
                std::size_t length;
            } cuts[] = {
                {"whole", text.size()},
                {"cut in half", text.size() / 2},
                {"8 characters short", text.size() - 8},
                {"one character short", text.size() - 1},
                {"empty", 0},
            };
            for (const auto& c : cuts) {
                SCOPED_TRACE(testing::Message() << f.name << ", " << n << " bytes, " << c.what);
                // Bytes whose 4-character group lies whole in the text.
                const std::size_t groups = c.length >= header ? (c.length - header) / 4 : 0;
                const auto expected = static_cast<std::int64_t>(std::min(n, 3 * groups));
                EXPECT_EQ(LwBinaryDataToText().HeldCount(text.substr(0, c.length), f.standardBase64),
                          expected);
            }
        }
    // A count field that is not hexadecimal bounds nothing: the groups count.
    EXPECT_EQ(LwBinaryDataToText().HeldCount("0000003ghJ2YhJ2Y", false), 6);
}

TEST(LwBinaryDataToText, NegativeCountIsRefused)
{
    std::string text = "kept";
    const unsigned char b = 0;
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        EXPECT_THROW(LwBinaryDataToText().ToText(&b, -1, text, f.standardAlphabet, f.standardBase64),
                     LwError);
        EXPECT_EQ(text, "kept");
    }
}

}  // namespace LwBinaryDataToTextTestFile
}  // namespace
