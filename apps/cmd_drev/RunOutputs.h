#pragma once
// The output files of a cmd_drev run, and the handlers that remove the
// unfinished ones however the run ends.

#include <string>

// Create proves each output writable before any calculation (a new file is
// created empty, an existing one is left as it is, and the folder must take
// the save's temporary file and its rename: CheckFileWritable); an output is
// marked saved whole the moment the rename of its save puts it in place
// (LwAtomicFile's commit observer), or by Finished. Unless the run ends with
// Keep, every file this run created and did not finish is removed again, so
// a failed run leaves no empty or partial file behind; a file saved whole
// stays, and a file that existed before is never removed. A created file is
// removed only while its name still leads to that very file (device and
// inode): another run that has since put its own result under the name
// keeps it. The same happens when the run is ended by SIGINT, SIGTERM,
// SIGHUP or SIGPIPE (an interrupted calculation, a closed terminal or pipe),
// and the temporary file of a save under way is removed with them; the
// signal then ends the process as it would have. One object per process.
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
    // (CheckFileWritable).
    void Create(const std::string& fileName);
    void Finished(const std::string& fileName);
    // The run succeeded: nothing is removed.
    void Keep();
    // The run's last line ("Finished: ...") is printed: flushes standard
    // output, and from here on an abort (memory running out in the
    // exit-time teardown, which the C++ runtime turns into std::terminate)
    // ends the process with status 0, as the run finished, instead of the
    // failure's "Error:" line.
    void Succeeded();
    // Removes the created files that were not finished.
    void RemoveUnfinished();

    // What a failure now does to the outputs, for the end of its "Error:"
    // line: nothing while no output is finished and none of the files this
    // run created has been replaced by another program's; else, output by
    // output, "; kept: <file> (saved whole)", "; removed: <file> (not
    // finished)" for one this run created, "; left alone: <file> (another
    // program's file now, not the one this run created)" for one this run
    // created that another program has replaced since, "; left as it was:
    // <file> (not written)" for one that existed before. Written straight to the file descriptor `fd`: it
    // asks for no memory (memory may have run out) and may run in a signal
    // handler.
    void WriteFate(int fd) const;
};
