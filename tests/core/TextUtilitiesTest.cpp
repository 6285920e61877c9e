/*
 * Checks the number-to-text writers against printf's %g and a classic-locale stream, the
 * text-to-number readers against fixed tables and strtod, and then the string helpers: trimming,
 * line, field and delimiter splitting, tag extraction and file name parts. Most checks are tables
 * of rows, with SCOPED_TRACE naming the row that fails. Random values come from fixed seeds, so
 * any failure repeats.
 */
#include "core/TextUtilities.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace TextUtilitiesTestFile {

using Lines = std::vector<std::string>;

// Reference writer using C's %g: six significant digits, trailing zeros dropped, and exponent form
// when the decimal exponent is below -4 or at least 6.
std::string PrintfG(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

TEST(NumberToText, GeneralNotationExamples)
{
    // The rows straddle the %g switch: 100000 has exponent 5 and stays fixed while 1234567 has
    // exponent 6 and goes to e-form; 0.0001 (exponent -4) stays fixed and 0.00001 (exponent -5)
    // does not.
    const struct
    {
        double value;
        const char* text;
    } rows[] = {
        {0.5, "0.5"},
        {2.0, "2"},
        {100000, "100000"},
        {1234567, "1.23457e+06"},
        {3.14159265, "3.14159"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1e-20, "1e-20"},
        {1234.5678, "1234.57"},
        {2.5e7, "2.5e+07"},
        {-0.5, "-0.5"},
        {0.0, "0"},
        {999999.5, "1e+06"},  // rounding moves the exponent past 5
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(DoubleToString(r.value), r.text);
        // The long double writer gets the same value widened, so both writers must round it to the
        // same six digits.
        EXPECT_EQ(LDoubleToString(static_cast<LDouble>(r.value)), r.text);
    }
    EXPECT_EQ(FloatToString(0.1f), "0.1");
    EXPECT_EQ(IntToString(-42), "-42");
    EXPECT_EQ(LongToString(INT32_MIN), "-2147483648");
}

TEST(NumberToText, AgreesWithPrintfGOnRandomValues)
{
    // C's "%g" is an independent implementation of the same six-digit rule.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(-30, 30);
    for (int i = 0; i < 2000; ++i) {
        // Magnitudes run from about 1e-30 to 1e31 with either sign, covering both notations and
        // rounding at the sixth digit; ASSERT stops at the first mismatch and prints v.
        const double v = mant(rng) * std::pow(10.0, expo(rng));
        ASSERT_EQ(DoubleToString(v), PrintfG(v)) << v;
    }
}

TEST(NumberToText, AgreesWithAClassicStream)
{
    // What a stream in the classic locale writes with its default settings,
    // for the widths the documents store, the special values included.
    const auto stream = [](auto v) {
        std::ostringstream os;
        // The classic locale keeps a global locale's decimal comma or digit grouping out of the
        // reference text.
        os.imbue(std::locale::classic());
        os << v;
        return os.str();
    };
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(-40, 40);
    // Both zeros, so the sign of -0 must be written as the stream writes it; the infinities and
    // NaN, spelled as the library spells them; and the range ends, whose exponents have three
    // digits.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  DBL_MAX,
                                  DBL_MIN,
                                  std::numeric_limits<double>::denorm_min()};
    for (int i = 0; i < 1000; ++i)
        values.push_back(mant(rng) * std::pow(10.0, expo(rng)));
    for (double v : values) {
        ASSERT_EQ(DoubleToString(v), stream(v)) << v;
        ASSERT_EQ(LDoubleToString(static_cast<LDouble>(v)), stream(static_cast<LDouble>(v))) << v;
        const float f = static_cast<float>(v);
        ASSERT_EQ(FloatToString(f), stream(f)) << f;
    }
    // LongToString is compared on the 32-bit extremes, 0 and -1.
    for (LwLong v : {LwLong(0), LwLong(-1), LwLong(INT32_MAX), LwLong(INT32_MIN)})
        EXPECT_EQ(LongToString(v), stream(v));
}

TEST(NumberToText, ZeroFill)
{
    EXPECT_EQ(IntToStringZeroFill(7, 3), "007");
    EXPECT_EQ(IntToStringZeroFill(1234, 3), "1234");
    // The width is a minimum: 1234 is not cut, and the zeros go before the minus sign, so -5 at
    // width 4 gives 00-5.
    EXPECT_EQ(IntToStringZeroFill(-5, 4), "00-5");
    EXPECT_EQ(IntToStringZeroFill(12, 0), "12");
}

TEST(TextToNumber, LongestNumericPrefix)
{
    // The double and float readers take the longest leading number and give 0 when there is none;
    // StringToInt stops at the first non-digit, so "1e3" gives 1 and "3.9" gives 3, truncated
    // rather than rounded.
    const struct
    {
        const char* text;
        double d;
        int i;
    } rows[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"-", 0, 0},
        {"12abc", 12, 12},
        {"3.5 kg", 3.5, 3},
        {"1e3", 1000, 1},
        {"  7.25e-3xyz", 0.00725, 7},
        {"3.9", 3.9, 3},
        {"+12", 12, 12},
        {"5eV", 5, 5},  // an exponent marker without digits is not part of the number
        {"12e", 12, 12},
        {"1.5e+", 1.5, 1},
        {"\t\n-0.25", -0.25, 0},
        {".5", 0.5, 0},
        {"12.", 12, 12},
        {"inf", 0, 0},  // stream extraction knows no "inf", "nan" or hex floats
        {"nan", 0, 0},
        {"0x10", 0, 0},
        {"- 3", 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("text: '") + r.text + "'");
        EXPECT_DOUBLE_EQ(StringToDouble(r.text), r.d);
        EXPECT_FLOAT_EQ(StringToFloat(r.text), static_cast<float>(r.d));
        EXPECT_EQ(StringToInt(r.text), r.i);
    }
}

TEST(TextToNumber, OutOfRangeSaturates)
{
    // Beyond int's range the result clamps to INT_MAX or INT_MIN; the double and float readers
    // clamp to their type's largest finite value, not to infinity.
    EXPECT_EQ(StringToInt("99999999999"), INT_MAX);
    EXPECT_EQ(StringToInt("-99999999999"), INT_MIN);
    EXPECT_EQ(StringToInt("-2147483648"), INT_MIN);
    EXPECT_EQ(StringToDouble("1e999"), DBL_MAX);
    EXPECT_EQ(StringToDouble("-1e999"), -DBL_MAX);
    EXPECT_EQ(StringToFloat("1e50"), FLT_MAX);
}

// A number is the whole text or none; the exact double the compiler makes of
// the same literal.
TEST(TextToNumber, WholeTextOrNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike the prefix readers, this one allows blanks only around the number, gives infinities
    // on overflow and a zero of the text's sign on underflow, and reads inf and nan; a comma, a D
    // exponent, hex, or two numbers make it refuse.
    const struct
    {
        const char* text;
        bool number;
        double value;
    } rows[] = {
        {"2.55", true, 2.55},
        {" \t-1.25e-3\r\n", true, -1.25e-3},
        {"+.5", true, .5},
        {"12.", true, 12.},
        {"0.1000000000000000055511151231257827", true, 0.1000000000000000055511151231257827},
        {"1e400", true, inf},
        {"-1e400", true, -inf},
        {"1e-400", true, 0.0},
        {"-1e-400", true, -0.0},
        {"inf", true, inf},
        {"2.55abc", false, 0},
        {"2.5.5", false, 0},
        {"2,55", false, 0},
        {"2.55D+01", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"+-1", false, 0},
        {"++1", false, 0},
        {"1e", false, 0},
        {"0x10", false, 0},
        {"1 2", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("text: '") + r.text + "'");
        // Starting at 7 shows that a refusal leaves the output untouched.
        double value = 7;
        EXPECT_EQ(ParseWholeNumber(r.text, value), r.number);
        const double expected = r.number ? r.value : 7;
        EXPECT_EQ(value, expected);
        // signbit separates -0.0 from 0.0, which == cannot, for the "-1e-400" row.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
    double value = 0;
    // NaN is checked apart from the table, since NaN never compares equal to itself.
    ASSERT_TRUE(ParseWholeNumber("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

// A number as written into an input: the whole text, a Fortran D exponent
// read as e, and the reason for a refusal.
TEST(TextToNumber, WrittenNumberAndItsRefusal)
{
    // D or d is read as the exponent letter; nan and the infinities, including "1D400" after
    // overflow, get their own message; only the single-comma row "-1,8075" gets the separator
    // hint, while "1,5,0" and "a,5" get the plain message.
    const struct
    {
        const char* text;
        const char* refusal;  // "" when it reads
        double value;
    } rows[] = {
        {"-0.18075D+01", "", -1.8075},
        {"2.55d1", "", 25.5},
        {" 1.5e-3 ", "", 1.5e-3},
        {"1e-400", "", 0},
        {"D5", "\"D5\" is not a number", 0},
        {"1.5dd2", "\"1.5dd2\" is not a number", 0},
        {"-1.8O75", "\"-1.8O75\" is not a number", 0},
        {"0x1p1", "\"0x1p1\" is not a number", 0},
        {"", "\"\" is not a number", 0},
        {"-1,8075", "\"-1,8075\" is not a number (the decimal separator is a point)", 0},
        {"1,5,0", "\"1,5,0\" is not a number", 0},
        {"a,5", "\"a,5\" is not a number", 0},
        {"nan", "\"nan\" is not a finite number", 0},
        {"-inf", "\"-inf\" is not a finite number", 0},
        {"1D400", "\"1D400\" is not a finite number", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("text: '") + r.text + "'");
        double value = 7;
        std::string refusal;
        const bool read = ReadFiniteNumber(r.text, value, refusal);
        EXPECT_EQ(read, *r.refusal == 0);
        // The refusal text is compared only when the read fails; what a success leaves in it is
        // not checked.
        EXPECT_EQ(read ? std::string() : refusal, r.refusal);
        EXPECT_EQ(value, read ? r.value : 7);
    }
    // Only the finiteness tells the two apart.
    double value = 0;
    std::string refusal;
    // ReadWholeNumber accepts an infinity where ReadFiniteNumber refuses it, and it refuses
    // "1.5dd2" with the same message.
    EXPECT_TRUE(ReadWholeNumber("-inf", value, refusal));
    EXPECT_EQ(value, -HUGE_VAL);
    EXPECT_FALSE(ReadWholeNumber("1.5dd2", value, refusal));
    EXPECT_EQ(refusal, "\"1.5dd2\" is not a number");
}

// A number beyond the double range, however far beyond it (and beyond the
// long double range too), reads as strtod reads it: a zero or an infinity of
// its sign, a subnormal where one is near.
TEST(TextToNumber, BeyondTheRangeAsStrtodReadsIt)
{
    // Exponents far past the long double range of about ±4932, and digit strings that shift the
    // effective exponent (0.0001e-4945, 12345678901234567890e-400), must give strtod's bits;
    // 2e-324 lies below half the smallest subnormal and rounds to zero, while 3e-324 rounds up to
    // it.
    for (const char* text : {"1e-5000", "-1e-5000", "1e-99999999999999999999", "0.0001e-4945", "123456e-5010",
                             "-0.000e0001e-400", "2e-324", "3e-324", "1e-310", "-4.9e-324", "1e5000",
                             "-1e+5000", "1e99999999999999999999", "0.001e311", "12345678901234567890e-400",
                             "1e4932", "1e-4951", "0.00000000000000000000000000000000001e-4920"}) {
        SCOPED_TRACE(std::string("text: '") + text + "'");
        double value = 7;
        const bool number = ParseWholeNumber(text, value);
        char* stop = nullptr;
        const double expected = std::strtod(text, &stop);
        // A text strtod does not consume whole, such as "-0.000e0001e-400" with its second
        // exponent, must be refused.
        EXPECT_EQ(number, *stop == '\0');
        if (!number)
            continue;
        // The bytes are compared, so a zero's sign and a subnormal's exact value must both match.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " against " << expected;
    }
}

TEST(Trim, BlankBytesAtBothEnds)
{
    EXPECT_EQ(Trim(" \t\r\n "), "");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
    // A trailing UTF-8 character (U+00E9, C3 A9) is made of bytes >= 0x80.
    EXPECT_EQ(Trim("caf\xC3\xA9"), "caf");
    // DEL (0x7F) is kept at both ends, although bytes from 0x80 up are trimmed.
    EXPECT_EQ(Trim("\x7F"
                   "a\x7F"),
              "\x7F"
              "a\x7F");
    // The explicit length keeps the NUL bytes in the string, and they are trimmed as blanks.
    EXPECT_EQ(TrimText(std::string("\0x\0", 3)), "x");
}

TEST(SplitLines, BreaksAndTheLastLine)
{
    const struct
    {
        std::string text;
        Lines lines;
        const char* why;
    } rows[] = {
        {"", {}, "empty text gives no line"},
        {"a", {"a"}, "no break"},
        {"ab\r\n", {"ab"}, "CR LF is one break, no empty last line"},
        {"\r\n\r\n", {"", ""}, "two empty lines"},
        {"a\n\nb\r\nc", {"a", "", "b", "c"}, "mixed breaks"},
        {"a\n\rb", {"a", "", "b"}, "LF CR is two breaks"},
        {"x\n  ", {"x"}, "blank last part is dropped"},
        {" a \n b ", {" a ", "b"}, "only the last line is trimmed"},
        {"a\rb\r", {"a", "b"}, "CR alone breaks"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        // The stale entry shows that SplitLines replaces what the output held instead of appending
        // to it.
        Lines out{"stale"};
        SplitLines(out, r.text);
        EXPECT_EQ(out, r.lines);
    }
}

TEST(SplitFields, SeparatorRuns)
{
    // Commas and blank bytes all separate fields and a run of them counts as one, so no empty
    // field is made; bytes of UTF-8 text stay inside their field.
    const struct
    {
        std::string line;
        Lines fields;
    } rows[] = {
        {"1, 2.5\t3", {"1", "2.5", "3"}},
        {"a,,b", {"a", "b"}},
        {"  a , b", {"a", "b"}},
        {"", {}},
        {" ,\t\r\n", {}},
        {"H\xC3\xA9 1", {"H\xC3\xA9", "1"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        Lines out{"stale"};
        SplitFields(out, r.line);
        EXPECT_EQ(out, r.fields);
    }
}

TEST(ExtractTag, Cases)
{
    // "ver" does not match the longer name "version"; the attributes keep their leading blank; a
    // missing end gives what is there with the rest left empty; and the first closing tag ends the
    // content, so nested tags of the same name are not paired.
    const struct
    {
        const char* text;
        const char* tag;
        bool found;
        const char* before;
        const char* attributes;
        const char* content;
        const char* after;
    } rows[] = {
        {"x<a>1</a>y", "a", true, "x", "", "1", "y"},
        {"<a k=\"v\">c</a>", "a", true, "", " k=\"v\"", "c", ""},
        {"<a k=\"1>2\">c</a>", "a", true, "", " k=\"1>2\"", "c", ""},  // '>' inside quotes
        {"<version>5</version>", "ver", false, "<version>5</version>", "", "", ""},
        {"no tags", "a", false, "no tags", "", "", ""},
        {"<a>open", "a", true, "", "", "open", ""},  // no closing tag
        {"<a k=\"v", "a", true, "", " k=\"v", "", ""},  // no end of the opening tag
        {"<a><a>in</a>out</a>", "a", true, "", "", "<a>in", "out</a>"},  // no pairing of nested names
        {"<b x><a>1</a>", "b", true, "", " x", "<a>1</a>", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Every output starts as "s" to show that all four are set, also when the tag is absent;
        // in that case before holds the whole text.
        std::string before = "s", attributes = "s", content = "s", after = "s";
        EXPECT_EQ(ExtractTag(r.text, r.tag, before, attributes, content, after), r.found);
        EXPECT_EQ(before, r.before);
        EXPECT_EQ(attributes, r.attributes);
        EXPECT_EQ(content, r.content);
        EXPECT_EQ(after, r.after);
    }
}

TEST(ExtractTag, GetTagInt)
{
    int v = -1;
    // The default is used when the tag is missing or empty, but text that is not a number gives 0,
    // as the prefix reader gives.
    GetTagInt("<version>12</version>", "version", v, 99);
    EXPECT_EQ(v, 12);
    GetTagInt("<other>12</other>", "version", v, 99);
    EXPECT_EQ(v, 99);
    GetTagInt("<version></version>", "version", v, 98);
    EXPECT_EQ(v, 98);
    GetTagInt("<version>x</version>", "version", v, 97);
    EXPECT_EQ(v, 0);
}

TEST(FileNames, ExtensionAndDirectory)
{
    // The extension follows the last dot of the final name part and is empty for a leading or
    // trailing dot; the directory keeps its final '/' or '\\' (either is accepted), but "/name"
    // gives an empty directory.
    const struct
    {
        const char* name;
        const char* ext;
        const char* dir;
    } rows[] = {
        {"run1.xml_cl", "xml_cl", ""},
        {"a.b.c", "c", ""},
        {".xyz", "", ""},
        {"file.", "", ""},
        {"dir.old\\file", "", "dir.old\\"},
        {"dir.old/file", "", "dir.old/"},
        {"C:\\data\\cmd_drev", "", "C:\\data\\"},
        {"name", "", ""},
        {"/name", "", ""},
        {"/usr/bin/", "", "/usr/bin/"},
        {"x/Cu.XYZ", "XYZ", "x/"},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(FileNameExtension(r.name), r.ext);
        // The two spellings of each helper must agree on every row.
        EXPECT_EQ(GetFileExtension(r.name), r.ext);
        EXPECT_EQ(FileNameDirectory(r.name), r.dir);
        EXPECT_EQ(GetFileDirectory(r.name), r.dir);
    }
}

TEST(SplitByDelimiter, KeepsEmptyPieces)
{
    struct Case
    {
        std::string text;
        std::string delimiter;
        std::vector<std::string> pieces;
    };
    // Unlike SplitFields, every delimiter splits, so adjacent or trailing ones leave empty pieces
    // and empty text gives one empty piece; a multi-byte delimiter is matched whole, so "x::y:z"
    // keeps "y:z", and an empty delimiter leaves the text whole.
    const std::vector<Case> cases = {
        {"1,,2", ",", {"1", "", "2"}},  {"", ",", {""}},
        {"a,b,", ",", {"a", "b", ""}},  {"a\r\nb", "\r", {"a", "\nb"}},
        {"x::y:z", "::", {"x", "y:z"}}, {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.delimiter);
        std::vector<std::string> pieces = {"stale"};
        SplitByDelimiter(pieces, c.text, c.delimiter);
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(SplitTextLines, DropsTheUnterminatedLastLine)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR, LF and CR LF each end one line, so "a\r\rb\n" has an empty middle line and "\n\r\n"
    // gives two empty lines, while in "a\r\nb" the final "b" has no break and is left out.
    const std::vector<Case> cases = {
        {"a\r\nb", {"a"}},      {"a\n\nb\n", {"a", "", "b"}}, {"", {}},
        {"a\rb\r", {"a", "b"}}, {"a\r\rb\n", {"a", "", "b"}}, {"\n\r\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines = {"stale"};
        SplitTextLines(lines, c.text);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace TextUtilitiesTestFile
}  // namespace
