#include "apps/cmd_drev/LwSimulationDocument.h"

#include "core/LwAtomicFile.h"
#include "core/LwBarnFile.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "physics/LwClusterDocument.h"
#include "physics/LwExtendedXyz.h"
#include "apps/cmd_drev/LwInputChecks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

LwSimulationDocument& LwSimulationDocument::Instance()
{
    // Deliberately never freed: the documents live until the process ends.
    static LwSimulationDocument* const document = new LwSimulationDocument();
    return *document;
}

LwSimulationDocument::LwSimulationDocument()
    : PhaseShift(std::make_unique<LwDocScatteringPhaseShift>()),
      Scattering(std::make_unique<LwDocScattering>())
{
    Gnomonic.ViewAngle_deg_ = 60.0;
    EquidistantCylindrical.Resolution_deg_ = 1.0;
    AzimuthalEquidistant.Resolution_deg_ = 1.0;
    Stereographic.ViewAngle_deg_ = 90.0;
    OneDimensional.Resolution_deg_ = 1.0;
}

bool CheckFileWritable(const std::string& fileName, struct stat* created)
{
    const std::string failure = "File Cannot Write " + fileName;
    LwAtomicFile save(fileName);
    if (!save.Probe())
        throw LwError(save.WithReason(failure));
    // The file the save will write: a link stays and its target is made.
    const std::string target = LwAtomicFile::Target(fileName);
    // A name that another program creates or removes meanwhile (two runs
    // started together on one name) is taken as it is found the next time.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat info
        {};
        if (::stat(target.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                throw LwError(failure + " (" + std::strerror(EISDIR) + ")");
            // A device or a FIFO is written in place; the probe proved it
            // writable without opening it (a FIFO would wait for a reader).
            if (!S_ISREG(info.st_mode))
                return false;
            // An existing file is opened for appending, which proves it
            // writable without touching its contents: a run that fails
            // later must not have destroyed the previous result. The
            // document itself replaces the file only once it is completely
            // written.
            const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return false;
            }
            if (errno != ENOENT)
                throw LwError(failure + " (" + std::strerror(errno) + ")");
            continue;
        }
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            if (created && ::fstat(fd, created) != 0)
                *created = {};
            ::close(fd);
            return true;
        }
        if (errno != EEXIST)
            throw LwError(failure + " (" + std::strerror(errno) + ")");
    }
    throw LwError(failure + " (" + std::strerror(EAGAIN) + ")");
}

void CheckNotSameFile(const std::string& outputName, const std::string& inputName)
{
    if (IsSameFile(outputName, inputName))
        throw LwError("Output file is also an input file: " + outputName);
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    if (ec) {
        // One of them does not exist yet: compare the normalised absolute
        // paths (the folders' symbolic links, "." and ".." resolved). A bare
        // relative name is made absolute first: weakly_canonical leaves a
        // name of which nothing exists relative, and "img" would then differ
        // from "./img". A name that is a symbolic link to a file not made
        // yet leads to its target (weakly_canonical stops at such a link),
        // so the links of the last component are followed first.
        const auto normal = [](const std::string& name, fs::path& result) {
            std::error_code error;
            fs::path path = fs::absolute(name, error);
            for (int hops = 0; !error && hops < 40; ++hops) {
                std::error_code notThere;
                if (!fs::is_symlink(fs::symlink_status(path, notThere)))
                    break;
                const fs::path target = fs::read_symlink(path, error);
                path = target.is_absolute() ? target : path.parent_path() / target;
            }
            if (!error)
                result = fs::weakly_canonical(path, error);
            return !error;
        };
        fs::path pa, pb;
        same = normal(a, pa) && normal(b, pb) && pa == pb;
    }
    return same;
}

namespace {

// Runs `read`; an LwError whose message does not name the file gets the name
// appended, so that a run with several inputs says which one failed.
template <class Read>
void NamingTheFile(const std::string& fileName, Read&& read)
{
    try {
        read();
    } catch (const LwError& e) {
        if (e.Message().find(fileName) != std::string::npos)
            throw;
        throw LwError(e.Message() + ": " + fileName);
    }
}

// The Barn reader keeps what it finds in a text that ends with racks still
// open; for an input of a calculation that would be a silently smaller or
// zero-filled document (a cluster cut inside an atom reads that atom at
// z = 0), so such a file is refused before anything reads it.
void RequireComplete(const LwBarnXml& document, const std::string& fileName)
{
    if (document.HasUnclosedRacks())
        throw LwError("Document is cut short (\"" + document.UnclosedRackName() +
                      "\" is not closed): " + fileName);
}

// The whole file under exactly the bytes of its name.
std::string ReadWholeFile(const std::string& fileName)
{
    struct stat info
    {};
    std::ifstream in(fileName, std::ios::binary);
    if (!in || ::stat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        throw LwError("FILE CANNOT OPEN:" + fileName);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw LwError("FILE CANNOT OPEN:" + fileName);
    return text.str();
}

}  // namespace

void LoadClusterFile(LwCluster& cluster, const std::string& fileName)
{
    const std::string extension = GetFileExtension(fileName);
    if (extension == "xml_cl") {
        NamingTheFile(fileName, [&] {
            LwBarnFile file(fileName, "r");
            RequireComplete(file, fileName);
            LoadSaveCrystalStructureData(cluster, file, false);
        });
    } else if (extension == "xyz") {
        const std::string text = ReadWholeFile(fileName);
        NamingTheFile(fileName, [&] { LoadExtendedXyzText(cluster, text, false); });
    } else {
        throw LwError("Cannot load cluster file. Please use .xyz or .xml_cl");
    }
    // The values first: the structure check measures distances, which mean
    // nothing for coordinates that are not finite.
    CheckClusterValues(cluster, fileName);
    NamingTheFile(fileName, [&] {
        // In the order of the file, before the structure check orders it.
        CheckClusterElements(cluster);
        CheckCluster(cluster);
    });
    std::cout << "loaded cluster " << cluster.size() << std::endl;
    if (cluster.empty())
        throw LwError("Cluster is empity: " + fileName);
    std::cout << "The number of atoms in cluster" << cluster[0].size() << std::endl;
}

namespace {

// A file without the document's root rack is refused: carrying on with an
// empty document would end in an empty result reported as success.
template <class Document>
void LoadBarnDocument(Document& document, const std::string& fileName, const char* kind, const char* root)
{
    NamingTheFile(fileName, [&] {
        LwBarnFile file(fileName, "r");
        RequireComplete(file, fileName);
        if (!document.LoadSave(file))
            throw LwError(std::string("Not ") + kind + " document (no \"" + root + "\" rack): " + fileName);
    });
}

}  // namespace

void LoadEmittedWaveFile(LwDocFinalState& document, const std::string& fileName)
{
    LoadBarnDocument(document, fileName, "an emitted-wave", "emitted_wave_data");
    CheckEmittedWaveValues(document, fileName);
}

void LoadPhaseShiftFile(LwDocScatteringPhaseShift& document, const std::string& fileName)
{
    LoadBarnDocument(document, fileName, "a phase-shift", "PhaseShiftData");
    CheckPhaseShiftValues(document, fileName);
}

void LoadFluctuationFile(LwDocFluctuation& document, const std::string& fileName)
{
    LoadBarnDocument(document, fileName, "a fluctuation", "DocFluctuation");
    CheckFluctuationValues(document, fileName);
}

void LoadScatteredWaveFile(LwDocScattering& document, const std::string& fileName)
{
    LoadBarnDocument(document, fileName, "a scattered-wave", "DREV_ScatteringData");
    CheckScatteredWaveValues(document, fileName);
}
