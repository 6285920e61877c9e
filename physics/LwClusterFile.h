#pragma once
// A cluster file as the programs take it: the one way a structure enters
// cmd_drev and velmora. It is read (a cluster document or XYZ text), checked
// for what the structure is, and given whole, or refused in one message that
// names the file; a program adds only the checks that are its own.

#include "physics/LwClusterAtom.h"

#include <functional>
#include <string>

// Largest coordinate magnitude accepted for an atom, metres (10^4 Angstrom).
// Clusters span nanometres (an electron's inelastic mean free path is a few
// Angstrom to a few nanometres); beyond this bound a position is a damaged
// number, and far beyond it k r overflows the phase and gives NaN.
constexpr double kLwMaxAtomCoordinate_m = 1e-6;

// A program's own check of one structure, ordered by distance; its LwError
// is the file's refusal.
using LwStructureCheck = std::function<void(const LwStructure&)>;

// The order of the atoms of each structure that ReadClusterFile gives.
enum class LwAtomOrder {
    // By distance from the origin.
    ByDistance,
    // As the reader of the file's kind gives them: a cluster document's by
    // distance, as the document reader orders them, XYZ text's in the order
    // of its lines. A calculation that sums atoms at one distance in the
    // order of the structure keeps its sums with it.
    AsRead,
};

// Reads the cluster of the file `fileName`: a cluster document (".xml_cl",
// the exact extension) or (extended) XYZ text (any other name, see
// LwExtendedXyz), and checks it, in this order:
// - the text is UTF-8 or ASCII (CheckUtf8Text), and a cluster document is
//   not cut short ("Document is cut short ("<rack>" is not closed): <name>");
// - the reader's own refusals;
// - every structure holds atoms at finite coordinates within
//   kLwMaxAtomCoordinate_m, with a finite U of non-negative diagonal
//   (CheckClusterValues), and every element symbol is one of the table
//   (CheckClusterElements), each atom named by its place in the file;
// - each structure, ordered by distance from the origin, passes
//   `programCheck` (when given) and holds no two atoms 0.5 Angstrom apart or
//   closer (CheckAtomDistances); their LwError gets "/CLUSER:" and the
//   structure's index from 0 appended;
// - the file gives a structure (EmptyClusterError otherwise).
// Every LwError names the file (NamingFile); the checks and their words are
// the same in either order. Returns the cluster, each structure in `order`.
LwCluster ReadClusterFile(const std::string& fileName, const LwStructureCheck& programCheck = nullptr,
                          LwAtomOrder order = LwAtomOrder::ByDistance);

// Every atom: finite coordinates within kLwMaxAtomCoordinate_m, a finite U
// with non-negative diagonal; every structure holds atoms. LwError
// "<what is wrong>: <file name>", structures and atoms counted from 1 in the
// order of `cluster` (ReadClusterFile gives it in the order of the file):
// "Structure <s> has no atom", "Structure <s>, atom <a> (<name>): "
// followed by AtomPositionRule() or the fault of U.
void CheckClusterValues(const LwCluster& cluster, const std::string& fileName);

// A finite position with every coordinate within kLwMaxAtomCoordinate_m,
// metres.
bool IsMeaningfulAtomPosition(LDouble x, LDouble y, LDouble z);
// The rule IsMeaningfulAtomPosition checks, in a refusal's words.
std::string AtomPositionRule();
// Every element of the matrix is a finite number.
bool IsFiniteMatrix(const LwLDoubleMatrix& m);
