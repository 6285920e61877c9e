/*
 * Covers two maps, one from a key to a list of numbers and one from a key to a list of texts. The
 * setters add a one-element list or overwrite only the first entry of an existing list, and keys
 * iterate in bytewise order. WrittenMaps writes both maps inside a GlobalInfo rack in write mode.
 * The rack tests parse that text and read it back with the same Serialize functions, which also
 * decide which items are dropped on reading and what a missing rack does to the map.
 */
#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwInfoMap.h"
#include "BarnTestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace LwInfoMapTestFile {

// A key not yet present gets a list that holds just the one value.
TEST(LwInfoMap, SetInfoValueAddsOneElementList)
{
    LwInfoValueMap map;
    SetInfoValue(map, "ExposureTime", 2.5);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map["ExposureTime"], std::vector<double>({2.5}));
}

// Only element 0 of the existing list changes; the later numbers and the other keys are left as
// they were.
TEST(LwInfoMap, SetInfoValueReplacesOnlyTheFirstNumber)
{
    LwInfoValueMap map{{"k", {1.0, 2.0, 3.0}}, {"other", {9.0}}};
    SetInfoValue(map, "k", -7.0);
    EXPECT_EQ(map["k"], std::vector<double>({-7.0, 2.0, 3.0}));
    EXPECT_EQ(map["other"], std::vector<double>({9.0}));
}

// A second call on the same key overwrites rather than appends. An empty text also replaces the
// first entry, and the list keeps its length of two.
TEST(LwInfoMap, SetInfoStringAddsAndReplaces)
{
    LwInfoStringMap map;
    SetInfoString(map, "Comment", "first");
    SetInfoString(map, "Comment", "second");
    EXPECT_EQ(map["Comment"], std::vector<std::string>({"second"}));
    map["List"] = {"a", "b"};
    SetInfoString(map, "List", "");
    EXPECT_EQ(map["List"], std::vector<std::string>({"", "b"}));
}

// Keys sort by unsigned byte value: B (0x42) comes before underscore (0x5F), which comes before
// lower-case a and b. The key whose first byte is 0xC3 sorts after every ASCII key.
TEST(LwInfoMap, KeysAreOrderedBytewise)
{
    LwInfoStringMap map;
    for (const char* key : {"b", "B", "a", "_x", "\xC3\xA9"})
        SetInfoString(map, key, "v");
    std::vector<std::string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, std::vector<std::string>({"B", "_x", "a", "b", "\xC3\xA9"}));
}

// ---- map racks --------------------------------------------------------------

std::string WrittenMaps(LwInfoValueMap values, LwInfoStringMap texts)
{
    // The document is opened with "w", so both Serialize calls write; the value map goes into
    // InfoValue first, then the text map into InfoString.
    LwBarnXml doc("w");
    doc.OpenRack("GlobalInfo");
    EXPECT_TRUE(SerializeValueMap(values, doc, "InfoValue"));
    EXPECT_TRUE(SerializeTextMap(texts, doc, "InfoString"));
    doc.CloseRack("GlobalInfo");
    return barn_test::WrittenText(doc);
}

// Items come out sorted by key, so a precedes b whatever the initializer order. Each number of a
// list gets its own val element and each text its own value element. Numbers are written with six
// significant digits, so 0.1234567 becomes 0.123457, and texts are XML-escaped.
TEST(LwInfoMapRack, WrittenLayout)
{
    const std::string text = WrittenMaps({{"b", {1.5, -2}}, {"a", {0.1234567}}}, {{"Comment", {"x<y", "&"}}});
    EXPECT_EQ(text, "<GlobalInfo><InfoValue><i><key>a</key>\n<val>0.123457</val>\n</i>\n"
                    "<i><key>b</key>\n<val>1.5</val>\n<val>-2</val>\n</i>\n</InfoValue>\n"
                    "<InfoString><i><key>Comment</key>\n<value>x&lt;y</value>\n<value>&amp;</value>\n</i>\n"
                    "</InfoString>\n</GlobalInfo>\n");
}

// Empty maps still write their racks, so a later read finds them and yields an empty map instead
// of failing.
TEST(LwInfoMapRack, EmptyMapsWriteEmptyRacks)
{
    EXPECT_EQ(WrittenMaps({}, {}),
              "<GlobalInfo><InfoValue></InfoValue>\n<InfoString></InfoString>\n</GlobalInfo>\n");
}

TEST(LwInfoMapRack, RoundTripKeepsListsAndEscapedTexts)
{
    // Numbers of at most six significant digits survive the text form exactly.
    const LwInfoValueMap values{{"__XFH.PhotonEnergy_eV", {8047.82}}, {"three", {1, -2.5e-7, 3e20}}};
    const LwInfoStringMap texts{{"__SphereProjection.Name", {"AzimuthalEquidistant"}},
                                {"k&<>\"", {"a\"b", "", "&amp;"}}};
    auto doc = barn_test::Parse(WrittenMaps(values, texts));
    ASSERT_TRUE(doc->OpenRack("GlobalInfo"));
    // The targets start with an "old" key, so equality afterwards shows that reading replaces the
    // whole map rather than merging into it.
    LwInfoValueMap valuesBack{{"old", {1}}};
    LwInfoStringMap textsBack{{"old", {"x"}}};
    EXPECT_TRUE(SerializeValueMap(valuesBack, *doc, "InfoValue"));
    EXPECT_TRUE(SerializeTextMap(textsBack, *doc, "InfoString"));
    EXPECT_NO_THROW(doc->CloseRack("GlobalInfo"));
    EXPECT_EQ(valuesBack, values);
    EXPECT_EQ(textsBack, texts);
}

// Each row holds the items of one InfoValue rack. An item is kept only when it has a non-empty key
// and at least one val element; value elements do not count in the number map. Of two items with
// the same key the first is kept, and a val that holds no number reads as 0.
TEST(LwInfoMapRack, ReadingDropsEmptyKeysEmptyListsAndRepeats)
{
    const struct
    {
        const char* items;
        LwInfoValueMap expected;
        const char* why;
    } rows[] = {
        {"<i><key></key><val>1</val></i>", {}, "empty key"},
        {"<i><val>1</val></i>", {}, "missing key"},
        {"<i><key>k</key></i>", {}, "no val"},
        {"<i><key>k</key><value>1</value></i>", {}, "text item in the number map"},
        {"<i><key>k</key><val>1</val></i><i><key>k</key><val>2</val></i>", {{"k", {1}}}, "first wins"},
        {"<i><key>k</key><val>abc</val><val>4</val></i>", {{"k", {0, 4}}}, "no number reads as 0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        auto doc = barn_test::Parse(std::string("<d><InfoValue>") + r.items + "</InfoValue></d>");
        ASSERT_TRUE(doc->OpenRack("d"));
        LwInfoValueMap map;
        EXPECT_TRUE(SerializeValueMap(map, *doc, "InfoValue"));
        EXPECT_EQ(map, r.expected);
        EXPECT_NO_THROW(doc->CloseRack("d"));
    }
}

// A missing rack clears the map and returns false. The current rack is still d afterwards, so the
// failed read left no rack open.
TEST(LwInfoMapRack, MissingRackEmptiesTheMapAndReturnsFalse)
{
    auto doc = barn_test::Parse("<d><InfoValue></InfoValue></d>");
    ASSERT_TRUE(doc->OpenRack("d"));
    LwInfoStringMap texts{{"k", {"v"}}};
    EXPECT_FALSE(SerializeTextMap(texts, *doc, "InfoString"));
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(doc->CurrentRack()->GetName(), "d");
}

// An unknown element inside an item is skipped, and the item's key and value still read normally.
TEST(LwInfoMapRack, ForeignRackInsideAnItemIsIgnored)
{
    auto doc =
        barn_test::Parse("<d><InfoString><i><key>k</key><value>v</value><junk>1</junk></i></InfoString></d>");
    ASSERT_TRUE(doc->OpenRack("d"));
    LwInfoStringMap texts;
    EXPECT_TRUE(SerializeTextMap(texts, *doc, "InfoString"));
    EXPECT_EQ(texts, (LwInfoStringMap{{"k", {"v"}}}));
}

}  // namespace LwInfoMapTestFile
}  // namespace
