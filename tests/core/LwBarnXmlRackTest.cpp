// Tearing a Barn tree down when memory has run out: a destructor that
// allocated would end the process (an exception cannot leave it), so the
// teardown must allocate nothing, whatever the tree's shape. Each case runs
// in a child process with the injected operator new of this binary, so that
// a teardown that still allocates ends the child, not the test binary.

#include "core/LwBarnXml.h"
#include "BarnTestText.h"
#include "ChildProcess.h"
#include "InjectedAllocationFailure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {
namespace LwBarnXmlRackTestFile {

// A parsed tree with siblings, nesting and self-closed racks.
std::unique_ptr<LwBarnXml> MixedTree()
{
    std::string text = "<top>";
    for (int i = 0; i < 40; ++i)
        text +=
            "<v" + std::to_string(i % 7) + "><a>1</a><b><c>2</c><d/></b></v" + std::to_string(i % 7) + ">";
    text += "</top>";
    return barn_test::Parse(text);
}

// A nest of `depth` levels, from a text that never closes them.
std::unique_ptr<LwBarnXml> DeepTree(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    return barn_test::Parse(text);
}

// A write-mode tree of racks built one by one, each with a value and a name
// index on the widest rack.
std::unique_ptr<LwBarnXml> WrittenTree()
{
    auto doc = std::make_unique<LwBarnXml>("w");
    doc->OpenRack("d");
    for (int i = 0; i < 30; ++i) {
        doc->OpenRack("item");
        doc->OpenRack("value");
        doc->CloseRack("value");
        doc->CloseRack("item");
    }
    doc->CloseRack("d");
    doc->Root()->Children().front()->FindChild("item");  // builds the name index
    return doc;
}

TEST(LwBarnXmlRack, TeardownAllocatesNothingAndSurvivesAFailingAllocation)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<LwBarnXml>()> make;
    };
    const Case cases[] = {
        {"siblings and nesting", MixedTree},
        {"a nest of 100000 levels", [] { return DeepTree(100000); }},
        {"a write-mode tree with a name index", WrittenTree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0: the teardown allocated nothing; 1: it allocated; -1: it ended
        // the child when its first allocation failed.
        const int counted = test_child::RunInChild([&] {
            std::unique_ptr<LwBarnXml> doc = c.make();
            const std::int64_t n = test_alloc::CountAllocations([&] { doc.reset(); });
            std::fprintf(stderr, "allocations in the teardown: %lld\n", static_cast<long long>(n));
            return n == 0 ? 0 : 1;
        });
        EXPECT_EQ(counted, 0) << "1: the teardown allocates, -1: the child did not end normally";
        for (std::int64_t k = 1; k <= 3; ++k) {
            const int result = test_child::RunInChild([&] {
                std::unique_ptr<LwBarnXml> doc = c.make();
                test_alloc::RunFailingAllocation(k, [&] { doc.reset(); });
                return doc == nullptr ? 0 : 1;
            });
            EXPECT_EQ(result, 0) << "allocation " << k << " failing: -1: the teardown ended the process";
        }
    }
}

// Reading: closing a rack whose children were never read (an element the
// reader does not know) removes its subtree; with memory run out, the close
// still succeeds and the document reads on.
TEST(LwBarnXmlRack, ClosingARackWithUnreadChildrenSurvivesAFailingAllocation)
{
    const std::string text = "<top><known>1</known><extra><x>2</x><y><z/><w>4</w></y></extra>"
                             "<after>3</after></top>";
    const int result = test_child::RunInChild([&] {
        auto doc = barn_test::Parse(text);
        doc->OpenRack("top");
        if (!doc->OpenRack("extra"))
            return 1;
        const std::string error =
            ErrorText([&] { test_alloc::RunFailingAllocation(1, [&] { doc->CloseRack("extra"); }); });
        if (error != "(no error)")
            return 2;
        if (doc->CurrentRack()->GetName() != "top" || doc->OpenRack("extra"))
            return 3;
        if (!doc->OpenRack("after") || doc->CurrentValueText() != "3")
            return 4;
        return 0;
    });
    EXPECT_EQ(result, 0) << "-1: the close ended the process, 2: it threw, "
                            "3: the rack was not removed, 4: the document does not read on";
}

}  // namespace LwBarnXmlRackTestFile
}  // namespace
