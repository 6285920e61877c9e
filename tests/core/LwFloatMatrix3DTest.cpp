// Voxel sets: creation, whole-buffer fill and copies.
#include "core/LwFloatMatrix3D.h"
#include "core/LwMemoryError.h"
#include "core/LwUsableMemory.h"
#include "AddressSpaceRoom.h"
#include "ChildProcess.h"
#include "ErrorText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <type_traits>
#include <utility>

namespace {
namespace LwFloatMatrix3DTestFile {

void ExpectSizes(const LwFloatMatrix3D& m, int c, int r, int d)
{
    EXPECT_EQ(m.ColSize, c);
    EXPECT_EQ(m.RowSize, r);
    EXPECT_EQ(m.DepthSize, d);
}

TEST(LwFloatMatrix3D, CreateAndFill)
{
    // A default voxel set holds no buffer.
    LwFloatMatrix3D m;
    EXPECT_EQ(m.Buffer(), nullptr);
    // Begins set before Create show that Create resets them to 0.
    m.ColBegin = 1;
    m.DepthBegin = 2;
    m.Create(2, 3, 4);
    ExpectSizes(m, 2, 3, 4);
    EXPECT_EQ(m.ColBegin, 0);
    EXPECT_EQ(m.DepthBegin, 0);
    EXPECT_EQ(m.ElementCount(), 24);
    m.Fill(5.0f);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(m.Buffer()[i], 5.0f) << i;

    // A zero size means no buffer.
    m.Create(3, 0, 2);
    // The sizes are kept as given even though the element count is 0.
    ExpectSizes(m, 3, 0, 2);
    EXPECT_EQ(m.Buffer(), nullptr);
    m.Fill(1.0f);  // nothing to fill
}

TEST(LwFloatMatrix3D, BadShapesLeaveAnEmptyVoxelSet)
{
    struct Case
    {
        int c, r, d;
    };
    // Negative sizes, and shapes of 2^31 or more elements that would wrap in
    // 32-bit arithmetic (1024^3 * 2 = 2^31, 65536 * 65536 * 1 = 2^32).
    const Case cases[] = {{2, 2, -1},         {-1, 2, 2},        {2, -3, 2},
                          {1024, 1024, 2048}, {65536, 65536, 1}, {INT_MAX, INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c) + "," + std::to_string(c.r) + "," + std::to_string(c.d));
        LwFloatMatrix3D m;
        m.Create(2, 2, 2);
        m.RowBegin = 3;
        // The refusal also leaves the earlier 2x2x2 set empty: all sizes are 0 and no buffer is
        // held.
        EXPECT_EQ(ErrorText([&] { m.Create(c.c, c.r, c.d); }), "Cannot Get Memory");
        ExpectSizes(m, 0, 0, 0);
        EXPECT_EQ(m.Buffer(), nullptr);
        EXPECT_EQ(m.RowBegin, 0);  // Create reset the begins before GetMemory refused
    }
    LwFloatMatrix3D m;
    m.DepthBegin = 9;
    // GetMemory refuses on its own too, but unlike Create it leaves the begins alone, so
    // DepthBegin stays 9.
    EXPECT_EQ(ErrorText([&] { m.GetMemory(4, -1, 4); }), "Cannot Get Memory");
    EXPECT_EQ(m.DepthBegin, 9);
}

TEST(LwFloatMatrix3D, FailedAllocationIsAMemoryError)
{
    // In a child under an address-space limit 64 MB above what it holds:
    // 1024^3 floats (4 GiB) cannot be had. 0: LwMemoryError with the
    // family's text and nothing held.
    const int result = test_child::RunInChild([] {
        LwFloatMatrix3D m;
        m.Create(2, 2, 2);
        // Codes returned from the child tell the parent what happened; 4 means no limit could be
        // set, so nothing can be judged.
        if (!test_child::LeaveAddressSpaceRoom(64u << 20))
            return 4;
        try {
            // 4 GiB is far beyond the 64 MB of room left, so this allocation has to fail.
            m.GetMemory(1024, 1024, 1024);
        } catch (const LwMemoryError& e) {
            // The earlier 2x2x2 buffer must be gone as well: after the failure nothing is held.
            return e.Message() == "Cannot Get Memory" && m.Buffer() == nullptr && m.ElementCount() == 0 ? 0
                                                                                                        : 1;
        } catch (...) {
            return 2;
        }
        return 3;
    });
    EXPECT_EQ(result, 0) << "1: wrong text or state, 2: another error, 3: allocated, 4: no limit";
}

TEST(LwFloatMatrix3D, CopiesAreDeep)
{
    LwFloatMatrix3D a;
    a.Create(2, 2, 3);
    a.ColBegin = -1;
    a.RowBegin = 4;
    a.DepthBegin = 7;
    for (int i = 0; i < a.ElementCount(); ++i)
        a.Buffer()[i] = static_cast<float>(i) * 0.5f;

    const LwFloatMatrix3D b(a);
    LwFloatMatrix3D c;
    // c starts with a different 5x5x5 buffer, so the assignment must replace both the shape and
    // the contents.
    c.Create(5, 5, 5);
    c = a;
    for (const LwFloatMatrix3D* m : {&b, static_cast<const LwFloatMatrix3D*>(&c)}) {
        ExpectSizes(*m, 2, 2, 3);
        EXPECT_EQ(m->ColBegin, -1);
        EXPECT_EQ(m->RowBegin, 4);
        EXPECT_EQ(m->DepthBegin, 7);
        EXPECT_NE(m->Buffer(), a.Buffer());
        for (int i = 0; i < a.ElementCount(); ++i)
            EXPECT_EQ(m->Buffer()[i], a.Buffer()[i]);
    }
    // Self-assignment keeps the data: element 11 is still 11 * 0.5 = 5.5.
    c = c;
    EXPECT_EQ(c.Buffer()[11], 5.5f);
    // Freeing a's buffer leaves b's element 11 intact, which shows the copy holds its own buffer.
    a.DeleteMemory();
    ExpectSizes(a, 0, 0, 0);
    EXPECT_EQ(b.Buffer()[11], 5.5f);
}

// A move hands the buffer over without copying and cannot fail; the source
// is left with sizes 0 and no buffer, its begins kept.
TEST(LwFloatMatrix3D, MoveHandsTheBufferOver)
{
    EXPECT_TRUE(std::is_nothrow_move_constructible<LwFloatMatrix3D>::value);
    EXPECT_TRUE(std::is_nothrow_move_assignable<LwFloatMatrix3D>::value);
    for (bool assign : {false, true}) {
        SCOPED_TRACE(assign ? "assignment" : "construction");
        LwFloatMatrix3D source;
        source.Create(2, 3, 4);
        source.ColBegin = -1;
        source.RowBegin = 4;
        source.DepthBegin = 7;
        source.Fill(2.5f);
        const float* buffer = source.Buffer();

        // The optional lets one loop build the target either by move construction or by move
        // assignment over an existing 5x5x5 set.
        std::optional<LwFloatMatrix3D> target;
        if (assign) {
            target.emplace();
            target->Create(5, 5, 5);
            *target = std::move(source);
        } else {
            target.emplace(std::move(source));
        }
        ExpectSizes(*target, 2, 3, 4);
        EXPECT_EQ(target->ColBegin, -1);
        EXPECT_EQ(target->RowBegin, 4);
        EXPECT_EQ(target->DepthBegin, 7);
        // The same pointer arrives in the target, so no new buffer was allocated.
        EXPECT_EQ(target->Buffer(), buffer);
        EXPECT_EQ(target->Buffer()[23], 2.5f);

        ExpectSizes(source, 0, 0, 0);
        EXPECT_EQ(source.Buffer(), nullptr);
        EXPECT_EQ(source.ElementCount(), 0);
        EXPECT_EQ(source.DepthBegin, 7);
    }

    LwFloatMatrix3D self;
    self.Create(1, 2, 2);
    self.Fill(1.0f);
    const float* buffer = self.Buffer();
    LwFloatMatrix3D& alias = self;
    // Moving a voxel set into itself through a reference keeps its buffer and its sizes.
    self = std::move(alias);
    EXPECT_EQ(self.Buffer(), buffer);
    ExpectSizes(self, 1, 2, 2);
}

}  // namespace LwFloatMatrix3DTestFile
}  // namespace
