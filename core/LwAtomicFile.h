#pragma once
// A new version of a file, written beside it and put in its place in one
// step: whoever opens the name sees either the old file or the complete new
// one, never a part of it, and a failed or abandoned write leaves the old
// file as it was.
//
// The name is taken exactly as the bytes given: no encoding conversion, so a
// name that is not valid UTF-8 (or not valid in the locale) is written under
// those very bytes. The temporary file is ".lw" and six random characters in
// the target's folder: its name always fits the file system's limit, however
// long the target's own name is. A new file gets the permissions 0666 less
// the umask, an existing one keeps its own, and its owner and group as far
// as the process may give them to the new file (KeepsOwnership). A
// symbolic link is followed: the
// file it points to is replaced and the link stays; a link whose target does
// not exist yet stays too, and its target is created (Target).
//
// An existing name that is not a regular file (a device such as /dev/null,
// a FIFO) is written in place: opened for writing (a FIFO waits for its
// reader), written and closed, with no temporary file and no rename, so it
// is never replaced by a file. Its reader sees the data as they are
// written, not in one step. A socket cannot be written and is refused. A
// regular file with a file system mounted on it (a single-file bind mount),
// which no rename can replace, is written in place too, from its start, and
// cut to the new length by Commit (until its first bytes are written, it
// holds what it held). A
// name that leads to one of this process's own open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N, /proc/<pid>/fd/N, links to
// them) is written through that descriptor, where it stands (after what
// the process has printed to it: C streams are flushed first), whatever it
// leads to: nothing the file holds is lost, no file is created or replaced.
//
// An object belongs to one thread; it never throws.
//
// For a program that must clean up after itself when a signal ends it, each
// temporary file is in the process-wide record of created files
// (LwCreatedFiles::RemoveAll removes it) from its creation until its rename
// or removal; a temporary file is removed only while its name still leads
// to it. One observer is told the moment a rename has put a file in place
// (SetCommitObserver), another the moment a save written in place first
// hands bytes to its target (SetInPlaceObserver).

#include <cstddef>
#include <string>
#include <sys/types.h>

struct stat;

class LwAtomicFile
{
public:
    explicit LwAtomicFile(std::string fileName);
    // Removes the temporary file unless Commit has put it in place.
    ~LwAtomicFile();
    LwAtomicFile(const LwAtomicFile&) = delete;
    LwAtomicFile& operator=(const LwAtomicFile&) = delete;

    // Creates the temporary file (again, after a Commit or Discard). False
    // when the target's folder cannot take it; the target is not touched.
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    // Appends bytes (buffered). False once any write has failed: the file is
    // then incomplete and Commit refuses it.
    bool Write(const char* data, std::size_t size);
    // Writes what is buffered, flushes it to the disk and renames the
    // temporary file to the target. False on any failure, the temporary file
    // then being removed and the target left as it was.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();
    // Proves, before anything is written, what Open and Commit will need:
    // creates the temporary file and removes it again, and checks that the
    // folder lets this process replace an existing target (a folder with the
    // sticky bit keeps another user's file from being replaced, unless the
    // process owns the folder or has the capability to override it). False
    // when either would fail (Reason says why); nothing is left behind. An
    // append-only file is refused, and so is a file to be renamed into an
    // append-only folder (where no name can be renamed). A target written
    // in place is opened for writing without waiting and closed again (a
    // regular file for appending, so that it is not touched); a FIFO is only
    // checked for the permission to write it, not opened (a waiting reader
    // would take that for the end); a descriptor of this process must be
    // open for writing.
    bool Probe();

    // Whether the new version of an existing regular file has the owner and
    // group of the file it replaces: giving it another owner needs root
    // (the capability CAP_CHOWN), another group membership of that group.
    // Known after Open or Probe (Probe tries it on its temporary file);
    // true for a new file and for one written in place. Where false,
    // Ownership gives "<user>:<group>" of the file now (false) and of its
    // new version (true), as names where the system has them, else as
    // numbers, and OwnershipReason the system's words for the refusal.
    bool KeepsOwnership() const { return ownershipError_ == 0; }
    std::string Ownership(bool newVersion) const;
    std::string OwnershipReason() const;

    // The name a save of `fileName` writes: a name that leads to a
    // descriptor of this process as given; an existing regular file's real
    // path (its links followed); an existing name that is no regular file as
    // given (written in place through it: /dev/stdout leads to a pipe by no
    // path); else its symbolic links followed, relative ones from the
    // link's own folder, to the name the save is to create.
    static std::string Target(const std::string& fileName);

    // The system's words for the last failure of Open, Write, Commit or
    // Probe ("No space left on device", "Permission denied", ...); empty
    // when there was none.
    std::string Reason() const;
    // `text` followed by " (<Reason>)" when there is a reason.
    std::string WithReason(const std::string& text) const;

    const std::string& FileName() const { return fileName_; }

    // Called on the committing thread right after the rename of every
    // object's Commit, with the name the object was made with; nullptr for
    // none. The function must not throw; it may run while a save's data are
    // still being torn down.
    using CommitObserver = void (*)(const char* fileName);
    static void SetCommitObserver(CommitObserver observer);
    // Called on the writing thread the first time a save written in place
    // (a device, a FIFO) has handed bytes to its target, with the name the
    // object was made with; nullptr for none. Its reader has part of the
    // data from then on, even if the save then fails. The function must not
    // throw.
    static void SetInPlaceObserver(CommitObserver observer);

private:
    bool Flush();
    bool Fail(int error);
    bool OpenInPlace(const std::string& target, const struct stat& info);
    // Gives the temporary file the owner and group of `target`, the file it
    // is to replace, as far as the process may.
    void KeepOwnership(const struct stat& target);
    bool OpenThroughDescriptor(int descriptor);
    // The rest of an opening in place, fd_ just opened (-1 with errno set
    // for a failure).
    bool StartInPlace(bool throughDescriptor);
    // Leaves the record of the temporary file, removing the file first
    // when `remove`.
    void ForgetTemporaryFile(bool remove);

    std::string fileName_;
    std::string tempName_;
    std::string buffer_;
    int fd_ = -1;
    bool failed_ = false;
    bool inPlace_ = false;  // the target itself is open (not a regular file)
    bool wroteInPlace_ = false;  // bytes have gone to the target opened in place
    bool throughDescriptor_ = false;  // written through a descriptor of this process
    bool cutAtCommit_ = false;  // a regular file written in place, cut to its new length at the commit
    // errno of the last failure, -1 for another user's file in a sticky
    // folder, -2 for a socket, -3 for an append-only file, -4 for a
    // descriptor open for reading only, -5 for a target in an append-only
    // folder
    int error_ = 0;
    int entry_ = -1;  // the temporary file's entry in LwCreatedFiles, -1 for none
    // Owner and group of the file a save replaces and of its new version,
    // and errno of the failure to make them alike (0 for none).
    uid_t oldUser_ = 0, newUser_ = 0;
    gid_t oldGroup_ = 0, newGroup_ = 0;
    int ownershipError_ = 0;
    // The mode of the file the save replaces, given to the new version; -1
    // for a new file.
    int keptMode_ = -1;
};
