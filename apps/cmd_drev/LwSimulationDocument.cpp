#include "apps/cmd_drev/LwSimulationDocument.h"

#include "core/LwAtomicFile.h"
#include "core/LwBarnFile.h"
#include "core/LwCreatedFiles.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "physics/LwClusterFile.h"
#include "apps/cmd_drev/LwInputChecks.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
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

bool CheckFileWritable(const std::string& fileName, int* createdEntry)
{
    const std::string failure = "File Cannot Write " + QuotedName(fileName);
    LwAtomicFile save(fileName);
    if (!save.Probe())
        throw LwError(save.WithReason(failure));
    // Said now rather than after hours of calculation: the run may still
    // be wanted, or stopped and started as the file's owner.
    if (!save.KeepsOwnership())
        std::printf("Warning: the save of %s cannot keep its owner and group %s: the saved file will belong "
                    "to %s (%s)\n",
                    QuotedName(fileName).c_str(), save.Ownership(false).c_str(), save.Ownership(true).c_str(),
                    save.OwnershipReason().c_str());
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
        // A new file holds the name until the result replaces it: it is
        // recorded as it is made, so that however the run ends it can be
        // removed again, and only while it is that very file, still empty.
        // Nothing is written through the descriptor the record keeps, so it
        // is open for reading only: a file open for writing would keep the
        // file system from being remounted read-only for the whole run.
        const int entry = LwCreatedFiles::Create(target.c_str(), O_RDONLY, LwCreatedFiles::OnlyWhileEmpty);
        if (entry >= 0) {
            if (createdEntry)
                *createdEntry = entry;
            else
                LwCreatedFiles::Release(entry);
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
        throw LwError("Output file is also an input file: " + QuotedName(outputName));
}

namespace {

// Where a name leads: the folder its last part lands in, that part, and the
// file's own identity when it exists. Found step by step, one name at a time
// handed to the system from the folder before it, so that a name whose
// absolute form is longer than PATH_MAX is found all the same.
struct Landing
{
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::string last;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// Opens the folder `folder` (empty: `base` itself) from `base` (AT_FDCWD or
// an open folder), following links as the system does; -1 with errno.
int OpenFolder(int base, const std::string& folder)
{
    int fd = ::openat(base, !folder.empty() && folder.front() == '/' ? "/" : ".",
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 0;
    while (fd >= 0 && at < folder.size()) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos)
            slash = folder.size();
        const std::string part = folder.substr(at, slash - at);
        at = slash + 1;
        if (part.empty())
            continue;
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        fd = next;
        errno = error;
    }
    return fd;
}

// Where `name` leads, a link in its last part followed (its target read
// from the link's own folder); 0, or the errno of the step that failed.
int Land(const std::string& name, Landing& landing)
{
    constexpr int kMaxLinks = 40;
    std::string path = name;
    int base = AT_FDCWD;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
        const int fd = OpenFolder(base, folder);
        const int error = errno;
        if (base != AT_FDCWD)
            ::close(base);
        if (fd < 0)
            return error;
        // A name that ends in a folder's own spelling is no file.
        if (last.empty() || last == "." || last == "..") {
            ::close(fd);
            return EISDIR;
        }
        struct stat info
        {};
        if (::fstatat(fd, last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1,
                               '\0');
            const ssize_t n = ::readlinkat(fd, last.c_str(), target.data(), target.size());
            if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
                ::close(fd);
                return n < 0 ? errno : EIO;
            }
            target.resize(static_cast<std::size_t>(n));
            path = target;
            base = fd;
            continue;
        }
        const int statError = errno;
        landing.exists = ::fstatat(fd, last.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!landing.exists && statError != ENOENT) {
            ::close(fd);
            return statError;
        }
        landing.device = info.st_dev;
        landing.inode = info.st_ino;
        landing.last = last;
        struct stat folderInfo
        {};
        const int folderError = ::fstat(fd, &folderInfo) == 0 ? 0 : errno;
        ::close(fd);
        if (folderError != 0)
            return folderError;
        landing.folderDevice = folderInfo.st_dev;
        landing.folderInode = folderInfo.st_ino;
        return 0;
    }
    if (base != AT_FDCWD)
        ::close(base);
    return ELOOP;
}

// The errors of a name that the system cannot open for writing either: the
// start check refuses it in its own words, so it collides with nothing.
bool CannotBeWritten(int error)
{
    return error == ENOENT || error == ENOTDIR || error == EACCES || error == ENAMETOOLONG ||
           error == ELOOP || error == EISDIR;
}

}  // namespace

bool IsSameFile(const std::string& a, const std::string& b)
{
    // Both the same file by identity when both exist (hard links, links,
    // "./" and ".." spellings), else the same name in the same folder (the
    // folders by identity). No longer name is built on the way: a name
    // within the system's limit whose absolute form is beyond it compares
    // like any other.
    Landing la, lb;
    const int errorA = Land(a, la), errorB = Land(b, lb);
    if (errorA == 0 && errorB == 0) {
        if (la.exists && lb.exists)
            return la.device == lb.device && la.inode == lb.inode;
        return la.folderDevice == lb.folderDevice && la.folderInode == lb.folderInode && la.last == lb.last;
    }
    for (const int error : {errorA, errorB})
        if (error != 0 && !CannotBeWritten(error))
            throw LwError("Cannot tell whether " + QuotedName(a) + " and " + QuotedName(b) +
                          " name the same file (" + std::strerror(error) + ")");
    return false;
}

void LoadClusterFile(LwCluster& cluster, const std::string& fileName)
{
    const std::string extension = GetFileExtension(fileName);
    if (extension != "xml_cl" && extension != "xyz")
        throw NamingFile(LwError("Cannot load cluster file. Please use .xyz or .xml_cl"), fileName);
    // The emitter is the atom at the origin: cmd_drev's own check.
    cluster = ReadClusterFile(fileName, CheckEmitterAtOrigin);
    std::cout << "loaded cluster " << cluster.size() << std::endl;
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
        RequireCompleteDocument(file, fileName);
        if (!document.LoadSave(file))
            throw LwError(std::string("Not ") + kind + " document (no \"" + root +
                          "\" rack): " + QuotedName(fileName));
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
