// Random and truncated Barn texts: the parser and the readers never crash,
// report only their own errors, and build one rack per opening tag.
// Deterministic (fixed seeds); meant to be run under AddressSanitizer too.

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "BarnTestText.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {
namespace LwBarnXmlFuzzTestFile {

// The only message AnalyzeTagStructure may throw with; any other LwError message fails
// ParseAndRead.
const std::set<std::string> kParserErrors = {"Illigal Tag Structure"};

// Opening tags counted independently of the parser: every maximal "<...>"
// from a '<' to the next '>', not starting with "</" or "<?".
size_t CountOpeningTags(const std::string& text)
{
    // Compiled once for all calls. Because [^>]* cannot cross a '>', the match starts at the
    // leftmost '<' and stops at the next '>', so "<a<b>" counts as one tag and a '<' with no later
    // '>' counts as none.
    static const std::regex tag("<[^>]*>");
    size_t count = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it) {
        const std::string t = it->str();
        // Every match holds at least '<' and '>', so t[1] always exists. Closing and '?' tags are
        // skipped, while "<>", "<!...>" and self-closed "<x/>" each count as opening tags.
        if (t.size() >= 2 && (t[1] == '/' || t[1] == '?'))
            continue;
        ++count;
    }
    return count;
}

// Counts every rack below the root, root excluded. It uses an explicit stack, so very deep trees
// cannot overflow the call stack.
size_t CountRacks(const LwBarnXmlRack& root)
{
    size_t count = 0;
    std::vector<const LwBarnXmlRack*> pending = {&root};
    while (!pending.empty()) {
        const LwBarnXmlRack* r = pending.back();
        pending.pop_back();
        for (const auto& c : r->Children()) {
            // Each child is counted when it is pushed, so every non-root rack is counted exactly
            // once.
            ++count;
            pending.push_back(c.get());
        }
    }
    return count;
}

// A reader that walks the tree with random operations, as a serializer of a
// different document type would.
void RandomRead(LwBarnXml& doc, std::mt19937& rng)
{
    // Besides plain names, this includes "x/", the empty name and a name with a blank, so odd
    // names reach every reader.
    static const char* const names[] = {"a", "b", "i", "r", "d", "x/", "", "list", "a b"};
    std::uniform_int_distribution<int> op(0, 9);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(names)) - 1);
    // Forty random operations per document; cases 0 and 1 both open a rack, so opening is drawn
    // twice as often as any other operation.
    for (int step = 0; step < 40; ++step) {
        const std::string name = names[pick(rng)];
        // The try sits inside the loop, so an allowed error ends only this step and the walk goes
        // on.
        try {
            switch (op(rng)) {
            case 0:
            case 1: doc.OpenRack(name); break;
            case 2: doc.CloseRack(); break;
            case 3: doc.CloseRack(name); break;
            case 4: {
                std::string s;
                doc.ValueString(name, s, "dflt");
                break;
            }
            case 5: {
                double d = 0;
                doc.ValueDouble(name, d, 1);
                break;
            }
            case 6: {
                bool b = false;
                doc.ValueBool(name, b, true);
                break;
            }
            case 7: {
                std::vector<std::string> v;
                doc.ValueVectorString(name, v);
                break;
            }
            case 8: {
                std::vector<double> v;
                doc.ValueVectorDouble(name, v);
                break;
            }
            case 9: {
                std::vector<int> v;
                LoadSaveList(doc, name, "i", v, [](int& x, LwBarnXml& d, const std::string& item) {
                    return d.ValueInt(item, x, 0);
                });
                break;
            }
            }
        } catch (const LwError& e) {
            const std::string& m = e.Message();
            // Only two reader errors are allowed: "Over CloseRack" from closing at the root, and
            // any message starting with "Invalid Tag Name:" from a name mismatch. rfind(..., 0) ==
            // 0 is a prefix test.
            ASSERT_TRUE(m == "Over CloseRack" || m.rfind("Invalid Tag Name:", 0) == 0) << m;
        }
        const std::string value = doc.CurrentValueText();
        // A value is cut from the document text, so it can never be longer than that text.
        ASSERT_LE(value.size(), doc.DocumentText().size());
    }
}

void ParseAndRead(const std::string& text, std::mt19937& rng)
{
    LwBarnXml doc("r");
    doc.SetDocumentText(text);
    bool parsed = true;
    try {
        // A failing parse stops partway, and the racks built before the failure stay in the tree.
        doc.AnalyzeTagStructure();
    } catch (const LwError& e) {
        ASSERT_EQ(kParserErrors.count(e.Message()), 1u) << e.Message();
        parsed = false;
    }
    // Whether parsing succeeded or failed, it must leave the root as the current rack.
    ASSERT_EQ(doc.CurrentRack(), doc.Root());
    if (parsed) {
        // Compared only after success, since a failed parse builds just part of the tree.
        ASSERT_EQ(CountRacks(*doc.Root()), CountOpeningTags(text)) << text;
    }
    // Reading runs after a failed parse too, because the partial tree must stay usable.
    RandomRead(doc, rng);
}

std::string SampleDocument()
{
    LwBarnXml doc("w");
    doc.OpenRack("d");
    // These values include '&', '<', '"' and an empty string, so the escaped forms appear in the
    // seed text.
    std::vector<std::string> texts = {"x&y", "<tag>", ""};
    doc.ValueVectorString("r", texts);
    std::vector<double> numbers = {1.5, -2, 3e10};
    doc.ValueVectorDouble("list", numbers);
    for (int i = 0; i < 3; ++i) {
        doc.OpenRack("a");
        doc.ValueInt("i", i, 0);
        std::string s = "v\"" + std::to_string(i);
        doc.ValueString("b", s, "");
        doc.CloseRack("a");
    }
    doc.CloseRack("d");
    return barn_test::WrittenText(doc);
}

TEST(BarnXmlFuzz, RandomTextsOverTheTagAlphabet)
{
    // Fixed seed: every run tries the same texts, so a failure reproduces.
    std::mt19937 rng(20240611);
    // Of the 19 characters, '<' and '>' appear three times each and '/' twice, so tags form often.
    const std::string alphabet = "<<<>>>//?! abi\n\r&;x";
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(alphabet.size()) - 1);
    for (int n = 0; n < 3000; ++n) {
        std::string text(static_cast<size_t>(length(rng)), ' ');
        for (char& c : text)
            c = alphabet[static_cast<size_t>(letter(rng))];
        // The assertions inside ParseAndRead return only from that helper; this wrapper stops the
        // test at the first failing text.
        ASSERT_NO_FATAL_FAILURE(ParseAndRead(text, rng));
    }
}

TEST(BarnXmlFuzz, RandomBytes)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> length(0, 200);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 2000; ++n) {
        // Any byte value, including NUL and bytes above 127.
        std::string text(static_cast<size_t>(length(rng)), '\0');
        for (char& c : text)
            c = static_cast<char>(byte(rng));
        ASSERT_NO_FATAL_FAILURE(ParseAndRead(text, rng));
    }
}

TEST(BarnXmlFuzz, EveryTruncationOfAWrittenDocument)
{
    std::mt19937 rng(5);
    const std::string full = SampleDocument();
    // The cut runs up to size() inclusive, so both the empty text and the whole text occur as
    // prefix and suffix; most suffixes start inside a tag.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        ASSERT_NO_FATAL_FAILURE(ParseAndRead(full.substr(0, cut), rng));
        ASSERT_NO_FATAL_FAILURE(ParseAndRead(full.substr(cut), rng));
    }
}

TEST(BarnXmlFuzz, MutatedWrittenDocuments)
{
    std::mt19937 rng(99);
    const std::string full = SampleDocument();
    const std::string inserts = "<>/?";
    std::uniform_int_distribution<size_t> where(0, full.size() - 1);
    std::uniform_int_distribution<int> what(0, 3);
    for (int n = 0; n < 2000; ++n) {
        std::string text = full;
        for (int k = 0; k < 3; ++k) {
            // The range of `where` is fixed to the original length, and the modulo keeps the
            // position inside the text as it grows or shrinks.
            const size_t at = where(rng) % text.size();
            switch (what(rng)) {
            case 0: text.erase(at, 1); break;
            // The inserted character depends on the position, not on rng: inserts[at % 4].
            case 1: text.insert(at, 1, inserts[at % inserts.size()]); break;
            case 2: text[at] = inserts[(at / 2) % inserts.size()]; break;
            // Copies up to 8 bytes from another random position; substr returns fewer near the
            // end.
            default: text.insert(at, text.substr(where(rng) % text.size(), 8)); break;
            }
        }
        ASSERT_NO_FATAL_FAILURE(ParseAndRead(text, rng));
    }
}

}  // namespace LwBarnXmlFuzzTestFile
}  // namespace
