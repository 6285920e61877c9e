#include "core/LwError.h"
#include "fgraph/LwIniWriteReporter.h"
#include "BoxAnswers.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace LwIniWriteReporterTestFile {

// An ini file that cannot be written is shown once per reporter, with the
// reporter's addendum, and never stops the caller; a write that works shows
// nothing.
TEST(LwIniWriteReporter, IniWriteFailureIsShownOncePerReporter)
{
    int writes = 0;
    const auto failing = [&writes] {
        ++writes;
        throw LwError("FILE CANNOT WRITE:/ro/prog.ini");
    };
    // An answer for every failing write, so that a box too many is counted
    // rather than left open.
    BoxAnswers answers(std::vector<QMessageBox::StandardButton>(4, QMessageBox::Ok));
    LwIniWriteReporter withAddendum("\nThe settings are not kept for the next start.");
    EXPECT_FALSE(withAddendum.Write(nullptr, failing));
    EXPECT_FALSE(withAddendum.Write(nullptr, failing));
    EXPECT_TRUE(withAddendum.Write(nullptr, [&writes] { ++writes; }));
    LwIniWriteReporter bare;
    EXPECT_FALSE(bare.Write(nullptr, failing));
    EXPECT_FALSE(bare.Write(nullptr, failing));
    EXPECT_EQ(writes, 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(
        answers.texts,
        (std::vector<QString>{"FILE CANNOT WRITE:/ro/prog.ini\nThe settings are not kept for the next start.",
                              "FILE CANNOT WRITE:/ro/prog.ini"}));
}

}  // namespace LwIniWriteReporterTestFile
}  // namespace
