// Mirror, transpose and block sums of every matrix class, the conjugate
// transpose and the buffer accessor.

#include "imageops/LwMatrixOperator.h"
#include "imageops/LwMatrixTemplates.h"
#include "ErrorText.h"
#include "MatrixOperatorTestImages.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <type_traits>

namespace {
namespace LwMatrixTemplatesTestFile {

using imageops_test::MakeMatrix;
using imageops_test::SameElements;

// A value that differs for every (c, r) and survives conversion to every
// element type.
template <class T>
T Value(int c, int r)
{
    // Each value is c * 10 + r * 100 + 3, so (5, -2) gives -147; the values stay small integers,
    // so every element type holds them exactly and sums of them compare with EXPECT_EQ.
    return T(c * 10 + r * 100 + 3);
}
template <>
LComplex Value<LComplex>(int c, int r)
{
    // The complex value is (10 c + r, c - 7 r), so (2, 1) gives (21, -5); the imaginary part is
    // nonzero for most cells, which lets a missing conjugation show.
    return LComplex(c * 10 + r, -r * 7 + c);
}

template <class M>
M Sample(int cols, int rows, int colBegin, int rowBegin)
{
    // Builds a cols x rows matrix whose first column and row are colBegin and rowBegin, with each
    // element from Value; the tests below read it over exactly that index range.
    return MakeMatrix<M>(cols, rows, colBegin, rowBegin,
                         [](int c, int r) { return Value<typename M::ElementType>(c, r); });
}

template <class M>
class LwMatrixTemplatesTest : public ::testing::Test
{};

using AllClasses =
    ::testing::Types<LwLongMatrix, LwFloatMatrix, LwDoubleMatrix, LwLDoubleMatrix, LwLComplexMatrix>;
// Each TYPED_TEST below runs once for every class listed in AllClasses.
TYPED_TEST_SUITE(LwMatrixTemplatesTest, AllClasses);

TYPED_TEST(LwMatrixTemplatesTest, MirrorsReverseOneOrderAndAreTheirOwnInverse)
{
    using M = TypeParam;
    const M m = Sample<M>(3, 4, 5, -2);
    const M columns = LwMatrixOperator::MirrorColumnOrder(m);
    const M rows = LwMatrixOperator::MirrorRowOrder(m);
    EXPECT_EQ(columns.ColBegin, 5);
    EXPECT_EQ(columns.RowBegin, -2);
    for (int r = -2; r < 2; ++r)
        for (int c = 5; c < 8; ++c) {
            // Columns 5..7 mirror to 5 + 7 - c = 12 - c, so column 6 maps to itself.
            EXPECT_EQ(columns(12 - c, r), m(c, r));  // column 5 <-> 7, 6 stays
            // Rows -2..1 mirror to -2 + 1 - r = -1 - r.
            EXPECT_EQ(rows(c, -1 - r), m(c, r));  // row -2 <-> 1, -1 <-> 0
        }
    EXPECT_TRUE(SameElements(M(LwMatrixOperator::MirrorColumnOrder(columns)), m));
    EXPECT_TRUE(SameElements(M(LwMatrixOperator::MirrorRowOrder(rows)), m));
    // 1 x 1 and empty matrices come back unchanged.
    const M one = Sample<M>(1, 1, 4, 4);
    EXPECT_TRUE(SameElements(M(LwMatrixOperator::MirrorColumnOrder(one)), one));
    // A default-constructed matrix is the empty case.
    EXPECT_TRUE(SameElements(M(LwMatrixOperator::MirrorRowOrder(M())), M()));
}

TYPED_TEST(LwMatrixTemplatesTest, TransposeSwapsSizesAndBeginsAndIsItsOwnInverse)
{
    using M = TypeParam;
    const M m = Sample<M>(4, 2, 1, 3);
    const M t = LwMatrixOperator::Transpose(m);
    ASSERT_EQ(t.ColSize, 2);
    ASSERT_EQ(t.RowSize, 4);
    // The begins swap with the sizes: t's column begin is m's row begin 3, and t's row begin is
    // m's column begin 1.
    EXPECT_EQ(t.ColBegin, 3);
    EXPECT_EQ(t.RowBegin, 1);
    for (int r = 3; r < 5; ++r)
        for (int c = 1; c < 5; ++c)
            EXPECT_EQ(t(r, c), m(c, r));
    EXPECT_TRUE(SameElements(M(LwMatrixOperator::Transpose(t)), m));
}

TYPED_TEST(LwMatrixTemplatesTest, SubIntegralSumsTheBlockAndRefusesBlocksOutside)
{
    using M = TypeParam;
    // The sums below cast elements to long double, which the complex class cannot take, so the
    // whole body is discarded for that type.
    if constexpr (!std::is_same<M, LwLComplexMatrix>::value) {
        LwMatrixOperator op;
        const M m = Sample<M>(5, 4, -2, 6);
        long double all = 0, block = 0;
        for (int r = 6; r < 10; ++r)
            for (int c = -2; c < 3; ++c) {
                all += (long double)m(c, r);
                if (c >= -1 && c < 2 && r >= 7 && r < 9)
                    block += (long double)m(c, r);
            }
        EXPECT_EQ(op.SubIntegral(m, -2, 6, 5, 4), LDouble(all));
        // The block starts at column -1 and row 7 and is 3 x 2, so it covers columns -1..1 and
        // rows 7..8, matching the condition in the loop above.
        EXPECT_EQ(op.SubIntegral(m, -1, 7, 3, 2), LDouble(block));
        // A zero or negative width or height sums nothing and gives 0 instead of an error, even
        // when the origin and extent would not fit.
        EXPECT_EQ(op.SubIntegral(m, -2, 6, 5, 0), 0);
        EXPECT_EQ(op.SubIntegral(m, -2, 6, -3, 2), 0);
        EXPECT_EQ(op.SubIntegral(m, 0, 6, 2, -7), 0);
        // Each block leaves the matrix: 6 columns from -2 reach past column 2, column -3 lies
        // before the begin -2, row 5 lies before the begin 6, and 5 rows from 6 reach past row 9.
        for (const auto& bad : {std::array<int, 4>{-2, 6, 6, 4}, std::array<int, 4>{-3, 6, 1, 1},
                                std::array<int, 4>{-2, 5, 1, 1}, std::array<int, 4>{-2, 6, 1, 5}}) {
            SCOPED_TRACE(::testing::Message() << bad[0] << "," << bad[1] << " " << bad[2] << "x" << bad[3]);
            EXPECT_EQ(ErrorText([&] { op.SubIntegral(m, bad[0], bad[1], bad[2], bad[3]); }),
                      "SubIntegralMatrixError");
        }
    }
}

TYPED_TEST(LwMatrixTemplatesTest, GetBufferIsTheFirstStoredElement)
{
    using M = TypeParam;
    M m = Sample<M>(3, 2, 7, -1);
    // The buffer is the address of the element at (ColBegin, RowBegin), and the const overload
    // gives the same address.
    EXPECT_EQ(GetBuffer(m), &m(7, -1));
    const M& constant = m;
    EXPECT_EQ(GetBuffer(constant), &constant(7, -1));
    M empty;
    EXPECT_EQ(GetBuffer(empty), nullptr);
}

TEST(LwMatrixOperatorConjugateTranspose, SwapsAndConjugates)
{
    LwLComplexMatrix m(2, 1);
    // The begins are set after construction, so the two elements are addressed as (3, 5) and (4,
    // 5).
    m.ColBegin = 3;
    m.RowBegin = 5;
    m(3, 5) = LComplex(1, 2);
    m(4, 5) = LComplex(3, -4);
    const LwLComplexMatrix t = LwMatrixOperator::ConjugateTranspose(m);
    ASSERT_EQ(t.ColSize, 1);
    ASSERT_EQ(t.RowSize, 2);
    EXPECT_EQ(t.ColBegin, 5);
    EXPECT_EQ(t.RowBegin, 3);
    // t(5, 3) is the conjugate of m(3, 5): the indices swap and the sign of the imaginary part
    // flips.
    EXPECT_EQ(t(5, 3), LComplex(1, -2));
    EXPECT_EQ(t(5, 4), LComplex(3, 4));

    const LwLComplexMatrix big = Sample<LwLComplexMatrix>(4, 3, -1, 2);
    const LwLComplexMatrix twice =
        LwMatrixOperator::ConjugateTranspose(LwMatrixOperator::ConjugateTranspose(big));
    // Applying the operation twice restores the matrix, because both the swap and the conjugation
    // undo themselves.
    EXPECT_TRUE(SameElements(twice, big));
}

}  // namespace LwMatrixTemplatesTestFile
}  // namespace
