#pragma once
// The cluster document (".xml_cl"): a Barn document whose top-level rack
// "lw_crystal_structure_data" holds the structures of a cluster.
//
//   lw_crystal_structure_data / data / list_structure / structure* / atoms / i*
//   i: name, atom (texts), valency, x, y, z (Angstrom), optional MSD_iso/U_iso
//      or MSD_aniso/aniso_U_11 ... aniso_U_33 (square Angstrom)
//
// Every serializer reads or writes by the document's mode. Reading orders each
// structure by distance from the origin (unless told to keep the document's
// order); missing racks are not errors (the object stays as it was, missing
// values take the defaults of a new atom).
// A position or U component that is there must be one whole finite number
// (LwBarnXml::ValueFiniteNumber; a D exponent reads as Fortran means it), or
// the reading throws LwError naming the structure, the atom, the value and
// the file: "Structure 1, atom 5 (Cu), x: "-1.8O75" is not a number: <file>"
// (structures and atoms counted from 1 in document order; a structure or atom
// read on its own counts as the first).

#include "physics/LwClusterAtom.h"

#include <string>

class LwBarnXml;

// How a read takes a position or U component that an atom leaves out: as 0,
// the value of a new atom (Default), or as a refusal naming the structure,
// the atom and the value (Refused: a structure a user gives, where a line
// lost in an edit would put the atom elsewhere).
enum class LwMissingAtomValue { Default, Refused };

// False when the top-level rack is missing (read mode; the cluster is left as
// it was). With `check` in read mode the cluster then goes through
// CheckCluster, whose LwError reaches the caller. Without `byDistance` each
// structure read keeps the order of the document, for a caller that names
// atoms by their place in the file before it orders them.
bool LoadSaveCrystalStructureData(LwCluster& cluster, LwBarnXml& document, bool check, bool byDistance = true,
                                  LwMissingAtomValue missing = LwMissingAtomValue::Default);
bool LoadSaveListStructure(LwCluster& cluster, LwBarnXml& document, const std::string& rackName,
                           bool byDistance = true, LwMissingAtomValue missing = LwMissingAtomValue::Default);
bool LoadSaveStructure(LwStructure& structure, LwBarnXml& document, const std::string& rackName);
bool LoadSaveClusterAtom(LwClusterAtom& atom, LwBarnXml& document, const std::string& rackName);
