// Value elements of the Barn document: flags, numbers, texts, the built-in
// lists and the generic list of records.

#include "core/LwBarnXml.h"
#include "core/TextUtilities.h"
#include "BarnTestText.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
namespace LwBarnXmlValuesTestFile {

using barn_test::Parse;
using barn_test::WriteInD;
using barn_test::WrittenText;

// A read-mode document whose current rack is the top rack "d" of `text`.
std::unique_ptr<LwBarnXml> ReadInD(const std::string& text)
{
    // Parse gives a document in read mode. A failed OpenRack is only recorded by EXPECT_TRUE, so
    // the caller still gets the document, with whatever rack is current.
    auto doc = Parse(text);
    EXPECT_TRUE(doc->OpenRack("d"));
    return doc;
}

// %g at its default precision gives six significant digits, drops trailing zeros and switches to
// exponent form for large or small magnitudes. For example, 300.0 gives "300", 1234567.0 gives
// "1.23457e+06" and -2.5e-12 gives "-2.5e-12"; 64 bytes holds any such text.
std::string PrintfG(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// ---------------------------------------------------------------------------
// Scalars

TEST(BarnValues, NumbersAreStoredWithSixSignificantDigits)
{
    // The rows cover zero, whole numbers, values cut past six digits, a tiny and a huge magnitude,
    // and 1e300, which lies beyond the float range.
    const double rows[] = {0.0, 300.0, 3.14159265, 0.1234567, 1234567.0, -2.5e-12, 1e300, 6.02214076e23};
    for (double v : rows) {
        SCOPED_TRACE(v);
        // %g prints the same six-digit general form, independently of the
        // stream formatting behind DoubleToString.
        const std::string expected = PrintfG(v);
        const std::string text = WriteInD([&](LwBarnXml& doc) {
            double d = v;
            float f = static_cast<float>(v);
            LDouble l = static_cast<LDouble>(v);
            doc.ValueDouble("d", d, 0);
            // The "f" element is written and checked only when the value fits below FLT_MAX, so
            // the 1e300 row has no "f" element.
            if (std::fabs(v) < FLT_MAX)
                doc.ValueFloat("f", f, 0);
            doc.ValueLDouble("l", l, 0);
        });
        // The element "d" inside the rack "d" must hold exactly the %g text followed by a newline;
        // for example, 3.14159265 must appear as "<d>3.14159</d>\n".
        EXPECT_NE(text.find("<d>" + expected + "</d>\n"), std::string::npos) << text;
        EXPECT_NE(text.find("<l>" + expected + "</l>\n"), std::string::npos) << text;
        auto doc = ReadInD(text);
        double d = -1;
        LDouble l = -1;
        EXPECT_TRUE(doc->ValueDouble("d", d, -1));
        // What comes back is the parse of the six-digit text, not the value written: 0.1234567
        // reads as 0.123457.
        EXPECT_EQ(d, std::strtod(expected.c_str(), nullptr));
        if (std::fabs(v) < FLT_MAX) {
            float f = -1;
            EXPECT_TRUE(doc->ValueFloat("f", f, -1));
            // The float is compared with the %g text of the float itself, because narrowing to
            // float can change the value before it is printed.
            EXPECT_EQ(f, std::strtof(PrintfG(static_cast<float>(v)).c_str(), nullptr));
        }
        EXPECT_TRUE(doc->ValueLDouble("l", l, -1));
        // Read through a double in both widths of LDouble.
        EXPECT_EQ(l, static_cast<LDouble>(std::strtod(expected.c_str(), nullptr)));
    }
}

TEST(BarnValues, PiIsReadBackWithSixDigits)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        double pi = 3.14159265;
        doc.ValueDouble("pi", pi, 0);
    });
    // The layout is exact: each value element and the rack's closing tag are each followed by one
    // newline, with nothing between "<d>" and the first element.
    EXPECT_EQ(text, "<d><pi>3.14159</pi>\n</d>\n");
    auto doc = ReadInD(text);
    double pi = 0;
    doc->ValueDouble("pi", pi, 0);
    // The digits past the sixth are lost for good, so the read value equals the literal 3.14159
    // and not 3.14159265.
    EXPECT_EQ(pi, 3.14159);
}

TEST(BarnValues, IntegersRoundTripInPlainDecimal)
{
    // Every row fits in a 32-bit int, so the copy into int at the write keeps the value in both
    // widths.
    const LwLong rows[] = {0, 1, -1, 255, 65536, INT32_MAX, INT32_MIN};
    for (LwLong v : rows) {
        SCOPED_TRACE(v);
        const std::string text = WriteInD([&](LwBarnXml& doc) {
            int i = v;
            LwLong l = v;
            doc.ValueInt("i", i, 0);
            doc.ValueLong("l", l, 0);
        });
        // There is no padding or grouping: INT32_MIN is written as "-2147483648".
        EXPECT_EQ(text, "<d><i>" + std::to_string(v) + "</i>\n<l>" + std::to_string(v) + "</l>\n</d>\n");
        auto doc = ReadInD(text);
        // The sentinel 7 differs from every row, so a read that left the variable untouched would
        // be caught.
        int i = 7;
        LwLong l = 7;
        EXPECT_TRUE(doc->ValueInt("i", i, 7));
        EXPECT_TRUE(doc->ValueLong("l", l, 7));
        EXPECT_EQ(i, v);
        EXPECT_EQ(l, v);
    }
}

// Integers stop at the first character that is not a digit, so "7.9kg" gives 7 and "1e3" gives 1,
// while doubles read 7.9 and 1000. "-0.5" gives integer 0 and double -0.5, and a leading blank is
// skipped for " 12 ". Empty or non-numeric text gives 0 and still counts as found.
TEST(BarnValues, NumberTextsReadAsTheirLongestNumericPrefix)
{
    const struct
    {
        const char* text;
        int i;
        double d;
    } rows[] = {
        {"abc", 0, 0.0},  // no number: 0, and the rack was found
        {"", 0, 0.0},    {" 12 ", 12, 12.0}, {"7.9kg", 7, 7.9}, {"1e3", 1, 1000.0}, {"-0.5", 0, -0.5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The same text is placed in all five number elements, written without newlines, so each
        // type's reader is checked against it.
        const std::string text = std::string("<d><i>") + row.text + "</i><l>" + row.text + "</l><x>" +
                                 row.text + "</x><f>" + row.text + "</f><e>" + row.text + "</e></d>";
        auto doc = ReadInD(text);
        int i = 99;
        LwLong l = 99;
        double x = 99;
        float f = 99;
        LDouble e = 99;
        EXPECT_TRUE(doc->ValueInt("i", i, 99));
        EXPECT_TRUE(doc->ValueLong("l", l, 99));
        EXPECT_TRUE(doc->ValueDouble("x", x, 99));
        EXPECT_TRUE(doc->ValueFloat("f", f, 99));
        EXPECT_TRUE(doc->ValueLDouble("e", e, 99));
        EXPECT_EQ(i, row.i);
        EXPECT_EQ(l, row.i);
        EXPECT_EQ(x, row.d);
        // The float is compared with the cast of the double, so "7.9" must read as float(7.9) and
        // not as the double 7.9.
        EXPECT_EQ(f, static_cast<float>(row.d));
        EXPECT_EQ(e, static_cast<LDouble>(row.d));
    }
}

TEST(BarnValues, MissingElementsGiveTheDefaultAndFalse)
{
    // The rack "d" exists and holds an element, but none named "n", so each lookup below fails on
    // the element alone.
    auto doc = ReadInD("<d><other>5</other></d>");
    int i = 1;
    LwLong l = 1;
    float f = 1;
    double x = 1;
    LDouble e = 1;
    std::string raw = "old", text = "old";
    EXPECT_FALSE(doc->ValueInt("n", i, -7));
    EXPECT_FALSE(doc->ValueLong("n", l, -8));
    EXPECT_FALSE(doc->ValueFloat("n", f, 2.5f));
    EXPECT_FALSE(doc->ValueDouble("n", x, 3.5));
    EXPECT_FALSE(doc->ValueLDouble("n", e, 4.5));
    EXPECT_FALSE(doc->ValueRawString("n", raw, "raw default"));
    // The default of a text is taken as it stands, not unescaped.
    EXPECT_FALSE(doc->ValueString("n", text, "&lt;default"));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(l, -8);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(x, 3.5);
    EXPECT_EQ(e, 4.5);
    EXPECT_EQ(raw, "raw default");
    EXPECT_EQ(text, "&lt;default");
    // Failed lookups leave the current rack at "d".
    EXPECT_EQ(doc->CurrentRack()->GetName(), "d");
}

// Each row gives the variable's value before the call, the default passed in, the expected return
// value and the value after the call. Unreadable text takes the default and returns false, while a
// missing element leaves the variable as it was.
TEST(BarnValues, FlagsAreExactlyTrueOrFalse)
{
    const struct
    {
        const char* why;
        const char* body;
        bool before, defaultValue;
        bool found, after;
    } rows[] = {
        {"true", "<b>true</b>", false, false, true, true},
        {"false", "<b>false</b>", true, true, true, false},
        {"upper case is not a flag", "<b>TRUE</b>", false, false, false, false},
        {"other text takes the default", "<b>1</b>", false, true, false, true},
        {"leading blank", "<b> true</b>", true, false, false, false},
        {"capitalised", "<b>True</b>", true, false, false, false},
        {"empty", "<b></b>", false, true, false, true},
        {"missing keeps true", "", true, false, false, true},
        {"missing keeps false", "", false, true, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        auto doc = ReadInD(std::string("<d>") + row.body + "</d>");
        bool flag = row.before;
        // The return value is true only for the exact texts "true" and "false".
        EXPECT_EQ(doc->ValueBool("b", flag, row.defaultValue), row.found);
        EXPECT_EQ(flag, row.after);
    }
}

// A flag a person typed into an input: "true" or "false", blanks around it
// aside; any other text is refused rather than read as the flag as it was.
TEST(BarnValues, AnInputsFlagIsTrueOrFalseOrRefused)
{
    // Blanks, tabs and CR LF around the word are trimmed. An empty text or two words is refused,
    // and so is any change of case.
    const struct
    {
        const char* body;
        bool before;
        const char* outcome;  // "true", "false", "kept" or the refusal
    } rows[] = {
        {"<b>true</b>", false, "true"},
        {"<b>false</b>", true, "false"},
        {"<b> true\r\n</b>", false, "true"},
        {"<b>\tfalse </b>", true, "false"},
        {"", true, "kept"},
        {"", false, "kept"},
        {"<b>True</b>", true, "Switch: \"True\" is neither true nor false"},
        {"<b>TRUE</b>", false, "Switch: \"TRUE\" is neither true nor false"},
        {"<b>1</b>", false, "Switch: \"1\" is neither true nor false"},
        {"<b></b>", true, "Switch: \"\" is neither true nor false"},
        {"<b>true false</b>", false, "Switch: \"true false\" is neither true nor false"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        auto doc = ReadInD(std::string("<d>") + row.body + "</d>");
        bool flag = row.before;
        bool found = false;
        // ErrorText runs the lambda and gives the message of the error it raised, or "(no error)".
        // The name callback supplies the "Switch" that opens each refusal.
        const std::string error =
            ErrorText([&] { found = doc->ValueFlag("b", flag, [] { return std::string("Switch"); }); });
        const std::string outcome = row.outcome;
        if (outcome == "true" || outcome == "false") {
            EXPECT_EQ(error, "(no error)");
            EXPECT_TRUE(found);
            EXPECT_EQ(flag, outcome == "true");
        } else if (outcome == "kept") {
            EXPECT_EQ(error, "(no error)");
            EXPECT_FALSE(found);
            EXPECT_EQ(flag, row.before);
        } else {
            EXPECT_EQ(error, outcome);
            EXPECT_EQ(flag, row.before);
        }
    }
    // Written as ValueBool writes it.
    EXPECT_EQ(WriteInD([](LwBarnXml& doc) {
                  // The name callbacks return empty texts here, and the written elements hold only
                  // "true" or "false".
                  bool t = true, f = false;
                  doc.ValueFlag("t", t, [] { return std::string(); });
                  doc.ValueFlag("f", f, [] { return std::string(); });
              }),
              "<d><t>true</t>\n<f>false</f>\n</d>\n");
}

// Each default is the opposite of the value written, so a read that fell back to its default would
// fail the checks.
TEST(BarnValues, FlagsRoundTrip)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        bool t = true, f = false;
        doc.ValueBool("t", t, false);
        doc.ValueBool("f", f, true);
    });
    EXPECT_EQ(text, "<d><t>true</t>\n<f>false</f>\n</d>\n");
    auto doc = ReadInD(text);
    bool t = false, f = true;
    EXPECT_TRUE(doc->ValueBool("t", t, false));
    EXPECT_TRUE(doc->ValueBool("f", f, true));
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
}

TEST(BarnValues, TextsAreEscapedAndReadBackUnchanged)
{
    // The text holds all four special characters and both kinds of quote.
    const std::string special = "a<b & c>\"d\" 'e'";
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        std::string s = special;
        doc.ValueString("s", s, "");
    });
    // '<', '&', '>' and '"' are written as entities, while the single quote is written as it
    // stands.
    EXPECT_EQ(text, "<d><s>a&lt;b &amp; c&gt;&quot;d&quot; 'e'</s>\n</d>\n");
    auto doc = ReadInD(text);
    std::string s;
    EXPECT_TRUE(doc->ValueString("s", s, "x"));
    EXPECT_EQ(s, special);
}

// The raw text is written without escaping, so its '<' reaches the document as markup.
TEST(BarnValues, RawTextWithATagCharacterBreaksTheDocument)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        std::string s = "x<y";
        doc.ValueRawString("s", s, "");
        int n = 5;
        doc.ValueInt("n", n, 0);
    });
    auto doc = ReadInD(text);
    std::string s;
    int n = -1;
    doc->ValueRawString("s", s, "");
    doc->ValueInt("n", n, -1);
    // The test only requires that neither the raw text nor the element after it comes back as
    // written.
    EXPECT_NE(s, "x<y");
    EXPECT_NE(n, 5);
}

// An empty text is written as an empty element, and a text with LF and CR LF line ends is written
// as it stands.
TEST(BarnValues, EmptyAndMultiLineTexts)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        std::string empty, lines = "a\nb\r\nc";
        doc.ValueString("e", empty, "");
        doc.ValueString("m", lines, "");
    });
    EXPECT_EQ(text, "<d><e></e>\n<m>a\nb\r\nc</m>\n</d>\n");
    auto doc = ReadInD(text);
    std::string e = "x", m;
    // An empty element counts as found: the call returns true and gives "", not the default.
    EXPECT_TRUE(doc->ValueString("e", e, "default"));
    EXPECT_EQ(e, "");
    EXPECT_TRUE(doc->ValueString("m", m, ""));
    EXPECT_EQ(m, "a\nb\r\nc");
}

// In write mode each call returns true and writes the variable's value, whatever default is
// passed.
TEST(BarnValues, WriteModeIgnoresTheDefault)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        int i = 3;
        std::string s = "v";
        bool b = false;
        EXPECT_TRUE(doc.ValueInt("i", i, 9));
        EXPECT_TRUE(doc.ValueString("s", s, "default"));
        EXPECT_TRUE(doc.ValueBool("b", b, true));
    });
    EXPECT_EQ(text, "<d><i>3</i>\n<s>v</s>\n<b>false</b>\n</d>\n");
}

// ---------------------------------------------------------------------------
// Built-in lists

TEST(BarnValueLists, TextsAreEscapedTwice)
{
    // Each entry goes into an "r" element escaped twice, so "x&y" becomes "x&amp;amp;y"; reading
    // undoes both levels.
    const std::string text = WriteInD([](LwBarnXml& doc) {
        std::vector<std::string> list = {"x&y", "<"};
        EXPECT_TRUE(doc.ValueVectorString("v", list));
    });
    EXPECT_EQ(text, "<d><v><r>x&amp;amp;y</r>\n<r>&amp;lt;</r>\n</v>\n</d>\n");
    auto doc = ReadInD(text);
    // The read replaces the earlier "old" entry rather than appending to it.
    std::vector<std::string> list = {"old"};
    EXPECT_TRUE(doc->ValueVectorString("v", list));
    EXPECT_EQ(list, (std::vector<std::string>{"x&y", "<"}));
}

TEST(BarnValueLists, TextListRoundTrips)
{
    // The rows include an empty list, a list holding one empty text, empty entries among others,
    // entries that already look like entities, and UTF-8 bytes.
    const std::vector<std::string> rows[] = {
        {},
        {""},
        {"a", "", "b"},
        {"&amp;", "\"quoted\"", "<tag>", "caf\xC3\xA9"},
        // The end-of-list placeholder of older readers is an ordinary entry.
        {"first", "ThisIsEndString[]", "third"},
    };
    for (const auto& list : rows) {
        SCOPED_TRACE(list.size());
        const std::string text = WriteInD([&](LwBarnXml& doc) {
            std::vector<std::string> copy = list;
            doc.ValueVectorString("v", copy);
        });
        auto doc = ReadInD(text);
        std::vector<std::string> back = {"old"};
        EXPECT_TRUE(doc->ValueVectorString("v", back));
        EXPECT_EQ(back, list);
        // After each list is read, the current rack is back at "d".
        EXPECT_EQ(doc->CurrentRack()->GetName(), "d");
    }
}

TEST(BarnValueLists, NumberListRoundTripsWithSixDigits)
{
    // The numbers are written as "i" elements with the same six-digit form as single values.
    const std::vector<double> values = {0, -1.5, 3.14159265, 1e-20, 6.02214076e23};
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        std::vector<double> copy = values;
        EXPECT_TRUE(doc.ValueVectorDouble("v", copy));
    });
    EXPECT_EQ(text,
              "<d><v><i>0</i>\n<i>-1.5</i>\n<i>3.14159</i>\n<i>1e-20</i>\n<i>6.02214e+23</i>\n</v>\n</d>\n");
    auto doc = ReadInD(text);
    std::vector<double> back = {42};
    EXPECT_TRUE(doc->ValueVectorDouble("v", back));
    ASSERT_EQ(back.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ(back[k], std::strtod(PrintfG(values[k]).c_str(), nullptr));
}

// An empty list of either kind is written as an empty element.
TEST(BarnValueLists, EmptyAndMissingLists)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        std::vector<double> none;
        std::vector<std::string> noTexts;
        doc.ValueVectorDouble("n", none);
        doc.ValueVectorString("t", noTexts);
    });
    EXPECT_EQ(text, "<d><n></n>\n<t></t>\n</d>\n");
    auto doc = ReadInD(text);
    std::vector<double> numbers = {1, 2};
    std::vector<std::string> texts = {"x"};
    // Reading an empty list returns true and clears the vector.
    EXPECT_TRUE(doc->ValueVectorDouble("n", numbers));
    EXPECT_TRUE(doc->ValueVectorString("t", texts));
    EXPECT_TRUE(numbers.empty());
    EXPECT_TRUE(texts.empty());
    // Now both racks are consumed: missing lists keep their contents.
    numbers = {1, 2};
    texts = {"x"};
    EXPECT_FALSE(doc->ValueVectorDouble("n", numbers));
    EXPECT_FALSE(doc->ValueVectorString("t", texts));
    EXPECT_EQ(numbers, (std::vector<double>{1, 2}));
    EXPECT_EQ(texts, (std::vector<std::string>{"x"}));
}

// ---------------------------------------------------------------------------
// Generic list of records

struct Rec
{
    // These defaults differ from the serializer's defaults (-2 and "missing"), so a test can tell
    // which one filled a field. The weight is never written or read.
    LwLong id = -1;
    std::string label = "unset";
    double weight = 0.5;
};

// The serializer LoadSaveList calls for each item. It returns false when no rack of the given name
// can be opened, and in ListStateDuringReading such a failed call is what ends the reading.
bool LoadSaveRec(Rec& rec, LwBarnXml& doc, const std::string& name)
{
    if (!doc.OpenRack(name))
        return false;
    doc.ValueLong("id", rec.id, -2);
    doc.ValueString("label", rec.label, "missing");
    // Closing returns the current rack to the list's rack before the next item is opened.
    doc.CloseRack(name);
    return true;
}

// The ids are k * 7 (0, 7, 14, 21, …), and each label holds '&' so every record exercises
// escaping.
std::vector<Rec> MakeRecords(size_t n)
{
    std::vector<Rec> list(n);
    for (size_t k = 0; k < n; ++k) {
        list[k].id = static_cast<LwLong>(k * 7);
        list[k].label = "rec&" + std::to_string(k);
    }
    return list;
}

// The parameter is the number of records written and read.
class BarnRecordListTest : public ::testing::TestWithParam<size_t>
{};

TEST_P(BarnRecordListTest, RoundTripsEveryRecordAndTrimsTheVector)
{
    const size_t n = GetParam();
    const std::vector<Rec> written = MakeRecords(n);
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        std::vector<Rec> copy = written;
        EXPECT_TRUE(LoadSaveList(doc, "list", "i", copy, LoadSaveRec));
    });
    auto doc = ReadInD(text);
    // The vector starts with three records, so the read must shrink it for counts 0 and 1 and grow
    // it for the larger counts.
    std::vector<Rec> back(3);  // records already present are not a problem
    EXPECT_TRUE(LoadSaveList(*doc, "list", "i", back, LoadSaveRec));
    ASSERT_EQ(back.size(), n);
    for (size_t k = 0; k < n; ++k) {
        ASSERT_EQ(back[k].id, written[k].id) << k;
        ASSERT_EQ(back[k].label, written[k].label) << k;
    }
    // After the list, the state is StateDone and the item counter is n - 1; for n = 0 the counter
    // is not checked.
    EXPECT_EQ(doc->State(), LwBarnXml::StateDone);
    if (n > 0) {
        EXPECT_EQ(doc->ListItemCounter(), static_cast<LwLong>(n - 1));
    }
    EXPECT_EQ(doc->CurrentRack()->GetName(), "d");
    // The rack "d" has no children left, so the list rack was consumed by the read.
    EXPECT_TRUE(doc->CurrentRack()->Children().empty());
}

// The counts include 0 and 1, the run 255 to 257, 300 and 513.
INSTANTIATE_TEST_SUITE_P(Counts, BarnRecordListTest, ::testing::Values(0, 1, 255, 256, 257, 300, 513));

TEST(BarnRecordListEdges, WrittenLayout)
{
    const std::string text = WriteInD([](LwBarnXml& doc) {
        std::vector<Rec> list = MakeRecords(2);
        LoadSaveList(doc, "list", "i", list, LoadSaveRec);
        std::vector<Rec> none;
        LoadSaveList(doc, "empty", "i", none, LoadSaveRec);
    });
    // Records are written as "i" racks inside the list rack, each field followed by a newline, and
    // an empty vector is written as an empty list element.
    EXPECT_EQ(text, "<d><list><i><id>0</id>\n<label>rec&amp;0</label>\n</i>\n"
                    "<i><id>7</id>\n<label>rec&amp;1</label>\n</i>\n</list>\n"
                    "<empty></empty>\n</d>\n");
}

TEST(BarnRecordListEdges, MissingListKeepsTheVector)
{
    // There is no "list" element, so the read returns false and the vector keeps its size and
    // contents.
    auto doc = ReadInD("<d></d>");
    std::vector<Rec> list = MakeRecords(4);
    EXPECT_FALSE(LoadSaveList(*doc, "list", "i", list, LoadSaveRec));
    EXPECT_EQ(list.size(), 4u);
    // The fourth record's id is 3 * 7.
    EXPECT_EQ(list[3].id, 21);
}

TEST(BarnRecordListEdges, RecordsReadStartFromTheirDefaults)
{
    // What an item lacks takes the serializer's default ("id", "label") or,
    // where the serializer reads nothing ("weight"), the record type's own:
    // never the value of a record that was in the vector before.
    auto doc = ReadInD("<d><list><i><id>1</id></i><i><label>two</label></i></list></d>");
    // The three earlier records carry weights and a label that must not survive the read; the read
    // leaves two records.
    std::vector<Rec> list(3);
    list[0].weight = 10;
    list[1].weight = 20;
    list[1].label = "old";
    EXPECT_TRUE(LoadSaveList(*doc, "list", "i", list, LoadSaveRec));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[0].label, "missing");
    EXPECT_EQ(list[0].weight, 0.5);
    EXPECT_EQ(list[1].id, -2);
    EXPECT_EQ(list[1].label, "two");
    EXPECT_EQ(list[1].weight, 0.5);
}

TEST(BarnRecordListEdges, ReadingNoneEmptiesTheVector)
{
    // The list rack holds no "i" element, so no record is read: the call still returns true and
    // empties the five-record vector.
    auto doc = ReadInD("<d><list><x/></list></d>");
    std::vector<Rec> list = MakeRecords(5);
    EXPECT_TRUE(LoadSaveList(*doc, "list", "i", list, LoadSaveRec));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(doc->State(), LwBarnXml::StateDone);
}

TEST(BarnRecordListEdges, ListStateDuringReading)
{
    // Three self-closing items.
    auto doc = ReadInD("<d><list><i/><i/><i/></list></d>");
    std::vector<LwLong> states;
    std::vector<LwLong> counters;
    std::vector<int> list;
    LoadSaveList(*doc, "list", "i", list, [&](int&, LwBarnXml& d, const std::string& name) {
        states.push_back(d.State());
        counters.push_back(d.ListItemCounter());
        // The lambda opens name + "/" and closes with the no-argument CloseRack, so it returns
        // false once no item is left.
        if (!d.OpenRack(name + "/"))
            return false;
        d.CloseRack();
        return true;
    });
    EXPECT_EQ(list.size(), 3u);
    // There are four calls for three items, the last one failing to open. Every call sees
    // StateReadingList, and the counter reads 0, 0, 1, 2, so the first two calls both see 0.
    EXPECT_EQ(states, (std::vector<LwLong>(4, LwBarnXml::StateReadingList)));
    EXPECT_EQ(counters, (std::vector<LwLong>{0, 0, 1, 2}));
    EXPECT_EQ(doc->State(), LwBarnXml::StateDone);
}

}  // namespace LwBarnXmlValuesTestFile
}  // namespace
