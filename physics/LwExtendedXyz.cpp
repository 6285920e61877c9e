#include "physics/LwExtendedXyz.h"

#include "core/LwError.h"
#include "core/LwFile.h"
#include "core/TextUtilities.h"

#include <cmath>
#include <cstdlib>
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
        std::size_t next = end;
        while (next < text.size() && text[next] == '\r')
            ++next;
        if (next < text.size() && text[next] == '\n')
            ++next;
        else if (next > end)
            next = end + 1;  // a lone CR
        lines.push_back({text.substr(begin, end - begin), static_cast<int>(lines.size()) + 1});
        begin = next;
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

// The value of `key`=value in a title: the key stands at the start or after a
// blank or tab; the value is the text within double quotes or up to the next
// blank or tab. False when the title holds no such key.
bool FindTitleValue(const std::string& title, const std::string& key, std::string& value)
{
    const std::string pattern = key + "=";
    for (std::size_t at = title.find(pattern); at != std::string::npos; at = title.find(pattern, at + 1)) {
        if (at > 0 && title[at - 1] != ' ' && title[at - 1] != '\t')
            continue;
        const std::size_t begin = at + pattern.size();
        if (begin < title.size() && title[begin] == '"') {
            const std::size_t end = title.find('"', begin + 1);
            value = title.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
        } else {
            value = title.substr(begin, title.find_first_of(" \t", begin) - begin);
        }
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

XyzColumns ReadColumns(const std::string& title, std::size_t structure)
{
    XyzColumns columns;
    if (!FindTitleValue(title, "Properties", columns.Declaration))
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

// A pbc key with any direction true describes a cell repeated in space; so
// does a Lattice key without a pbc key, which the extended XYZ format takes
// as periodic in every direction.
void RefusePeriodicCell(const std::string& title, std::size_t structure)
{
    std::string pbc;
    if (!FindTitleValue(title, "pbc", pbc)) {
        std::string lattice;
        if (FindTitleValue(title, "Lattice", lattice))
            ThrowPeriodicCell(structure, "Lattice without pbc, periodic in every direction");
        return;
    }
    std::vector<std::string> flags;
    SplitFields(flags, pbc);
    for (const std::string& flag : flags)
        if (flag == "T" || flag == "True" || flag == "true" || flag == "TRUE")
            ThrowPeriodicCell(structure, "pbc=\"" + pbc + "\"");
}

// Uiso in square Angstrom, refused when negative or not a finite number.
double ReadUiso(const std::string& field, const std::string& atom)
{
    // strtod takes "nan" and "inf" and overflows to infinity, where
    // StringToDouble reads no number or saturates.
    const double value = std::strtod(field.c_str(), nullptr);
    if (!std::isfinite(value) || value < 0)
        throw LwError("Uiso of " + atom + " is negative or not a finite number: \"" + field + "\"");
    return StringToDouble(field);
}

class XyzReader
{
public:
    explicit XyzReader(const std::string& text) : Lines_(SplitXyzLines(text)) {}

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

    void ReadFrame(LwStructure& structure, std::size_t index, int count, const std::string& title)
    {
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
            const bool withUiso = CheckFieldCount(columns, fields.size(), title, atom);

            LwClusterAtom read;
            read.Name_ = fields[columns.Species];
            read.Atom_ = fields[columns.Species];
            LwLDoubleMatrix position(3);
            const int b = position.VectorBegin();
            for (int i = 0; i < 3; ++i)
                position[b + i] = StringToLDouble(fields[columns.Position + static_cast<std::size_t>(i)]);
            read.SetPositionAngstrom(position);
            if (withUiso) {
                const std::size_t at = columns.Declared ? columns.Uiso : 4;
                LwLDoubleMatrix u(1, 1);
                u(0, 0) = columns.Declared ? ReadUiso(fields[at], atom) : StringToDouble(fields[at]);
                read.SetUAngstrom2(u);
            }
            structure.push_back(std::move(read));
        }
    }

    // Whether the line holds a Uiso; refuses a line that does not fit the
    // title.
    static bool CheckFieldCount(const XyzColumns& columns, std::size_t fields, const std::string& title,
                                const std::string& atom)
    {
        if (!columns.Declared) {
            if (fields == 5) {
                if (title.find(kExtendedXyzUisoProperties) == std::string::npos)
                    throw LwError(std::string("title should include :") + kExtendedXyzUisoProperties +
                                  "\nsee the extended XYZ format: https://github.com/libAtoms/extxyz");
                return true;
            }
            if (fields != 4)
                throw LwError("File is not XYZ structure");
            return false;
        }
        if (fields == columns.Width)
            return columns.Uiso != std::string::npos;
        // A last Uiso column left out: an atom without U.
        if (columns.Uiso != std::string::npos && columns.Uiso + 1 == columns.Width &&
            fields + 1 == columns.Width)
            return false;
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
