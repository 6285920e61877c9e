// The "Error:" line of a failed run and what it says of the outputs, printed
// in a child process (the outputs and their handlers are the process's own)
// with its standard output sent to a file.

#include "core/LwError.h"
#include "core/LwMemoryError.h"
#include "apps/cmd_drev/RunFailure.h"
#include "apps/cmd_drev/RunOutputs.h"
#include "apps/cmd_drev/RunStep.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
namespace RunFailureTestFile {

namespace fs = std::filesystem;

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `prepare` on fresh outputs in a child, then `fail` (which throws) as
// the run's last step, and gives what PrintRunFailure printed; the child's
// exit code is 0 when it got as far as printing.
std::string FailureLine(const std::string& printed, const std::function<void(RunOutputs&)>& prepare,
                        const std::function<void()>& fail)
{
    const int code = test_child::RunInChild([&] {
        const int fd = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0)
            return 4;
        RunOutputs outputs;
        SetRunStep("the pattern step");
        try {
            prepare(outputs);
            fail();
        } catch (...) {
            PrintRunFailure(outputs);
            return 0;
        }
        return 3;
    });
    EXPECT_EQ(code, 0) << "3: nothing thrown, 4: no output file";
    return ReadText(printed);
}

// Each kind of failure in its words, a library text that carries "Error: "
// with it once.
TEST(RunFailure, EveryFailureEndsWithOneErrorLine)
{
    barn_test::ScratchFolder dir;
    const struct
    {
        const char* what;
        std::function<void()> fail;
        const char* line;
    } rows[] = {
        {"an LwError", [] { throw LwError("Mapping method is not correct."); },
         "Error: Mapping method is not correct.\n"},
        {"an LwError with the prefix of its own",
         [] { throw LwError("Error: There is no phase shift data"); },
         "Error: There is no phase shift data\n"},
        {"the prefix further on is the message's", [] { throw LwError("Cannot read Error: x"); },
         "Error: Cannot read Error: x\n"},
        {"a matrix that could not be had", [] { throw LwMemoryError(); },
         "Error: Memory ran out in the pattern step\n"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "Error: Memory ran out in the pattern step\n"},
        {"a bare text", [] { throw "Bad wave"; }, "Error: Bad wave in the pattern step\n"},
        {"another exception", [] { throw std::runtime_error("odd"); }, "Error: odd in the pattern step\n"},
        {"anything else", [] { throw 7; }, "Error: Unknown failure in the pattern step\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FailureLine(
                      dir.File("printed.txt"), [](RunOutputs&) {}, row.fail),
                  row.line);
    }
}

// Once an output is saved whole, the line says which outputs are kept and
// which are not, and the files are as it says after the run: the finished
// one kept, the unfinished one this run created removed, the one that
// existed before left as it was.
TEST(RunFailure, TheLineSaysWhichOutputsAreKept)
{
    barn_test::ScratchFolder dir;
    const std::string wave = dir.File("w.xml_sf"), image = dir.File("img.xml_img"),
                      i0 = dir.File("i0.xml_img");
    std::ofstream(image) << "old image";
    const auto fail = [] { throw LwError("Memory ran out in the save of i0.xml_img"); };

    // Nothing finished: the line alone, as before.
    const std::string nothingKept = FailureLine(
        dir.File("printed.txt"),
        [&](RunOutputs& outputs) {
            outputs.Create(wave);
            outputs.Create(i0);
        },
        fail);
    EXPECT_EQ(nothingKept, "Error: Memory ran out in the save of i0.xml_img\n");
    EXPECT_FALSE(fs::exists(wave));
    EXPECT_FALSE(fs::exists(i0));

    const std::string someKept = FailureLine(
        dir.File("printed.txt"),
        [&](RunOutputs& outputs) {
            outputs.Create(wave);
            outputs.Create(image);
            outputs.Create(i0);
            std::ofstream(wave) << "whole wave";
            outputs.Finished(wave);
        },
        fail);
    EXPECT_EQ(someKept, "Error: Memory ran out in the save of i0.xml_img; kept: " + wave +
                            " (saved whole); left as it was: " + image + " (not written); removed: " + i0 +
                            " (not finished)\n");
    EXPECT_EQ(ReadText(wave), "whole wave");
    EXPECT_EQ(ReadText(image), "old image");
    EXPECT_FALSE(fs::exists(i0));
}

// A file name with a line break cannot split the one-line text: the names
// the run gives (the outputs' fate, the start check's refusal) and those a
// reader's message holds are quoted with the break written as \n.
TEST(RunFailure, ANameWithALineBreakIsQuotedInTheOneLine)
{
    barn_test::ScratchFolder dir;
    const std::string wave = dir.File("w.xml_sf"), image = dir.File("two\nlines.xml_img");
    const std::string quotedImage = "\"" + dir.File("two\\nlines.xml_img") + "\"";
    const std::string fate = FailureLine(
        dir.File("printed.txt"),
        [&](RunOutputs& outputs) {
            outputs.Create(wave);
            outputs.Create(image);
            std::ofstream(wave) << "whole wave";
            outputs.Finished(wave);
        },
        [] { throw LwError("Memory ran out in the pattern step"); });
    EXPECT_EQ(fate, "Error: Memory ran out in the pattern step; kept: " + wave +
                        " (saved whole); removed: " + quotedImage + " (not finished)\n");
    EXPECT_FALSE(fs::exists(image));

    const std::string refused = FailureLine(
        dir.File("printed.txt"),
        [&](RunOutputs& outputs) { outputs.Create(dir.File("no\tfolder/x.xml_img")); }, [] {});
    EXPECT_EQ(refused, "Error: File Cannot Write \"" + dir.File("no\\tfolder/x.xml_img") +
                           "\" (No such file or directory)\n");

    // A reader's message that holds the name unquoted, named as cmd_drev
    // names a refused input.
    const std::string other = FailureLine(
        dir.File("printed.txt"), [](RunOutputs&) {},
        [] { throw NamingFile(LwError("a.xml_cl\nb: Cannot File Open"), "a.xml_cl\nb"); });
    EXPECT_EQ(other, "Error: \"a.xml_cl\\nb\": Cannot File Open\n");
}

// A message of two lines is printed as its two lines, its quotes as they
// are: only a file name in it is quoted.
TEST(RunFailure, AMessageOfTwoLinesKeepsItsOwnText)
{
    barn_test::ScratchFolder dir;
    for (const std::string file : {"c.xyz", "c\nd.xyz"}) {
        SCOPED_TRACE(file);
        const std::string printed = FailureLine(
            dir.File("printed.txt"), [](RunOutputs&) {},
            [&] { throw NamingFile(LwError("title should include :P=\"x\"\nsee the format"), file); });
        EXPECT_EQ(printed, "Error: title should include :P=\"x\"\nsee the format: " +
                               (file == "c.xyz" ? file : "\"c\\nd.xyz\"") + "\n");
    }
}

}  // namespace RunFailureTestFile
}  // namespace
