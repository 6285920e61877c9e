#pragma once
// Everything one cmd_drev run loads and computes: one document for the whole
// process, created on the first Instance() and never freed, so the steps and
// calculations work on its members in place. Also the loaders that fill it
// from the input files and the check that creates an output file up front.

#include "physics/LwClusterAtom.h"
#include "physics/LwCrystalTable.h"
#include "physics/LwDebye.h"
#include "physics/LwDocFinalState.h"
#include "physics/LwDocFluctuation.h"
#include "physics/LwDocScattering.h"
#include "physics/LwDocScatteringPhaseShift.h"
#include "pattern/LwDocPattern.h"
#include "pattern/LwDocPatternNano.h"
#include "pattern/LwDocScatteringPatternMatrix.h"
#include "pattern/reconstruction/LwCalcMemWork.h"
#include "pattern/reconstruction/LwDocCalcMem.h"
#include "pattern/reconstruction/LwMulCalcMain.h"

#include <memory>
#include <string>

class LwSimulationDocument
{
public:
    static LwSimulationDocument& Instance();

    LwSimulationDocument(const LwSimulationDocument&) = delete;
    LwSimulationDocument& operator=(const LwSimulationDocument&) = delete;

    LwCluster Cluster;  // structures, each a list of atoms
    LwDocFinalState EmittedWave;  // emitted waves
    std::unique_ptr<LwDocScatteringPhaseShift> PhaseShift;  // phase shifts
    std::unique_ptr<LwDocScattering> Scattering;  // scattered waves
    LwDocPattern_Diana Gnomonic;  // view angle 60 degrees
    LwDocPattern_EquidistantCylindrical EquidistantCylindrical;
    LwDocPattern_AzimuthalEquidistant AzimuthalEquidistant;
    LwDocPattern_StereoProjection Stereographic;  // view angle 90 degrees
    LwDocPattern_Orthographic Orthographic;
    LwDocPattern_OneDimensional OneDimensional;
    LwCrystalTable CrystalTable;  // the built-in cells
    LwDocPatternNano Nano;  // real-space field scan
    LwDebye Debye;  // atomic weights, thermal vibration
    LwDocFluctuation Fluctuation;  // temperature and Debye temperatures
    LwDocScatteringPatternMatrix ScatteringPatternMatrix;  // emitter and one scatterer, its own defaults
    LwDocCalcMem DocCalcMem;  // reconstruction data
    LwCalcMemWork CalcMemWork{DocCalcMem};  // reconstruction engine data, bound to DocCalcMem
    LwMulCalcMain MulCalcMain{DocCalcMem, CalcMemWork};  // reconstruction job on the two above

private:
    LwSimulationDocument();
};

// Makes sure an output file can be written before any calculation: the
// save writes a temporary file beside it and renames it over the name, so a
// file is created and removed in its folder and the folder must let this
// process replace an existing file (LwAtomicFile::Probe); then a new file is
// created empty, an existing one is opened for appending and left as it is.
// A name that appears between the look and the creation (another run
// started on the same name) is taken as an existing one. A device or a FIFO
// is written in place by the save and only checked for the permission to
// write it (a FIFO is not opened: it would wait for a reader). A symbolic
// link stays: the file it leads to is the one created
// (LwAtomicFile::Target). True when the file was created (it did not exist
// before), so that a run that fails can remove what it made: the file is
// then in the record of created files (LwCreatedFiles, to be removed only
// while it is empty) from the moment it exists, and `createdEntry` gets its
// entry (without it, the entry is given up and the file stays). Throws
// LwError "File Cannot Write <name> (<reason>)" (also for a folder), the
// reason in the system's words. An existing file whose replacement cannot
// keep its owner and group (LwAtomicFile::KeepsOwnership) is not refused:
// a line "Warning: the save of <name> cannot keep its owner and group
// <user>:<group>: the saved file will belong to <user>:<group> (<reason>)"
// on standard output says so.
bool CheckFileWritable(const std::string& fileName, int* createdEntry = nullptr);

// Throws LwError "Output file is also an input file: <output>" when both
// names lead to the same file (existing or not).
void CheckNotSameFile(const std::string& outputName, const std::string& inputName);
// True when both names lead to one file: the same file by identity when both
// exist (hard links, symbolic links, "./" and ".." spellings), else the same
// last name in the same folder (by identity; a link in the last name
// followed to its target). A name longer than PATH_MAX once made absolute
// compares like any other. A name that cannot be written at all (its folder
// missing or not searchable) leads to no file of the other's; when the
// answer cannot be had otherwise (the system out of file descriptors, a
// read error), throws LwError "Cannot tell whether <a> and <b> name the same
// file (<reason>)", so that the run is refused rather than taken as safe.
bool IsSameFile(const std::string& a, const std::string& b);

// Every loader reads the file under exactly the bytes of its name, refuses a
// Barn text that ends with racks still open (LwError "Document is cut short
// ("<rack>" is not closed): <name>") and names the file in every LwError
// that reaches its caller (the reader's and the serializer's messages get
// ": <name>" appended).

// Reads a cluster from an ".xml_cl" document or extended XYZ text (by the exact
// extension) through ReadClusterFile, with the emitter of every structure at
// the origin (CheckEmitterAtOrigin); prints the structure count and the atom
// count of the first structure. Throws "Cannot load cluster file. Please use
// .xyz or .xml_cl" for another extension, and ReadClusterFile's refusals.
void LoadClusterFile(LwCluster& cluster, const std::string& fileName);

// Each reads the whole Barn file and hands it to the document's serializer. A
// file without the document's root rack is refused with an LwError
// "Not a ... document (no "<root>" rack): <name>".
void LoadEmittedWaveFile(LwDocFinalState& document, const std::string& fileName);
void LoadPhaseShiftFile(LwDocScatteringPhaseShift& document, const std::string& fileName);
void LoadFluctuationFile(LwDocFluctuation& document, const std::string& fileName);
void LoadScatteredWaveFile(LwDocScattering& document, const std::string& fileName);
