// Reading a reconstruction document when memory runs out at any point: each
// allocation of a whole read is made to fail in turn (the injected operator
// new of this binary). The read is refused in words that name what was being
// read, never the bare matrix text, an escaped std::bad_alloc or a grid other
// than the document's own (the real-space data name that grid at every
// point), and the document held is as it was. Racks the
// reader leaves unread (an element it does not know, a vector in a form it
// does not know) are removed as their parents close, under the same
// failures. In a child process, so that a failure that ends the process
// (an exception leaving a destructor) does not take the test binary with it.

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "pattern/reconstruction/LwDocCalcMem.h"
#include "ChildProcess.h"
#include "ErrorText.h"
#include "InjectedAllocationFailure.h"
#include "ReconstructionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <string>

namespace {
namespace LwDocCalcMemAllocationTestFile {

// The message of what `f` throws: an LwError's text, "(std::bad_alloc)",
// "(other)", or "(no error)".
std::string WhatIsThrown(const std::function<void()>& f)
{
    try {
        return ErrorText(f);
    } catch (const std::bad_alloc&) {
        return "(std::bad_alloc)";
    } catch (...) {
        return "(other)";
    }
}

// `text` with `extra` put in after the first `after`.
std::string Inserted(std::string text, const std::string& after, const std::string& extra)
{
    const std::size_t at = text.find(after);
    EXPECT_NE(at, std::string::npos) << after;
    return at == std::string::npos ? text : text.insert(at + after.size(), extra);
}

TEST(LwDocCalcMemAllocation, ARefusedReadAtAnyAllocationNamesWhatWasReadAndKeepsTheDocument)
{
    // A 7 x 5 x 3 grid of two elements (the default record gives 201 per
    // axis), with an element the reader does not know in "parameter" and in
    // "calc_mem_data", and a direction vector in a form it does not know.
    LwDocCalcMem written;
    recon_test::FillSmallDocument(written);
    LwRealSpaceData& r = written.RealSpace_;
    recon_test::SetCubeGrid(r.Grid_, 7, 5, 3, 1e-10f);
    r.CreateFromGrid();
    std::mt19937 rng(3);
    for (LwFloatMatrix& v : r.Density_)
        v = recon_test::RandomVector(rng, r.NPoint_, true);
    std::string text = recon_test::WrittenText([&](LwBarnXml& doc) { written.LoadSave(doc); });
    text = Inserted(text, "<parameter>", "<Unknown><a>1</a><b><c/></b></Unknown>");
    text = Inserted(text, "<calc_mem_data>", "<Later><x>2</x></Later>");
    text = Inserted(text, "<k_space_all>", "<Uy><NoForm>3</NoForm></Uy>");

    LwDocCalcMem held;
    recon_test::FillSmallDocument(held, 11);
    held.LoopCount_ = 77;
    const LwFloatMatrix density = held.RealSpace_.Density_[1];
    const LwFloatMatrix hologram = held.KSpace_.Exp_[0];
    const LwFloatMatrix uy = held.KSpace_.Uy_;

    const int result = test_child::RunInChild([&] {
        // A read that succeeds, for the number of its allocations.
        std::int64_t allocations = 0;
        {
            LwDocCalcMem copy;
            recon_test::FillSmallDocument(copy, 11);
            LwBarnXml doc("r");
            doc.FromString(text);
            allocations = test_alloc::CountAllocations([&] { copy.LoadSave(doc); });
            if (copy.RealSpace_.NPoint_ != 105 || copy.LoopCount_ != 12)
                return 1;
        }
        std::fprintf(stderr, "allocations of the read: %lld\n", static_cast<long long>(allocations));
        int first = 0;  // the first failure's code; every failure is printed
        for (std::int64_t k = 1; k <= allocations; ++k) {
            LwBarnXml doc("r");
            doc.FromString(text);
            std::string error;
            test_alloc::RunFailingAllocation(k, [&] { error = WhatIsThrown([&] { held.LoadSave(doc); }); });
            const auto fail = [&](int code) {
                std::fprintf(stderr, "allocation %lld of %lld (%d): %s\n", static_cast<long long>(k),
                             static_cast<long long>(allocations), code, error.c_str());
                if (first == 0)
                    first = code;
            };
            if (error == "(no error)") {
                // A failure the code may step over (a stream that cannot read
                // a memory figure leaves that figure unknown): then the read
                // is whole, and the next case starts from the held document.
                if (held.LoopCount_ != 12 || held.RealSpace_.NPoint_ != 105)
                    fail(5);
                held = LwDocCalcMem();
                recon_test::FillSmallDocument(held, 11);
                held.LoopCount_ = 77;
                continue;
            }
            const std::string prefix = "Memory cannot allocate the ";
            if (error.rfind(prefix, 0) != 0)
                fail(2);
            else if (error.find("201") != std::string::npos ||
                     (error.rfind("Memory cannot allocate the real-space data", 0) == 0 &&
                      error.find("7 x 5 x 3 points with 2 elements") == std::string::npos) ||
                     (error.find(" points with ") != std::string::npos &&
                      error.find("7 x 5 x 3 points with 2 elements") == std::string::npos))
                fail(3);
            const LwRealSpaceData& h = held.RealSpace_;
            if (held.LoopCount_ != 77 || h.NPoint_ != 125 ||
                ErrorText([&] { h.CheckConsistency(); }) != "(no error)") {
                fail(4);
                continue;
            }
            bool same = true;
            for (int p = 0; p < density.ElementCount(); ++p)
                same = same && h.Density_[1].Buffer()[p] == density.Buffer()[p];
            for (int p = 0; p < hologram.ElementCount(); ++p)
                same = same && held.KSpace_.Exp_[0].Buffer()[p] == hologram.Buffer()[p] &&
                       held.KSpace_.Uy_.Buffer()[p] == uy.Buffer()[p];
            if (!same) {
                fail(4);
            }
        }
        return first;
    });
    EXPECT_EQ(result, 0)
        << "-1: the process ended (std::terminate), 1: the read without failures failed, "
           "2: another refusal, 3: a grid other than the document's, 4: the document changed, "
           "5: not refused, and not read whole";
}

}  // namespace LwDocCalcMemAllocationTestFile
}  // namespace
