#include "apps/cmd_drev/LwSimulationDocument.h"
#include "BarnTestFiles.h"
#include "ChildProcess.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {
namespace LwSimulationDocumentTestFile {

TEST(LwSimulationDocument, HoldsANanoScanWithItsDefaults)
{
    const LwDocPatternNano& nano = LwSimulationDocument::Instance().Nano;
    EXPECT_EQ(-1e-9, nano.OuterMin_m_);
    EXPECT_EQ(1e-9, nano.InnerMax_m_);
    EXPECT_EQ(1e-11, nano.Step_m_);
    EXPECT_EQ(nullptr, nano.pDocScatteringPaseShift_);
    EXPECT_EQ(201, nano.ColumnCount());
}

// The simulation document holds the reconstruction data, its engine data
// and the job, the latter two bound to the former.
TEST(LwSimulationDocument, HoldsTheReconstructionBoundToItsData)
{
    LwSimulationDocument& s = LwSimulationDocument::Instance();
    EXPECT_EQ(&s.CalcMemWork.Document(), &s.DocCalcMem);
    EXPECT_EQ(s.DocCalcMem.AutoSave_, 5);
    EXPECT_TRUE(s.CalcMemWork.BaseName_.isEmpty());
    EXPECT_FALSE(s.CalcMemWork.SaveRequest_);
}

// Whether two outputs name one file is asked of the system; when it cannot
// answer (here: no file descriptor left), the comparison refuses the run
// rather than take the two for different files.
TEST(LwSimulationDocument, AComparisonThatCannotBeMadeIsAnError)
{
    barn_test::ScratchFolder dir;
    const std::string a = dir.File("img.xml_img"), b = dir.File("./img.xml_img");
    EXPECT_TRUE(IsSameFile(a, b));
    const int code = test_child::RunInChild([&] {
        // No descriptor left: none above the ones open now, ...
        int highest = 2;
        for (int fd = 3; fd < 4096; ++fd)
            if (::fcntl(fd, F_GETFD) != -1)
                highest = fd;
        const rlimit limit{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 4;
        // The free numbers below it taken too.
        while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {}
        const std::string message = ErrorText([&] { IsSameFile(a, b); });
        return message ==
                       "Cannot tell whether " + a + " and " + b + " name the same file (Too many open files)"
                   ? 0
                   : 3;
    });
    EXPECT_EQ(code, 0) << "3: no refusal in these words, 4: no limit";
}

}  // namespace LwSimulationDocumentTestFile
}  // namespace
