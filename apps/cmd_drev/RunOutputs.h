#pragma once
// The output files of a cmd_drev run, and the handlers that remove the
// unfinished ones however the run ends.

#include <string>

// Create proves each output writable before any calculation (a new file is
// created empty, an existing one is left as it is, and the folder must take
// the save's temporary file and its rename: CheckFileWritable) and that the
// file descriptors a save needs can still be had beside those the run then
// holds; once a new output's empty file exists, every save taken on so far
// is proved again beside it (the empty files take inodes, which a small
// file system may run out of); an output is
// marked saved whole the moment the rename of its save puts it in place
// (LwAtomicFile's commit observer), or by Finished. Unless the run ends with
// Keep, every file this run created and did not finish is removed again, so
// a failed run leaves no empty or partial file behind; a file saved whole
// stays, and a file that existed before is never removed. A created file is
// in the process's record of created files (LwCreatedFiles) from the moment
// it exists, held open with its folder: it is removed from the folder it
// was created in (wherever that folder has gone since), and only while the
// name there still leads to that very file and it is still empty: another
// run that has since put its own result under the name keeps it. A
// created file is let go (its descriptors closed) the moment its output is
// finished: the save has replaced it, or put the result elsewhere (the
// output's folder, a link, re-pointed in between), and then the empty file
// is removed at once. The same happens when the run is ended by SIGINT, SIGTERM,
// SIGHUP, SIGPIPE, SIGQUIT, SIGXCPU, SIGUSR1 or SIGUSR2 (an interrupted
// calculation, a closed terminal or pipe, Ctrl-\, a CPU time limit, a batch
// system's warning before a kill), and the temporary file of a save under
// way is removed with them; the signal then ends the process as it would
// have, without a word unless a save written in place had given its target
// part of the document ("Error: The run was ended by <signal> during a
// save" and the outputs' fate, WriteFate, on standard output). A signal of
// these that the run was started with ignored (nohup, a shell's background
// job) stays ignored. A file size limit (SIGXFSZ) does not end the run: the
// write that meets it fails ("File too large") as on a full disk. One
// object per process.
//
// A run can also end outside main: the OpenMP runtime calls exit when it
// cannot get memory or start a thread, and the C library aborts when it
// cannot get memory for a thread's own data. From the first Create on, such
// an end (an exit before this object was destroyed, or SIGABRT) removes the
// unfinished files too, prints "Error: The run ended in <step> without
// finishing: a library gave up (most often because memory ran out; its own
// message, if any, is above)" and the outputs' fate (WriteFate) on standard
// output and ends with status 255, as every failed run does. <step> is the
// last text given to SetRunStep.
class RunOutputs
{
public:
    RunOutputs() = default;
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Throws LwError "File Cannot Write <name> (<reason>)"
    // (CheckFileWritable), also "(Too many open files: a save needs <k>
    // file descriptors beside the <n> the run holds, and the limit (ulimit
    // -n) is <limit>)".
    void Create(const std::string& fileName);
    void Finished(const std::string& fileName);
    // The run succeeded: no unfinished output is removed, now or by a
    // signal (the empty files of finished outputs whose saves put their
    // results elsewhere were removed when those saves were in place).
    void Keep();
    // The run's last line ("Finished: ...") is printed: flushes standard
    // output, and from here on an abort (memory running out in the
    // exit-time teardown, which the C++ runtime turns into std::terminate)
    // ends the process with status 0, as the run finished, instead of the
    // failure's "Error:" line.
    void Succeeded();
    // Removes the created files that were not finished.
    void RemoveUnfinished();
    // After Keep: a line "Warning: the empty file this run created for
    // <file> stays in the folder that name led to when the run began
    // (removing it failed: <reason>)" on standard output for each finished
    // output whose save put its result elsewhere (its folder moved or
    // re-pointed during the run) and whose empty file there could not be
    // removed; nothing else.
    void PrintLeftEmpty() const;

    // What became of the outputs, for the end of a failure's "Error:" line
    // (after RemoveUnfinished): nothing while no output is finished or
    // written in part and every file this run created is removed; else, output by output, "; kept:
    // <file> (saved whole)", "; removed: <file> (not finished)" for one this
    // run created, "; left alone: <file> (another program's file now, not
    // the one this run created)" for one this run created that another
    // program has replaced since, "; left alone: <file> (written by another
    // program since this run created it)" for one that has data in it now,
    // "; left empty: <file> (not finished; removing it failed: <reason>)"
    // for one whose removal failed (a folder made read-only), "; left as it
    // was: <file> (not written)" for one that existed before, "; written in
    // part: <file> (not finished)" for an existing device or FIFO whose
    // save, written in place, failed after it had taken bytes. Written
    // straight to the file descriptor `fd`: it asks for no memory (memory
    // may have run out) and may run in a signal handler.
    void WriteFate(int fd) const;
};
