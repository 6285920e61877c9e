#include "physics/LwExtendedXyz.h"

#include "core/LwError.h"
#include "core/LwFile.h"
#include "core/LwTextEncoding.h"
#include "core/TextUtilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

const char* const kExtendedXyzUisoProperties = "Properties=\"species:S:1:pos:R:3:Uiso:R:1\"";

namespace {

struct XyzLine
{
    std::string Text;
    int Number = 0;  // from 1
};

// Lines of the text, empty ones included. CRs before an LF belong to the line
// end (a file converted to CR LF twice reads as once); a CR before anything
// else ends a line of its own.
std::vector<XyzLine> SplitXyzLines(const std::string& text)
{
    std::vector<XyzLine> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back({text.substr(begin, end - begin), static_cast<int>(lines.size()) + 1});
        begin = NextLineStart(text, end);
    }
    return lines;
}

bool IsBlankLine(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

std::string StructureName(std::size_t index)
{
    return "structure " + IntToString(static_cast<int>(index) + 1);
}

struct TitlePair
{
    std::string Key, Value;
    bool Alone = false;  // a word without '=' in a title of pairs
};
using TitlePairs = std::vector<TitlePair>;

// The key=value pairs of an extended XYZ title, in order. Pairs are
// separated by blanks and tabs; a value (or key) in double quotes or braces
// is one text, blanks included, and so is one that begins with a single
// quote or a square bracket (an apostrophe or bracket within a word is part
// of it); a backslash takes the next byte as it is; blanks around '=' belong
// to no text. A word without '=' in a title of pairs is a key set to T; a
// title without '=' is a plain comment.
TitlePairs ReadTitlePairs(const std::string& title)
{
    struct Item
    {
        std::string Key, Value;
        bool HasValue = false;
        bool Begun = false;  // of the text being collected
    };
    std::vector<Item> items(1);
    char closing = 0;
    bool escaped = false;
    for (const char c : title) {
        Item& item = items.back();
        std::string& text = item.HasValue ? item.Value : item.Key;
        if (escaped || (closing != 0 && c != closing && c != '\\')) {
            text += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = item.Begun = true;
        } else if (closing != 0) {
            closing = 0;
        } else if (c == '"' || c == '{' || ((c == '\'' || c == '[') && !item.Begun)) {
            closing = c == '{' ? '}' : c == '[' ? ']' : c;
            item.Begun = true;
        } else if (c == ' ' || c == '\t') {
            if (item.Begun)
                items.emplace_back();
        } else if (c == '=') {
            // "key = value": the '=' after a blank belongs to the key before.
            if (!item.Begun && !item.HasValue && items.size() > 1 && !items[items.size() - 2].HasValue)
                items.pop_back();
            Item& keyed = items.back();
            if (keyed.HasValue) {
                keyed.Value += c;
            } else {
                keyed.HasValue = true;
                keyed.Begun = false;
            }
        } else {
            text += c;
            item.Begun = true;
        }
    }
    // In a title of pairs a key that stands alone is a flag that is set, as
    // the extended XYZ format reads it ("pbc" alone is "pbc=T").
    const bool hasPairs =
        std::any_of(items.begin(), items.end(), [](const Item& item) { return item.HasValue; });
    TitlePairs pairs;
    for (Item& item : items)
        if (item.HasValue)
            pairs.push_back({std::move(item.Key), std::move(item.Value), false});
        else if (hasPairs && !item.Key.empty())
            pairs.push_back({std::move(item.Key), "T", true});
    return pairs;
}

// Whether a key counts when it stands alone, without '='.
enum class AloneKey { Counts, IsProse };

// The value of `key` in the title's pairs, the last one when the key stands
// more than once; false when it stands in none. Properties and Lattice count
// only with a value of their own: a title of prose that holds a pair ("Lattice
// constant 3.615 energy=1.0", "Properties of copper: comment=...") declares
// neither columns nor a cell (ASE refuses such a title rather than reading it
// as either), so it reads as a comment.
bool FindTitleValue(const TitlePairs& pairs, const std::string& key, std::string& value, AloneKey alone)
{
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
        if (pair->Key == key && (!pair->Alone || alone == AloneKey::Counts)) {
            value = pair->Value;
            return true;
        }
    return false;
}

// Where the values of an atom line stand, by the frame's title.
struct XyzColumns
{
    bool Declared = false;  // the title holds a Properties key
    std::string Declaration;
    std::size_t Width = 4;
    std::size_t Species = 0;
    std::size_t Position = 1;
    std::size_t Uiso = std::string::npos;
};

XyzColumns ReadColumns(const TitlePairs& title, std::size_t structure)
{
    XyzColumns columns;
    if (!FindTitleValue(title, "Properties", columns.Declaration, AloneKey::IsProse))
        return columns;
    columns.Declared = true;
    const std::string where =
        "Properties of " + StructureName(structure) + " (\"" + columns.Declaration + "\")";
    std::vector<std::string> parts;
    SplitByDelimiter(parts, columns.Declaration, ":");
    if (parts.size() % 3 != 0)
        throw LwError(where + " are not columns of name:type:count");
    bool species = false, position = false;
    std::size_t width = 0;
    for (std::size_t i = 0; i < parts.size(); i += 3) {
        const std::string& name = parts[i];
        const std::string& type = parts[i + 1];
        const std::string& count = parts[i + 2];
        const int n = StringToInt(count);
        if (name.empty() || (type != "S" && type != "R" && type != "I" && type != "L") || n < 1 ||
            IntToString(n) != count)
            throw LwError(where + " declare a column \"" + name + ":" + type + ":" + count +
                          "\" that is not name:type:count with a type of S, R, I or L and a count from 1");
        const std::string column = name + ":" + type + ":" + count;
        auto require = [&](const char* wanted) {
            if (column != wanted)
                throw LwError(where + " declare \"" + column + "\" where \"" + wanted + "\" is read");
        };
        if (name == "species") {
            require("species:S:1");
            species = true;
            columns.Species = width;
        } else if (name == "pos") {
            require("pos:R:3");
            position = true;
            columns.Position = width;
        } else if (name == "Uiso") {
            require("Uiso:R:1");
            columns.Uiso = width;
        }
        width += static_cast<std::size_t>(n);
    }
    if (!species || !position)
        throw LwError(where + " declare no " + (species ? "pos:R:3" : "species:S:1") + " column");
    columns.Width = width;
    return columns;
}

[[noreturn]] void ThrowPeriodicCell(std::size_t structure, const std::string& why)
{
    throw LwError("The file describes a periodic cell (" + StructureName(structure) + ": " + why +
                  "), not a cluster: a finite cluster of atoms around the emitter is needed");
}

// A pbc key with any direction not false describes a cell repeated in
// space; so does a Lattice key without a pbc key, which the extended XYZ
// format takes as periodic in every direction.
void RefusePeriodicCell(const TitlePairs& title, std::size_t structure)
{
    std::string pbc;
    if (!FindTitleValue(title, "pbc", pbc, AloneKey::Counts)) {
        std::string lattice;
        if (FindTitleValue(title, "Lattice", lattice, AloneKey::IsProse))
            ThrowPeriodicCell(structure, "Lattice without pbc, periodic in every direction");
        return;
    }
    // Only directions that are all false (F, False or 0 in any letter case)
    // make a cluster; any other flag, and a pbc key without flags, is read
    // as periodic, as ASE reads it.
    std::string separated = pbc;
    std::replace(separated.begin(), separated.end(), ',', ' ');  // "[T, F, F]" gave "T, F, F"
    std::vector<std::string> flags;
    SplitFields(flags, separated);
    bool periodic = flags.empty();
    for (std::string flag : flags) {
        for (char& c : flag)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        periodic = periodic || !(flag == "f" || flag == "false" || flag == "0");
    }
    if (periodic)
        ThrowPeriodicCell(structure, "pbc=\"" + pbc + "\"");
}

// "Structure <s>, line <n>, atom <k> (<species>)", all from 1.
std::string AtomPlace(std::size_t structure, const XyzLine& line, int atom, const std::string& species)
{
    return "Structure " + IntToString(static_cast<int>(structure) + 1) + ", line " +
           IntToString(line.Number) + ", atom " + IntToString(atom + 1) + " (" + species + ")";
}

[[noreturn]] void ThrowNotANumber(const std::string& place, const std::string& field, const char* why = "")
{
    throw LwError(place + ": \"" + field + "\" is not a number" + why);
}

// A coordinate in Angstrom: the whole field a finite number.
double ReadCoordinate(const std::string& field, const std::string& place)
{
    double value = 0;
    std::string refusal;
    if (!ReadFiniteNumber(field, value, refusal))
        throw LwError(place + ": " + refusal);
    return value;
}

// Uiso in square Angstrom, refused when no number, negative or not finite.
double ReadUiso(const std::string& field, const std::string& atom, const std::string& place)
{
    double value = 0;
    if (!ParseWrittenNumber(field, value))
        ThrowNotANumber(place, field);
    if (!std::isfinite(value) || value < 0)
        throw LwError("Uiso of " + atom + " is negative or not a finite number: \"" + field + "\"");
    return value;
}

// A line that does not fit its title because a number in it was written with
// a decimal comma ("2,55", which the comma splits into two fields) is
// refused for that number.
void RefuseDecimalComma(const std::string& line, const std::string& place)
{
    std::size_t end = 0;
    for (std::size_t begin = line.find_first_not_of(" \t"); begin != std::string::npos;
         begin = line.find_first_not_of(" \t", end)) {
        end = std::min(line.find_first_of(" \t", begin), line.size());
        const std::string word = line.substr(begin, end - begin);
        if (IsDecimalCommaNumber(word))
            ThrowNotANumber(place, word, " (the decimal separator is a point)");
    }
}

// The text after a UTF-8 byte-order mark (Windows editors write one); text
// that is not UTF-8 is refused.
std::string WithoutByteOrderMark(const std::string& text)
{
    CheckUtf8Text(text);
    if (text.compare(0, 3, "\xEF\xBB\xBF", 3) == 0)
        return text.substr(3);
    return text;
}

class XyzReader
{
public:
    explicit XyzReader(const std::string& text) : Lines_(SplitXyzLines(WithoutByteOrderMark(text))) {}

    // Appends the frames to `cluster`, each once it is complete.
    void Read(LwCluster& cluster)
    {
        while (SkipBlankLines()) {
            const XyzLine& countLine = Lines_[Next_];
            const int count = StringToInt(countLine.Text);
            if (count == 0) {
                if (cluster.empty() || EndsWithEmptyFrame())
                    return;
                throw LwError("Line " + IntToString(countLine.Number) + " after " +
                              StructureName(cluster.size() - 1) + " (which declares " +
                              IntToString(LastCount_) + " atoms and holds " +
                              IntToString(static_cast<int>(cluster.back().size())) +
                              ") is no further structure: \"" + countLine.Text + "\"");
            }
            if (++Next_ == Lines_.size()) {
                // A count line without its title.
                if (count > 0)
                    CutShort(cluster.size(), count, 0);
                return;
            }
            LwStructure structure;
            ReadFrame(structure, cluster.size(), count, Lines_[Next_++].Text);
            LastCount_ = count;
            cluster.push_back(std::move(structure));
        }
    }

private:
    // False when only blank lines are left.
    bool SkipBlankLines()
    {
        while (Next_ < Lines_.size() && IsBlankLine(Lines_[Next_].Text))
            ++Next_;
        return Next_ < Lines_.size();
    }

    // A count line of 0 (a number, not text) with its title, and nothing but
    // blank lines after them.
    bool EndsWithEmptyFrame()
    {
        const std::string count = Trim(Lines_[Next_].Text);
        if (count.find_first_not_of("+-0") != std::string::npos || count.find('0') == std::string::npos)
            return false;
        Next_ += 2;
        return !SkipBlankLines();
    }

    [[noreturn]] static void CutShort(std::size_t structure, int count, std::size_t atoms)
    {
        throw LwError("Document is cut short (" + StructureName(structure) + " declares " +
                      IntToString(count) + " atoms and holds " + IntToString(static_cast<int>(atoms)) + ")");
    }

    void ReadFrame(LwStructure& structure, std::size_t index, int count, const std::string& titleText)
    {
        const TitlePairs title = ReadTitlePairs(titleText);
        RefusePeriodicCell(title, index);
        const XyzColumns columns = ReadColumns(title, index);
        std::vector<std::string> fields;
        for (int k = 0; k < count; ++k) {
            if (!SkipBlankLines())
                CutShort(index, count, structure.size());
            const XyzLine& line = Lines_[Next_++];
            SplitFields(fields, line.Text);
            const std::string atom = "atom " + IntToString(k + 1) + " of " + StructureName(index) +
                                     " (line " + IntToString(line.Number) + ")";
            const std::string species = columns.Species < fields.size() ? fields[columns.Species] : "";
            const std::string place = AtomPlace(index, line, k, species);
            const bool withUiso = CheckFieldCount(columns, fields.size(), atom, line, place);

            LwClusterAtom read;
            read.Name_ = species;
            read.Atom_ = species;
            LwLDoubleMatrix position(3);
            const int b = position.VectorBegin();
            for (int i = 0; i < 3; ++i)
                position[b + i] =
                    ReadCoordinate(fields[columns.Position + static_cast<std::size_t>(i)], place);
            read.SetPositionAngstrom(position);
            if (withUiso) {
                LwLDoubleMatrix u(1, 1);
                u(0, 0) = ReadUiso(fields[columns.Uiso], atom, place);
                read.SetUAngstrom2(u);
            }
            structure.push_back(std::move(read));
        }
    }

    // Whether the line holds a Uiso; refuses a line that does not fit the
    // title.
    static bool CheckFieldCount(const XyzColumns& columns, std::size_t fields, const std::string& atom,
                                const XyzLine& line, const std::string& place)
    {
        // Only the Properties key declares a Uiso column: the same text
        // within another key's value (note={Properties="..."}) declares none.
        if (!columns.Declared && fields == 4)
            return false;
        if (columns.Declared && fields == columns.Width)
            return columns.Uiso != std::string::npos;
        // A last Uiso column left out: an atom without U.
        if (columns.Declared && columns.Uiso != std::string::npos && columns.Uiso + 1 == columns.Width &&
            fields + 1 == columns.Width)
            return false;
        RefuseDecimalComma(line.Text, place);
        if (!columns.Declared && fields == 5)
            throw LwError(std::string("title should include :") + kExtendedXyzUisoProperties +
                          "\nsee the extended XYZ format: https://github.com/libAtoms/extxyz");
        if (!columns.Declared)
            throw LwError("File is not XYZ structure");
        throw LwError("File is not XYZ structure: " + atom + " has " + IntToString(static_cast<int>(fields)) +
                      " fields where Properties=" + columns.Declaration + " declares " +
                      IntToString(static_cast<int>(columns.Width)));
    }

    std::vector<XyzLine> Lines_;
    std::size_t Next_ = 0;
    int LastCount_ = 0;
};

}  // namespace

void LoadExtendedXyz(LwCluster& cluster, LwFile& file, bool check)
{
    std::string text;
    file.ReadAll(text);
    LoadExtendedXyzText(cluster, text, check);
}

void LoadExtendedXyzText(LwCluster& cluster, const std::string& text, bool check)
{
    cluster.clear();
    XyzReader(text).Read(cluster);
    if (check)
        CheckCluster(cluster);
}

void SplitNonEmptyLines(std::deque<std::string>& lines, const std::string& text)
{
    lines.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = text.find_first_not_of("\r\n", pos);
        if (begin == std::string::npos)
            break;
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        pos = end;
    }
}

bool PopFrontLine(std::string& line, std::deque<std::string>& lines)
{
    if (lines.empty())
        return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
}
