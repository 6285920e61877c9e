/*
 * Reads or writes cluster structures in an LwBarnXml document; the document's mode decides which.
 * Each structure's rack holds an "atoms" list of atom racks with a name, an element symbol, a
 * valency, x, y, z in Angstrom and an optional "MSD_iso" or "MSD_aniso" rack of U in square
 * Angstrom. In memory these are kept in metres and square metres. The structure and atom counters
 * carried into the readers exist only to name a refused value.
 */
#include "physics/LwClusterDocument.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"

#include <cstddef>
#include <string>

namespace {

// The six independent components of a symmetric 3 x 3 U, (col, row) from 0.
const struct
{
    const char* name;
    int a, b;
} kAnisoComponents[] = {
    {"aniso_U_11", 0, 0}, {"aniso_U_12", 0, 1}, {"aniso_U_13", 0, 2},
    {"aniso_U_22", 1, 1}, {"aniso_U_23", 1, 2}, {"aniso_U_33", 2, 2},
};

}  // namespace

// False, with nothing read or written, when the document has no "lw_crystal_structure_data" rack.
bool LoadSaveCrystalStructureData(LwCluster& cluster, LwBarnXml& document, bool check, bool byDistance,
                                  LwMissingAtomValue missing)
{
    if (!document.OpenRack("lw_crystal_structure_data"))
        return false;
    LoadSaveListStructure(cluster, document, "data", byDistance, missing);
    document.CloseRack();
    // CheckCluster reorders every structure by distance and throws on the first bad one, so it
    // runs only after a read, never on data being written.
    if (check && !document.IsWriteMode())
        CheckCluster(cluster);
    return true;
}

namespace {

// Structure and atom of the document, from 0, for naming a value that is
// refused.
struct AtomIndex
{
    std::size_t structure = 0;
    std::size_t atom = 0;
    LwMissingAtomValue missing = LwMissingAtomValue::Default;
};

bool ReadWriteAtom(LwClusterAtom& atom, LwBarnXml& document, const std::string& rackName, AtomIndex index);

bool ReadWriteStructure(LwStructure& structure, LwBarnXml& document, const std::string& rackName,
                        std::size_t structureIndex, bool byDistance,
                        LwMissingAtomValue missing = LwMissingAtomValue::Default)
{
    if (!document.OpenRack(rackName))
        return false;
    // Counts atoms from 0 in document order; the counter moves on after every item, found or not,
    // so messages give the atom's place in the file.
    AtomIndex index{structureIndex, 0, missing};
    LoadSaveList(document, "atoms", "i", structure,
                 [&index](LwClusterAtom& atom, LwBarnXml& doc, const std::string& item) {
                     const bool found = ReadWriteAtom(atom, doc, item, index);
                     ++index.atom;
                     return found;
                 });
    document.CloseRack(rackName);
    // Sorting waits until the whole list is read, so the atom numbers in any refusal follow the
    // document, not the sorted order.
    if (byDistance && !document.IsWriteMode())
        SortAtomsByDistance(structure);
    return true;
}

// Reads a valency, position or U component: the value must be a whole finite
// number, and, where the caller asks and it is not optional, be there; else
// the file is refused naming the atom and the value.
void NumberOfAtom(LwBarnXml& document, const char* name, LDouble& value, const LwClusterAtom& atom,
                  AtomIndex index, bool optional = false)
{
    const auto where = [&] {
        return "Structure " + std::to_string(index.structure + 1) + ", atom " +
               std::to_string(index.atom + 1) + " (" + atom.Name_ + "), " + name;
    };
    // Throws only when the value could not be read, is not optional and the caller's policy is
    // Refused; with the Default policy a missing value raises no error here.
    if (!document.ValueFiniteNumber(name, value, 0, where) && !optional &&
        index.missing == LwMissingAtomValue::Refused) {
        const LwError missing(where() + ": the value is missing");
        // The file's name is added only when the document was loaded from one.
        throw document.SourceFileName().empty() ? missing : NamingFile(missing, document.SourceFileName());
    }
}

bool ReadWriteAtom(LwClusterAtom& atom, LwBarnXml& document, const std::string& rackName, AtomIndex index)
{
    if (!document.OpenRack(rackName))
        return false;
    document.ValueString("name", atom.Name_, "");
    document.ValueString("atom", atom.Atom_, "");
    // The valency is the one number of an atom that may be left out (0).
    LDouble valency = atom.Valency_;
    if (document.IsWriteMode())
        document.ValueLDouble("valency", valency, 0);
    else
        NumberOfAtom(document, "valency", valency, atom, index, true);
    atom.Valency_ = static_cast<double>(valency);

    const char* const axes[3] = {"x", "y", "z"};
    if (document.IsWriteMode()) {
        LwLDoubleMatrix position = atom.GetPositionAngstrom();
        const int b = position.VectorBegin();
        for (int i = 0; i < 3; ++i)
            document.ValueLDouble(axes[i], position[b + i], 0);
        const LwLDoubleMatrix u = atom.GetUAngstrom2();
        // An empty U writes neither MSD rack, and reading that atom back gives an empty U again.
        if (u.ColSize == 1 && u.RowSize == 1) {
            document.OpenRack("MSD_iso");
            LDouble uIso = u(u.ColBegin, u.RowBegin);
            document.ValueLDouble("U_iso", uIso, 0);
            document.CloseRack("MSD_iso");
        } else if (u.ColSize == 3 && u.RowSize == 3) {
            document.OpenRack("MSD_aniso");
            for (const auto& c : kAnisoComponents) {
                LDouble component = u(u.ColBegin + c.a, u.RowBegin + c.b);
                document.ValueLDouble(c.name, component, 0);
            }
            document.CloseRack("MSD_aniso");
        }
    } else {
        // Read in Angstrom at indices 0 to 2 and converted to metres by SetPositionAngstrom.
        LwLDoubleMatrix position(3);
        for (int i = 0; i < 3; ++i)
            NumberOfAtom(document, axes[i], position[i], atom, index);
        atom.SetPositionAngstrom(position);

        LwLDoubleMatrix u;
        if (document.OpenRack("MSD_iso")) {
            u.Create(1, 1);
            NumberOfAtom(document, "U_iso", u(0, 0), atom, index);
            document.CloseRack("MSD_iso");
        }
        // When both racks are present, the anisotropic one is read second and gives the final U.
        if (document.OpenRack("MSD_aniso")) {
            u.Create(3, 3);
            for (const auto& c : kAnisoComponents)
                NumberOfAtom(document, c.name, u(c.a, c.b), atom, index);
            document.CloseRack("MSD_aniso");
            // Only the six upper components are stored, so the lower triangle is copied from them
            // to keep U symmetric.
            u(1, 0) = u(0, 1);
            u(2, 0) = u(0, 2);
            u(2, 1) = u(1, 2);
        }
        atom.SetUAngstrom2(u);
    }
    document.CloseRack(rackName);
    return true;
}

}  // namespace

bool LoadSaveListStructure(LwCluster& cluster, LwBarnXml& document, const std::string& rackName,
                           bool byDistance, LwMissingAtomValue missing)
{
    if (!document.OpenRack(rackName))
        return false;
    std::size_t index = 0;
    LoadSaveList(
        document, "list_structure", "structure", cluster,
        [&index, byDistance, missing](LwStructure& structure, LwBarnXml& doc, const std::string& item) {
            return ReadWriteStructure(structure, doc, item, index++, byDistance, missing);
        });
    document.CloseRack(rackName);
    return true;
}

bool LoadSaveStructure(LwStructure& structure, LwBarnXml& document, const std::string& rackName)
{
    // A single structure always uses structure number 0 and is sorted by distance after a read.
    return ReadWriteStructure(structure, document, rackName, 0, true);
}

bool LoadSaveClusterAtom(LwClusterAtom& atom, LwBarnXml& document, const std::string& rackName)
{
    // A lone atom is named as atom 1 of structure 1, and the Default policy never refuses its
    // missing values.
    return ReadWriteAtom(atom, document, rackName, AtomIndex{});
}
