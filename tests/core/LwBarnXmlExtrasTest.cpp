// Further Barn elements: streamed and hexadecimal integers, integer sets and
// vectors, racks with attributes, the JSON text and the progress text.

#include "core/LwBarnXml.h"
#include "BarnTestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
namespace LwBarnXmlExtrasTestFile {

using barn_test::Parse;
using barn_test::WriteInD;

// Parses the text and enters rack "d". If "d" is missing, a test failure is recorded, but the
// document is still returned.
std::unique_ptr<LwBarnXml> ReadInD(const std::string& text)
{
    auto doc = Parse(text);
    EXPECT_TRUE(doc->OpenRack("d"));
    return doc;
}

TEST(BarnExtras, StreamedIntegersRoundTripAtTheirLimits)
{
    // The smallest 16- and 64-bit signed values and the largest 32-bit unsigned value are written
    // in plain decimal, with no sign loss or truncation.
    const std::int16_t s = std::numeric_limits<std::int16_t>::min();
    const std::int64_t ll = std::numeric_limits<std::int64_t>::min();
    const std::uint32_t u = std::numeric_limits<std::uint32_t>::max();
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        std::int16_t a = s;
        std::int64_t b = ll;
        std::uint32_t c = u;
        EXPECT_TRUE(doc.ValueShort("s", a, 0));
        EXPECT_TRUE(doc.ValueLongLong("l", b, 0));
        EXPECT_TRUE(doc.ValueUnsigned("u", c, 0));
    });
    EXPECT_EQ(text, "<d><s>-32768</s>\n<l>-9223372036854775808</l>\n<u>4294967295</u>\n</d>\n");
    auto doc = ReadInD(text);
    std::int16_t a = 1;
    std::int64_t b = 1;
    std::uint32_t c = 1;
    EXPECT_TRUE(doc->ValueShort("s", a, 0));
    EXPECT_TRUE(doc->ValueLongLong("l", b, 0));
    EXPECT_TRUE(doc->ValueUnsigned("u", c, 0));
    EXPECT_EQ(a, s);
    EXPECT_EQ(b, ll);
    EXPECT_EQ(c, u);
    // Missing: the default and false.
    EXPECT_FALSE(doc->ValueShort("s", a, 7));
    EXPECT_EQ(a, 7);
    EXPECT_FALSE(doc->ValueLongLong("l", b, 8));
    EXPECT_EQ(b, 8);
    EXPECT_FALSE(doc->ValueUnsigned("u", c, 9));
    EXPECT_EQ(c, 9u);
}

TEST(BarnExtras, HexWritesEightUpperCaseDigitsAndReadsThePatternBack)
{
    // Each value is written as eight upper-case digits of its 32-bit pattern, so -1 gives
    // FFFFFFFF. Reading back restores the same signed value, and a second read falls back to the
    // default.
    const std::pair<LwLong, const char*> cases[] = {{255, "000000FF"},
                                                    {-1, "FFFFFFFF"},
                                                    {0, "00000000"},
                                                    {std::numeric_limits<LwLong>::min(), "80000000"},
                                                    {0x7ABCDEF0, "7ABCDEF0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        const std::string text = WriteInD([&](LwBarnXml& doc) {
            LwLong v = c.first;
            EXPECT_TRUE(doc.ValueHex("h", v, 0));
        });
        EXPECT_EQ(text, std::string("<d><h>") + c.second + "</h>\n</d>\n");
        auto doc = ReadInD(text);
        LwLong v = 12;
        EXPECT_TRUE(doc->ValueHex("h", v, 0));
        EXPECT_EQ(v, c.first);
        EXPECT_FALSE(doc->ValueHex("h", v, 3));
        EXPECT_EQ(v, 3);
    }
}

TEST(BarnExtras, IntegerSetAndVector)
{
    // The set comes out in its sorted order 1, 2, 3. The vector keeps its own order and the
    // duplicate 5.
    std::set<int> set{3, 1, 2};
    std::vector<int> vector{5, -4, 5};
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        EXPECT_TRUE(doc.ValueSetInt("s", set));
        EXPECT_TRUE(doc.ValueVectorInt("v", vector));
    });
    EXPECT_EQ(text, "<d><s><i>1</i>\n<i>2</i>\n<i>3</i>\n</s>\n"
                    "<v><i>5</i>\n<i>-4</i>\n<i>5</i>\n</v>\n</d>\n");
    auto doc = ReadInD(text);
    // The 9 already in each container is gone after reading, so reading replaces the contents
    // rather than appending.
    std::set<int> s{9};
    std::vector<int> v{9};
    EXPECT_TRUE(doc->ValueSetInt("s", s));
    EXPECT_TRUE(doc->ValueVectorInt("v", v));
    EXPECT_EQ(s, set);
    EXPECT_EQ(v, vector);
    // Missing: false, unchanged.
    EXPECT_FALSE(doc->ValueSetInt("s", s));
    EXPECT_FALSE(doc->ValueVectorInt("v", v));
    EXPECT_EQ(s, set);
    EXPECT_EQ(v, vector);

    // An empty element "<s></s>" counts as found: the result is true and the set is left empty.
    auto empty = ReadInD("<d><s></s><v/ ></d>");
    EXPECT_TRUE(empty->ValueSetInt("s", s));
    EXPECT_TRUE(s.empty());
}

TEST(BarnExtras, RackWithAttributesRoundTrips)
{
    // Attributes are written in list order as name="value", separated by single blanks.
    std::vector<std::pair<std::string, std::string>> pairs{{"x", "1"}, {"y", "2"}};
    const std::string text = WriteInD([&](LwBarnXml& doc) {
        EXPECT_TRUE(doc.OpenRackWithAttributes("a", pairs));
        int n = 4;
        doc.ValueInt("n", n, 0);
        doc.CloseRack("a");
    });
    EXPECT_EQ(text, "<d><a x=\"1\" y=\"2\"><n>4</n>\n</a>\n</d>\n");
    auto doc = ReadInD(text);
    // Reading replaces the list, so the old pair is dropped.
    std::vector<std::pair<std::string, std::string>> read{{"old", "pair"}};
    EXPECT_TRUE(doc->OpenRackWithAttributes("a", read));
    EXPECT_EQ(read, pairs);
    int n = 0;
    EXPECT_TRUE(doc->ValueInt("n", n, 0));
    EXPECT_EQ(n, 4);
    doc->CloseRack("a");
    // The rack was used up by the first open, so a second open returns false and leaves the list
    // as it was.
    EXPECT_FALSE(doc->OpenRackWithAttributes("a", read));
    EXPECT_EQ(read, pairs);

    // "y" has no '=', so opening the rack throws LwError.
    auto bad = ReadInD("<d><a x=\"1\" y></a></d>");
    EXPECT_THROW(bad->OpenRackWithAttributes("a", read), LwError);
}

// How an attribute text splits: a pair runs from the first non-blank to the
// first '=' (blanks included), its value from there to the next blank, and
// one quote is taken off each end of the value. Only the blank (0x20)
// separates; a pair without '=' ends the reading with an error.
TEST(BarnExtras, AttributeTextsSplitIntoPairs)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A tag text standing in for "<a ...>", the pairs it should give, and the expected error text,
    // which is "(no error)" when the open succeeds.
    struct Case
    {
        const char* tag;
        Pairs pairs;
        const char* error;
    };
    const Case cases[] = {
        {"<a>", {}, "(no error)"},
        {"<a   >", {}, "(no error)"},
        {"<a x=1>", {{"x", "1"}}, "(no error)"},
        {"<a   x=\"1\"    y=2   >", {{"x", "1"}, {"y", "2"}}, "(no error)"},
        {"<a x y=1>", {{"x y", "1"}}, "(no error)"},
        {"<a x==1>", {{"x", "=1"}}, "(no error)"},
        {"<a x= y=2>", {{"x", ""}, {"y", "2"}}, "(no error)"},
        {"<a x=\"\">", {{"x", ""}}, "(no error)"},
        {"<a x=\">", {{"x", ""}}, "(no error)"},
        {"<a x=\"\"\">", {{"x", "\""}}, "(no error)"},
        {"<a =1>", {{"", "1"}}, "(no error)"},
        {"<a x=1\ty=2>", {{"x", "1\ty=2"}}, "(no error)"},
        {"<a x=1/>", {{"x", "1/"}}, "(no error)"},
        {"<a x=\"a b\">", {}, "Illigal Tag Structure"},
        {"<a x=1 y>", {}, "Illigal Tag Structure"},
        {"<a />", {}, "Illigal Tag Structure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Each tag is closed with "</a>" and wrapped in "d", so every case parses on its own.
        auto doc = Parse(std::string("<d>") + c.tag + "</a></d>");
        ASSERT_TRUE(doc->OpenRack("d"));
        Pairs read{{"old", "pair"}};
        EXPECT_EQ(ErrorText([&] { doc->OpenRackWithAttributes("a", read); }), c.error);
        // Pairs are compared only on success; the tests check nothing about the list's contents
        // after an error.
        if (std::string(c.error) == "(no error)") {
            EXPECT_EQ(read, c.pairs);
        }
    }
}

TEST(BarnExtras, JsonTextOfWrittenAndParsedTrees)
{
    // Builds p with two plain values, a rack with one "i", a rack with two "i" and an empty rack,
    // to cover each JSON shape.
    LwBarnXml doc("w");
    doc.OpenRack("p");
    int u = 1, v = 2;
    doc.ValueInt("u", u, 0);
    doc.ValueInt("v", v, 0);
    doc.OpenRack("a");
    doc.ValueInt("i", u, 0);
    doc.CloseRack("a");
    doc.OpenRack("b");
    doc.ValueInt("i", u, 0);
    doc.ValueInt("i", v, 0);
    doc.CloseRack("b");
    doc.OpenRack("e");
    doc.CloseRack("e");
    doc.CloseRack("p");
    std::string json;
    doc.ToJsonString(json);
    // Values become quoted strings. A rack of "i" elements becomes an array, even with a single
    // entry. An empty rack becomes "".
    const std::string expected =
        "{\"p\":{\"u\":\"1\",\"v\":\"2\",\"a\":[\"1\"],\"b\":[\"1\",\"2\"],\"e\":\"\"}}";
    EXPECT_EQ(json, expected);

    // Parsing the written text gives the same JSON, so the mapping follows the tree rather than
    // how the tree was built.
    auto parsed = Parse(barn_test::WrittenText(doc));
    std::string again;
    parsed->ToJsonString(again);
    EXPECT_EQ(again, expected);

    LwBarnXml none("w");
    // A document with nothing written gives "{}", and the earlier text in json is replaced, not
    // appended to.
    none.ToJsonString(json);
    EXPECT_EQ(json, "{}");
}

TEST(BarnExtras, ProgressText)
{
    LwBarnXml doc("r");
    doc.SetStatusText("Analyzing....");
    // One tag ending at offset 1233: the parse position stops at 1234.
    std::string text = "<" + std::string(1232, 'a') + ">";
    // The text is padded with blanks to 5000 bytes, which sets the total used for the percentage.
    doc.SetDocumentText(text + std::string(5000 - text.size(), ' '));
    doc.AnalyzeTagStructure();
    doc.SetState(LwBarnXml::StateDone);
    EXPECT_EQ(doc.GetProgressText(), "Taging is finished. Analysing");
    doc.SetState(LwBarnXml::StateReadingList);
    doc.SetListItemCounter(17);
    EXPECT_EQ(doc.GetProgressText(), "Analysing Vector:17");
    doc.SetState(LwBarnXml::StateLoading);
    doc.SetLoadedMBytes(12);
    // In the loading state the megabyte count is appended directly to the status text.
    EXPECT_EQ(doc.GetProgressText(), "Analyzing....12MBytes");
    // A state with no known meaning gives an empty text.
    doc.SetState(9);
    EXPECT_EQ(doc.GetProgressText(), "");
    doc.SetState(LwBarnXml::StateAnalyzing);
    // The analyzing text shows the status text, the parse position over the total and the ratio to
    // two decimals: 1234/5000 gives 24.68%.
    EXPECT_EQ(doc.GetProgressText(), "Analyzing....1234/5000 :24.68%");
}

}  // namespace LwBarnXmlExtrasTestFile
}  // namespace
