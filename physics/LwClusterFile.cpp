#include "physics/LwClusterFile.h"

#include "core/LwBarnFile.h"
#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/LwTextEncoding.h"
#include "core/TextUtilities.h"
#include "physics/LwClusterDocument.h"
#include "physics/LwExtendedXyz.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

[[noreturn]] void Refuse(const std::string& what, const std::string& fileName)
{
    throw LwError(what + ": " + QuotedName(fileName));
}

std::string Ordinal(std::size_t index)
{
    return LongToString(static_cast<LwLong>(index + 1));
}

// The whole file under exactly the bytes of its name.
std::string ReadWholeFile(const std::string& fileName)
{
    struct stat info
    {};
    std::ifstream in(fileName, std::ios::binary);
    if (!in || ::stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        throw LwError("FILE CANNOT OPEN:" + QuotedName(fileName));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw LwError("FILE CANNOT OPEN:" + QuotedName(fileName));
    return text.str();
}

// A tag that an edit left open ("</x" that lost its ">") would take the next
// tag into it and shift every value after it: the reader would give other
// atoms without a word. A text cut inside a tag ends before its ">".
void CheckTagsClosed(const std::string& text, const std::string& fileName)
{
    const auto refuse = [&](std::size_t at, const std::string& what) {
        const auto line = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
        throw LwError("Illigal Tag Structure (line " + std::to_string(line) + ": " + what +
                      "): " + QuotedName(fileName));
    };
    std::size_t from = 0;
    while ((from = text.find('<', from)) != std::string::npos) {
        const std::size_t close = text.find('>', from + 1);
        if (close == std::string::npos)
            throw LwError("Document is cut short (within a tag): " + QuotedName(fileName));
        // The reader would take a comment, a CDATA section or a declaration
        // for an element never closed. (An XML declaration "<?xml ...?>"
        // reads as nothing.)
        if (text.compare(from, 4, "<!--") == 0)
            refuse(from, "a comment \"<!--\", which a cluster document cannot hold");
        if (text.compare(from, 9, "<![CDATA[") == 0)
            refuse(from, "a CDATA section \"<![CDATA[\", which a cluster document cannot hold");
        if (text.compare(from, 2, "<!") == 0) {
            const std::size_t word = std::min(text.find_first_of(" \t\r\n>", from), close);
            refuse(from, "a declaration \"" + text.substr(from, word - from) +
                             "\", which a cluster document cannot hold");
        }
        if (text.find('<', from + 1) < close)
            refuse(from, "a tag is not closed before the next one begins");
        from = close + 1;
    }
}

// The Barn reader stops at a NUL byte (a UTF-16 document would read as next
// to nothing) and keeps what it finds in a text cut short; such a file is
// refused before anything reads it. The atoms stay in the document's order,
// so that the checks name them by their place in the file.
void ReadClusterDocument(LwCluster& cluster, const std::string& fileName)
{
    std::string bytes = LwBarnFile::ReadFileBytes(fileName);
    CheckUtf8Text(bytes);
    CheckTagsClosed(bytes, fileName);
    LwBarnFile file("r");
    file.LoadBytes(fileName, std::move(bytes));
    RequireCompleteDocument(file, fileName);
    // A document without the cluster rack gives no structure.
    if (!LoadSaveCrystalStructureData(cluster, file, false, false, LwMissingAtomValue::Refused))
        cluster.clear();
}

}  // namespace

bool IsMeaningfulAtomPosition(LDouble x, LDouble y, LDouble z)
{
    for (LDouble c : {x, y, z})
        if (!std::isfinite(static_cast<double>(c)) ||
            std::fabs(static_cast<double>(c)) > kLwMaxAtomCoordinate_m)
            return false;
    return true;
}

std::string AtomPositionRule()
{
    return "coordinates must be finite and within " +
           DoubleToString(kLwMaxAtomCoordinate_m / LwConst::Angstrom_m) + " Angstrom of the emitter";
}

bool IsFiniteMatrix(const LwLDoubleMatrix& m)
{
    const LDouble* b = m.Buffer();
    for (LwLong i = 0; i < m.ElementCount(); ++i)
        if (!std::isfinite(static_cast<double>(b[i])))
            return false;
    return true;
}

void CheckClusterValues(const LwCluster& cluster, const std::string& fileName)
{
    for (std::size_t s = 0; s < cluster.size(); ++s) {
        const std::string structure = "Structure " + Ordinal(s);
        if (cluster[s].empty())
            Refuse(structure + " has no atom", fileName);
        for (std::size_t a = 0; a < cluster[s].size(); ++a) {
            const LwClusterAtom& atom = cluster[s][a];
            const std::string where = structure + ", atom " + Ordinal(a) + " (" + atom.Name_ + ")";
            const LwLDoubleMatrix& r = atom.Position_;
            const int b = r.VectorBegin();
            if (r.ElementCount() != 3 || !IsMeaningfulAtomPosition(r[b], r[b + 1], r[b + 2]))
                Refuse(where + ": " + AtomPositionRule(), fileName);
            const LwLDoubleMatrix& u = atom.U_;
            if (!IsFiniteMatrix(u))
                Refuse(where + ": mean-square displacement U must be finite", fileName);
            for (int i = 0; i < u.ColSize && i < u.RowSize; ++i)
                if (u(u.ColBegin + i, u.RowBegin + i) < 0)
                    Refuse(where + ": mean-square displacement U must not be negative", fileName);
        }
    }
}

LwCluster ReadClusterFile(const std::string& fileName, const LwStructureCheck& programCheck,
                          LwAtomOrder order)
{
    LwCluster cluster;
    const bool document = GetFileExtension(fileName) == "xml_cl";
    // A cluster document's reader gives its atoms ordered by distance.
    const bool keepOrder = order == LwAtomOrder::AsRead && !document;
    NamingTheFile(fileName, [&] {
        if (document)
            ReadClusterDocument(cluster, fileName);
        else
            LoadExtendedXyzText(cluster, ReadWholeFile(fileName), false);
    });
    // The values first, in the order of the file: the structure checks
    // measure distances, which mean nothing for coordinates that are not
    // finite.
    CheckClusterValues(cluster, fileName);
    NamingTheFile(fileName, [&] {
        // In the order of the file, before the structures are ordered.
        CheckClusterElements(cluster);
        for (std::size_t k = 0; k < cluster.size(); ++k) {
            try {
                // The checks see the atoms ordered by distance; the order as
                // read is kept in the structure itself.
                LwStructure kept;
                if (keepOrder)
                    kept = cluster[k];
                SortAtomsByDistance(cluster[k]);
                if (programCheck)
                    programCheck(cluster[k]);
                CheckAtomDistances(cluster[k]);
                if (keepOrder)
                    cluster[k].swap(kept);
            } catch (LwError& e) {
                e.AddFunction("CLUSER:" + LongToString(static_cast<LwLong>(k)));
                throw;
            }
        }
    });
    if (cluster.empty())
        throw EmptyClusterError(fileName);
    return cluster;
}
