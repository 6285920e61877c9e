// The 32-bit integer matrix: resizing, the range message, and its Barn
// element in every form, read back by itself and by LwLongMatrix.

#include "core/LwBarnXml.h"
#include "core/LwMatrixBarn.h"
#include "imageops/LwInt32Matrix.h"
#include "BarnTestText.h"
#include "FilledMatrix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

namespace {
namespace LwInt32MatrixTestFile {

using barn_test::ErrorText;
using barn_test::Parse;
using barn_test::WriteInD;

// These are the three write forms: text, binary, and the second binary form.
const char* const kFormats[] = {"t", "b", "bb"};

// Values of both signs and all magnitudes, the ends of the range included.
std::int32_t Sample(int i)
{
    // Reading cycles through 11 values with i % 11, so any index is valid. The int32 maximum and
    // minimum are included to catch narrowing in either binary form.
    const std::int32_t values[] = {0,
                                   7,
                                   -3,
                                   1234567,
                                   -987654321,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::numeric_limits<std::int32_t>::min(),
                                   1,
                                   -1,
                                   1000000,
                                   65536};
    return values[i % 11];
}

// This is templated so an LwInt32Matrix can be compared with an LwLongMatrix. Sizes are asserted
// before the loop so indexing stays inside both buffers.
template <class A, class B>
void ExpectSameMatrix(const A& got, const B& want)
{
    ASSERT_EQ(got.ColSize, want.ColSize);
    ASSERT_EQ(got.RowSize, want.RowSize);
    EXPECT_EQ(got.ColBegin, want.ColBegin);
    EXPECT_EQ(got.RowBegin, want.RowBegin);
    for (int i = 0; i < want.ElementCount(); ++i)
        EXPECT_EQ(got.Buffer()[i], want.Buffer()[i]) << i;
}

std::string Written(LwInt32Matrix& m, const std::string& format)
{
    return WriteInD([&](LwBarnXml& doc) { EXPECT_TRUE(Int32MatrixElement(doc, "m", m, format)); });
}

std::string Written(LwLongMatrix& m, const std::string& format)
{
    return WriteInD([&](LwBarnXml& doc) { EXPECT_TRUE(SerializeMatrix(doc, "m", m, format)); });
}

// The read passes "b", yet text written as "t" also reads back, so the format argument does not
// restrict reading.
bool ReadBack(const std::string& text, LwInt32Matrix& m)
{
    auto doc = Parse(text);
    EXPECT_TRUE(doc->OpenRack("d"));
    return Int32MatrixElement(*doc, "m", m, "b");
}

bool ReadBack(const std::string& text, LwLongMatrix& m)
{
    auto doc = Parse(text);
    EXPECT_TRUE(doc->OpenRack("d"));
    return SerializeMatrix(*doc, "m", m, "b");
}

TEST(LwInt32Matrix, SetSizeRefusesNegativeSizes)
{
    LwInt32Matrix m = FilledMatrix<LwInt32Matrix>(3, 2, 4, -5, Sample);
    m.ColBegin = 4;
    m.RowBegin = -5;
    // Both sizes negative: this throws the creation message and leaves begins and sizes exactly as
    // they were.
    EXPECT_EQ(ErrorText([&] { m.SetSize(-1, -1); }), "matrix creation Parameter Error");
    EXPECT_EQ(m.ColBegin, 4);
    EXPECT_EQ(m.RowBegin, -5);
    EXPECT_EQ(m.ColSize, 3);

    // One negative size: this throws a different message, and by then the begins have been reset
    // to 0 while the 3x2 sizes stay.
    EXPECT_EQ(ErrorText([&] { m.SetSize(-1, 4); }), "Matrix Parameter Error");
    EXPECT_EQ(m.ColBegin, 0);
    EXPECT_EQ(m.RowBegin, 0);
    EXPECT_EQ(m.ColSize, 3);
    EXPECT_EQ(m.RowSize, 2);
}

TEST(LwInt32Matrix, SetSizeKeepsABufferOfTheSameCount)
{
    LwInt32Matrix m = FilledMatrix<LwInt32Matrix>(3, 2, 1, 1, Sample);
    const std::int32_t* buffer = m.Buffer();
    // 2x3 has the same count as 3x2, 6, so the buffer pointer and its contents in storage order
    // are kept; only the shape changes and the begins go back to 0.
    m.SetSize(2, 3);
    EXPECT_EQ(m.Buffer(), buffer);
    EXPECT_EQ(m.ColSize, 2);
    EXPECT_EQ(m.RowSize, 3);
    EXPECT_EQ(m.ColBegin, 0);
    EXPECT_EQ(m.RowBegin, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m.Buffer()[i], Sample(i));

    // A zero count leaves no buffer, even though RowSize still records 5.
    m.SetSize(0, 5);
    EXPECT_EQ(m.ColSize, 0);
    EXPECT_EQ(m.RowSize, 5);
    EXPECT_EQ(m.Buffer(), nullptr);
}

// As every member of the family: a move hands the buffer over and empties
// the source; a copy of an lvalue copies.
TEST(LwInt32Matrix, MoveHandsTheBufferOverAndCopyCopies)
{
    EXPECT_TRUE(std::is_nothrow_move_constructible<LwInt32Matrix>::value);
    LwInt32Matrix source;
    source.SetSize(2, 2);
    source.ColBegin = 3;
    // With ColBegin 3, column 3 is the first column, and row 1 is the second row.
    source(3, 1) = 41;
    const LwInt32Matrix copy(source);
    EXPECT_NE(copy.Buffer(), source.Buffer());
    EXPECT_EQ(copy(3, 1), 41);

    const std::int32_t* buffer = source.Buffer();
    LwInt32Matrix moved(std::move(source));
    EXPECT_EQ(moved.Buffer(), buffer);
    EXPECT_EQ(moved(3, 1), 41);
    EXPECT_EQ(source.Buffer(), nullptr);
    EXPECT_TRUE(source.IsEmpty());

    LwInt32Matrix assigned;
    assigned.SetSize(3, 3);
    // Move assignment into a 3x3 matrix takes the source's buffer and begins and leaves the source
    // without a buffer.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Buffer(), buffer);
    EXPECT_EQ(assigned.ColBegin, 3);
    EXPECT_EQ(moved.Buffer(), nullptr);
}

TEST(LwInt32Matrix, IndexOutsideTheRangesThrowsTheRangeMessage)
{
    LwInt32Matrix m;
    m.SetSize(3, 1);
    // With one row and zero begins, the flat index is the column, so (2, 0) gives 2.
    EXPECT_EQ(m.Index(2, 0), 2);
    // The message lists the access, size and begin pairs, followed directly by "FastReturn=false"
    // with no separator.
    EXPECT_EQ(ErrorText([&] { m.Index(3, 0); }),
              "Matrix over range. access=(3,0) size=(3,1) begin=(0,0)FastReturn=false");
    m.ColBegin = -2;
    m.RowBegin = 7;
    // With ColBegin -2, the valid columns are -2..0, so column 1 is out of range although row 7 is
    // valid.
    EXPECT_EQ(ErrorText([&] { m(1, 7); }),
              "Matrix over range. access=(1,7) size=(3,1) begin=(-2,7)FastReturn=false");
    EXPECT_EQ(m[0], m(0, 7));  // a row vector is indexed by its column
}

TEST(LwInt32Matrix, ElementRoundTripsInEveryForm)
{
    struct Shape
    {
        int cols, rows, colBegin, rowBegin;
    };
    // The shapes cover a general matrix, a single column and a single row of 11 elements (each
    // Sample value once), and one element, with negative and positive begins.
    const Shape shapes[] = {{3, 2, 0, 0}, {1, 11, -4, 2}, {11, 1, 5, -7}, {1, 1, 0, 3}};
    for (const char* format : kFormats) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(s.cols) + "x" + std::to_string(s.rows));
            LwInt32Matrix original =
                FilledMatrix<LwInt32Matrix>(s.cols, s.rows, s.colBegin, s.rowBegin, Sample);
            LwInt32Matrix read;
            ASSERT_TRUE(ReadBack(Written(original, format), read));
            ExpectSameMatrix(read, original);
        }
    }
    // An empty matrix reads back empty.
    for (const char* format : kFormats) {
        LwInt32Matrix empty;
        // The target is prefilled, so the test sees an empty read replace its contents with no
        // elements.
        LwInt32Matrix read = FilledMatrix<LwInt32Matrix>(2, 2, 0, 0, Sample);
        EXPECT_TRUE(ReadBack(Written(empty, format), read)) << format;
        EXPECT_EQ(read.ElementCount(), 0) << format;
    }
}

TEST(LwInt32Matrix, WrittenFormsAndTags)
{
    LwInt32Matrix m;
    m.SetSize(2, 1);
    m(0, 0) = 7;
    m(1, 0) = -3;
    const std::string text = Written(m, "t");
    // The text form uses the lw_matrix tag, and values are comma separated with a trailing comma
    // after each.
    EXPECT_NE(text.find("<m><lw_matrix>"), std::string::npos) << text;
    EXPECT_NE(text.find("7,-3,"), std::string::npos) << text;

    // Form "b" writes under the same LwLongMatrixBinary tag as LwLongMatrix, with a base64
    // payload; "bb" uses base64b instead.
    EXPECT_NE(Written(m, "b").find("<m><LwLongMatrixBinary>"), std::string::npos);
    EXPECT_NE(Written(m, "b").find("<base64>"), std::string::npos);
    EXPECT_NE(Written(m, "bb").find("<base64b>"), std::string::npos);
    // RFC 4648 text of the bytes 07 00 00 00 fd ff ff ff.
    EXPECT_NE(Written(m, "bb").find("<base64b>BwAAAP3///8=</base64b>"), std::string::npos)
        << Written(m, "bb");

    LwBarnXml doc("w");
    doc.OpenRack("d");
    // An unknown write format throws instead of returning false.
    EXPECT_EQ(ErrorText([&] { Int32MatrixElement(doc, "m", m, "x"); }), "Write format error");
}

// Both binary forms are read interchangeably in both directions. The LwLongMatrix values come from
// Sample, so they fit in 32 bits.
TEST(LwInt32Matrix, BinaryFormIsSharedWithLwLongMatrix)
{
    for (const char* format : {"b", "bb"}) {
        SCOPED_TRACE(format);
        LwLongMatrix longMatrix = FilledMatrix<LwLongMatrix>(4, 3, -1, 2, Sample);
        LwInt32Matrix fromLong;
        ASSERT_TRUE(ReadBack(Written(longMatrix, format), fromLong));
        ExpectSameMatrix(fromLong, longMatrix);

        LwInt32Matrix int32Matrix = FilledMatrix<LwInt32Matrix>(2, 5, 3, -3, Sample);
        LwLongMatrix fromInt32;
        ASSERT_TRUE(ReadBack(Written(int32Matrix, format), fromInt32));
        ExpectSameMatrix(fromInt32, int32Matrix);
    }
}

TEST(LwInt32Matrix, TextNumbersAreTruncatedTowardZero)
{
    // Written by a floating-point matrix, read by the integer one.
    struct Case
    {
        LDouble value;
        std::int32_t expected;
    };
    // Truncation goes toward zero, not downward, so -2.9 gives -2. Values beyond the 32-bit range
    // clamp to its ends, and NaN reads as 0.
    const Case cases[] = {{2.9, 2},
                          {-2.9, -2},
                          {0.5, 0},
                          {-0.5, 0},
                          {1e12, std::numeric_limits<std::int32_t>::max()},
                          {-1e12, std::numeric_limits<std::int32_t>::min()},
                          {std::numeric_limits<LDouble>::quiet_NaN(), 0}};
    const int n = static_cast<int>(sizeof cases / sizeof cases[0]);
    LwLDoubleMatrix values(n, 1);
    for (int i = 0; i < n; ++i)
        values(i, 0) = cases[i].value;
    const std::string text =
        WriteInD([&](LwBarnXml& doc) { EXPECT_TRUE(SerializeMatrix(doc, "m", values, "t")); });
    LwInt32Matrix read;
    ASSERT_TRUE(ReadBack(text, read));
    ASSERT_EQ(read.ElementCount(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(read(i, 0), cases[i].expected) << i;

    // The older text form is read the same way.
    const std::string legacy =
        "<d><m><LDoubleMatrix><ColSize>2</ColSize><ColBegin>1</ColBegin><RowSize>1</RowSize>"
        "<RowBegin>-1</RowBegin><elements><r>3.7,-8.2</r></elements></LDoubleMatrix></m></d>";
    // The older LDoubleMatrix tag with columns 1..2 on row -1 gives 3.7 → 3 at (1, -1) and -8.2 →
    // -8 at (2, -1).
    ASSERT_TRUE(ReadBack(legacy, read));
    EXPECT_EQ(read.ColBegin, 1);
    EXPECT_EQ(read(1, -1), 3);
    EXPECT_EQ(read(2, -1), -8);
}

TEST(LwInt32Matrix, MissingElementOrFormLeavesTheMatrix)
{
    const std::string texts[] = {
        "<d><other>1</other></d>",
        "<d><m><SomethingElse><ColSize>1</ColSize></SomethingElse></m></d>",
        // Binary data too short for the sizes.
        "<d><m><LwLongMatrixBinary><ColSize>2</ColSize><ColBegin>0</ColBegin><RowSize>2</RowSize>"
        "<RowBegin>0</RowBegin><base64b>BwAAAA==</base64b></LwLongMatrixBinary></m></d>",
    };
    // Each text fails differently: no "m" element, an unrecognised form, or binary data short of
    // the stated size. Each read returns false, and sizes, begins and elements all stay as before.
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        LwInt32Matrix m = FilledMatrix<LwInt32Matrix>(3, 1, 6, 6, Sample);
        const LwInt32Matrix before = m;
        EXPECT_FALSE(ReadBack(text, m));
        ExpectSameMatrix(m, before);
    }
}

TEST(LwInt32Matrix, NegativeSizesInADocumentAreRefused)
{
    const std::string text =
        "<d><m><LwLongMatrixBinary><ColSize>-1</ColSize><ColBegin>0</ColBegin><RowSize>2</RowSize>"
        "<RowBegin>0</RowBegin><base64b>BwAAAA==</base64b></LwLongMatrixBinary></m></d>";
    LwInt32Matrix m = FilledMatrix<LwInt32Matrix>(1, 1, 2, 2, Sample);
    // A negative size in the document throws instead of returning false, and the existing matrix
    // keeps ColSize 1.
    EXPECT_EQ(ErrorText([&] { ReadBack(text, m); }), "Matrix Parameter Error");
    EXPECT_EQ(m.ColSize, 1);
}

}  // namespace LwInt32MatrixTestFile
}  // namespace
