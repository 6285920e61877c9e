#pragma once
// The files this process has created and may have to remove again: a save's
// temporary file, an output made empty to hold its name until the result
// is there. One process-wide record that a signal handler can walk
// (RemoveAll) when the process is about to end in the middle of its work.
//
// A file is created and recorded in one step: signals wait on the creating
// thread, and a handler on another thread waits for an entry being filled,
// so no handler ever misses a file this process has made. Each entry holds
// the file open and its folder open: a file is removed only while the name
// in that folder still leads to that very file (its open descriptor keeps
// its inode number from being handed to another file), and it is found in
// its folder whatever has become of the path since (a folder renamed, a
// link re-pointed). The name is kept as the folder's descriptor and the
// last component, so every name the system accepts fits.
//
// The record has kCapacity entries; a creation beyond them is refused
// (EMFILE, "Too many open files") before any file is made, never left
// unrecorded. Remove, RemoveAll and the queries are async-signal-safe and
// ask for no memory.

class LwCreatedFiles
{
public:
    static constexpr int kCapacity = 64;

    // What became of a recorded file.
    enum class Fate {
        Held,  // still recorded, not looked at
        Removed,  // removed by Remove
        Absent,  // nothing under its name any more (another program removed or moved it)
        Replaced,  // another file under its name now, left alone
        Written,  // an entry made OnlyWhileEmpty with data in it now, left alone
        Failed,  // still there: the removal failed (Error says why)
    };

    // Removal rule of an entry.
    enum Rule {
        Always = 0,
        // Only while empty: a file that is never written by this process
        // (it holds a name), so that data in it are someone else's.
        OnlyWhileEmpty = 1,
    };

    // Creates the new file `path` (open with O_CREAT | O_EXCL | O_CLOEXEC
    // and `flags`, permissions 0666 less the umask) and records it. Gives
    // the entry (0 or more), or -1 with errno set: EMFILE when the record is
    // full, ECANCELED once RemoveAll has run, EISDIR for a name ending in
    // '/', else the error of opening the folder or creating the file; no
    // file is made then.
    static int Create(const char* path, int flags, Rule rule = Always);

    // The open file of an entry, -1 for none.
    static int Descriptor(int entry);

    // Removes the file of `entry` while its name leads to it (and, for
    // OnlyWhileEmpty, while it is empty); once only, later calls give the
    // fate found the first time. The entry stays until Release.
    static Fate Remove(int entry);
    // The fate Remove found (Held before), and the errno of a failure.
    static Fate FateOf(int entry);
    static int Error(int entry);

    // Forgets `entry` and closes its descriptors: the file stays as it is
    // (it has been put in place, or is kept).
    static void Release(int entry);

    // Removes every file still held (Remove), for the handler of a signal
    // that ends the process: from here on Create refuses.
    static void RemoveAll();
};
