// Matrices as Barn elements: the text form, the binary forms of every class,
// the older forms, the voxel-set form, and what malformed documents give.

#include "core/LwBarnXml.h"
#include "core/LwBinaryDataToText.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"
#include "core/LwQBarnFile.h"
#include "BarnTestText.h"
#include "BinaryTextTable.h"
#include "FilledMatrix.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace {
namespace LwMatrixBarnTestFile {

using barn_test::ErrorText;
using barn_test::Parse;
using barn_test::WrittenText;

// The write formats: t is the text form; b and bb are the binary forms, whose data elements are
// base64 and base64b respectively.
const char* const kFormats[] = {"t", "b", "bb"};

struct Begins
{
    int col, row;
};
// The begin pairs include zero, mixed signs and a negative column begin, so every form must store
// and restore both begins.
const Begins kBegins[] = {{0, 0}, {2, -1}, {-5, 3}};

struct Size2
{
    int cols, rows;
};
// The shapes are a general matrix, a single column, a single row and a single element.
const Size2 kShapes[] = {{3, 2}, {1, 4}, {4, 1}, {1, 1}};

// Values of many magnitudes and both signs, exactly representable as float.
float Sample(int i)
{
    // mantissa runs from -11 to 11 and the exponent from -20 to 20; adding 0.375 keeps every value
    // non-zero.
    const int mantissa = (i * 37) % 23 - 11;
    return std::ldexp(static_cast<float>(mantissa) + 0.375f, (i * 7) % 41 - 20);
}

// What the text form gives back for v: printed "%.6e" (seven significant
// digits), read back as "%Lg" reads into the suite's widest type, then
// narrowed to the element type.
template <class T>
T ThroughText(T v)
{
    char text[64];
    // The value is widened to long double before printing, so one format string serves every
    // element type.
    std::snprintf(text, sizeof text, "%.6Le", static_cast<long double>(v));
    // strtod is used when LDouble is no wider than double, so the digits are read at the precision
    // that type actually has in this build.
    if constexpr (sizeof(LDouble) == sizeof(double))
        return static_cast<T>(std::strtod(text, nullptr));
    else
        return static_cast<T>(std::strtold(text, nullptr));
}

template <class M>
void ExpectSameShape(const M& got, const M& want)
{
    EXPECT_EQ(got.ColSize, want.ColSize);
    EXPECT_EQ(got.RowSize, want.RowSize);
    EXPECT_EQ(got.ColBegin, want.ColBegin);
    EXPECT_EQ(got.RowBegin, want.RowBegin);
}

// Writes `m` as element "m" of a document with the top rack "d".
template <class M>
std::string Written(M& m, const std::string& format)
{
    LwBarnXml doc("w");
    doc.OpenRack("d");
    // In write mode the format picks the element's rack, and the call returns true once the
    // element is written.
    EXPECT_TRUE(SerializeMatrix(doc, "m", m, format));
    doc.CloseRack("d");
    return WrittenText(doc);
}

// Reads element "m" of a document text with the top rack "d".
template <class M>
bool ReadBack(const std::string& text, M& m)
{
    auto doc = Parse(text);
    EXPECT_TRUE(doc->OpenRack("d"));
    // Reading ignores the format argument, so "b" here reads every form; the result is
    // SerializeMatrix's own flag.
    return SerializeMatrix(*doc, "m", m, "b");
}

// The value text of the first rack `name` in a document text.
std::string ValueOf(const std::string& text, const std::string& name)
{
    // Only the first occurrence of the open tag counts, and the value runs to the next matching
    // close tag. An absent name returns the marker "(absent)", so a comparison against expected
    // data fails visibly.
    const std::string open = "<" + name + ">";
    const size_t begin = text.find(open);
    if (begin == std::string::npos)
        return "(absent)";
    const size_t from = begin + open.size();
    return text.substr(from, text.find("</" + name + ">", from) - from);
}

// For every format, begin pair and shape, a filled matrix is written and read back. Binary forms
// must give the exact elements; the text form must give what printing and reading produce, as
// computed by ThroughText. An empty matrix must then read back as 0 x 0 with ColBegin 0 into a
// filled 2x2 target, so reading replaces the old shape.
template <class M>
void CheckRoundTrips()
{
    using T = typename M::ElementType;
    for (const char* format : kFormats) {
        for (const Begins& b : kBegins) {
            for (const Size2& s : kShapes) {
                SCOPED_TRACE(std::string(format) + " begins " + std::to_string(b.col) + "," +
                             std::to_string(b.row) + " shape " + std::to_string(s.cols) + "x" +
                             std::to_string(s.rows));
                M original = FilledMatrix<M>(s.cols, s.rows, b.col, b.row, Sample);
                const std::string text = Written(original, format);
                M read;
                ASSERT_TRUE(ReadBack(text, read));
                ExpectSameShape(read, original);
                for (int i = 0; i < original.ElementCount(); ++i) {
                    const T want =
                        std::string(format) == "t" ? ThroughText(original.Buffer()[i]) : original.Buffer()[i];
                    EXPECT_EQ(read.Buffer()[i], want) << i;
                }
            }
        }
        // An empty matrix reads back empty, begins 0.
        M empty;
        M read = FilledMatrix<M>(2, 2, 1, 1, Sample);
        EXPECT_TRUE(ReadBack(Written(empty, format), read)) << format;
        EXPECT_EQ(read.ColSize, 0);
        EXPECT_EQ(read.RowSize, 0);
        EXPECT_EQ(read.ColBegin, 0);
    }
}

std::string Elements(const std::string& inside)
{
    // Wraps a text-form body in the lw_matrix rack under element m of rack d, as the text form is
    // written.
    return "<d><m><lw_matrix>" + inside + "</lw_matrix></m></d>";
}

// Each element type runs the same grid of 3 formats, 3 begin pairs and 4 shapes.
TEST(LwMatrixBarn, EveryClassRoundTripsInEveryFormAndBegin)
{
    {
        SCOPED_TRACE("LwFloatMatrix");
        CheckRoundTrips<LwFloatMatrix>();
    }
    {
        SCOPED_TRACE("LwDoubleMatrix");
        CheckRoundTrips<LwDoubleMatrix>();
    }
    {
        SCOPED_TRACE("LwLDoubleMatrix");
        CheckRoundTrips<LwLDoubleMatrix>();
    }
}

// The text form writes the four sizes and then an elements value. That value starts with a line
// feed, puts six decimals in exponent notation, and ends every value with a comma and every row
// with a line feed. Row 0 holds m(0, 0) and m(1, 0), that is 1 and 2.
TEST(LwMatrixBarn, TextFormLayout)
{
    LwLDoubleMatrix m(2, 2);
    m(0, 0) = 1;
    m(1, 0) = 2;
    m(0, 1) = 3;
    m(1, 1) = 4;
    const std::string text = Written(m, "t");
    auto doc = Parse(text);
    EXPECT_EQ(barn_test::Shape(*doc->Root()),
              "[d]([m]([lw_matrix]([ColSize],[ColBegin],[RowSize],[RowBegin],[elements])))");
    EXPECT_EQ(ValueOf(text, "elements"), "\n1.000000e+00,2.000000e+00,\n3.000000e+00,4.000000e+00,\n");
    EXPECT_EQ(ValueOf(text, "ColSize"), "2");
}

TEST(LwMatrixBarn, BinaryDataMatchPythonStructPack)
{
    // The data element of a binary form is the reference text of the
    // struct.pack'ed elements: '<f' for float matrices and voxel sets, '<d'
    // for double and long-double matrices, in every build.
    int checked = 0;
    for (const binary_text::Case& r : binary_text::Load()) {
        // Only rows for the base64 and base64b data elements are checked against written matrices;
        // hex rows and the binary form are skipped.
        if (r.kind == "hex" || r.form == "binary")
            continue;
        SCOPED_TRACE(r.form + " " + r.kind + " " + r.payload);
        const std::string format = r.form == "base64b" ? "bb" : "b";
        const int n = static_cast<int>(r.values.size());
        std::vector<std::string> texts;
        // f32 rows are written by both a float matrix and a float voxel set. Every other row is
        // written by a double and a long-double matrix, and both texts must equal the same
        // reference.
        if (r.kind == "f32") {
            LwFloatMatrix f(n, 1);
            LwFloatMatrix3D v;
            v.Create(1, n, 1);
            for (int i = 0; i < n; ++i)
                f.Buffer()[i] = v.Buffer()[i] = static_cast<float>(r.values[i]);
            texts = {Written(f, format), Written(v, format)};
        } else {
            LwDoubleMatrix d(1, n);
            LwLDoubleMatrix ld(n, 1);
            for (int i = 0; i < n; ++i) {
                d.Buffer()[i] = r.values[i];
                ld.Buffer()[i] = static_cast<LDouble>(r.values[i]);
            }
            texts = {Written(d, format), Written(ld, format)};
        }
        for (const std::string& text : texts) {
            EXPECT_EQ(ValueOf(text, r.form), r.text);
            ++checked;
        }
    }
    // At least 24 texts must have been compared, so a table that loads empty or skips most of its
    // rows fails.
    EXPECT_GE(checked, 24);
}

TEST(LwMatrixBarn, BinaryRacksByClass)
{
    LwFloatMatrix f(1, 1);
    LwDoubleMatrix d(1, 1);
    LwLDoubleMatrix ld(1, 1);
    f.SetZero();
    d.SetZero();
    ld.SetZero();
    // Each class writes its own binary rack name: LwFloatMatrixBinary, LwDoubleMatrixBinary or
    // LDoubleMatrixBinary. The four sizes come before the data element.
    EXPECT_EQ(barn_test::Shape(*Parse(Written(f, "b"))->Root()),
              "[d]([m]([LwFloatMatrixBinary]([ColSize],[ColBegin],[RowSize],[RowBegin],[base64])))");
    EXPECT_NE(Written(d, "bb").find("<m><LwDoubleMatrixBinary>"), std::string::npos);
    EXPECT_NE(Written(ld, "bb").find("<m><LDoubleMatrixBinary>"), std::string::npos);
    EXPECT_EQ(ValueOf(Written(ld, "bb"), "base64b"), "AAAAAAAAAAA=");  // one 8-byte zero
}

TEST(LwMatrixBarn, OlderFormsAreRead)
{
    // Older text form: one rack "r" per row; the last item may lack its comma.
    const std::string legacy =
        "<d><m><LDoubleMatrix><ColSize>3</ColSize><ColBegin>1</ColBegin><RowSize>2</RowSize>"
        "<RowBegin>-1</RowBegin><elements><r>1.5,2.5,3.5,</r><r> -1e3,0.25,abc</r></elements>"
        "</LDoubleMatrix></m></d>";
    LwFloatMatrix f;
    // A float matrix reads the LDoubleMatrix rack. The leading blank before -1e3 is skipped, the
    // row without a final comma still yields three values, and abc reads as 0.
    ASSERT_TRUE(ReadBack(legacy, f));
    EXPECT_EQ(f.ColBegin, 1);
    EXPECT_EQ(f.RowBegin, -1);
    const float want[] = {1.5f, 2.5f, 3.5f, -1000.0f, 0.25f, 0.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(f.Buffer()[i], want[i]) << i;

    // "TDoubleMatrixBinary" is read by LwDoubleMatrix only.
    LwDoubleMatrix d = FilledMatrix<LwDoubleMatrix>(2, 3, 4, 5, Sample);
    std::string older = Written(d, "b");
    // Both the open and the close tag are renamed, so the rest of the element stays exactly as
    // written.
    for (const char* tag : {"<LwDoubleMatrixBinary>", "</LwDoubleMatrixBinary>"}) {
        std::string t = tag;
        older.replace(older.find(t), t.size(),
                      t[1] == '/' ? "</TDoubleMatrixBinary>" : "<TDoubleMatrixBinary>");
    }
    LwDoubleMatrix read;
    ASSERT_TRUE(ReadBack(older, read));
    ExpectSameShape(read, d);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(read.Buffer()[i], d.Buffer()[i]);
    LwFloatMatrix untouched = FilledMatrix<LwFloatMatrix>(1, 1, 7, 7, Sample);
    // The float class does not know that rack, so reading returns false and the begins stay at 7.
    EXPECT_FALSE(ReadBack(older, untouched));
    EXPECT_EQ(untouched.ColBegin, 7);

    // The "binary" data element (custom alphabet) is accepted.
    LwBarnXml doc("w");
    doc.OpenRack("d");
    doc.OpenRack("m");
    doc.OpenRack("LwFloatMatrixBinary");
    LwFloatMatrix small = FilledMatrix<LwFloatMatrix>(2, 2, -1, 0, Sample);
    // The rack was opened by hand, so this call writes only the sizes and data inside it. With
    // both flags false the data go into a binary element.
    EXPECT_TRUE(SerializeMatrixBinary(doc, small, false, false));
    doc.CloseRack("LwFloatMatrixBinary");
    doc.CloseRack("m");
    doc.CloseRack("d");
    const std::string custom = WrittenText(doc);
    EXPECT_NE(custom.find("<binary>00000010"), std::string::npos) << custom;
    LwFloatMatrix fromCustom;
    ASSERT_TRUE(ReadBack(custom, fromCustom));
    ExpectSameShape(fromCustom, small);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fromCustom.Buffer()[i], small.Buffer()[i]);
}

// The sizes an element declares, from the form SerializeMatrix would read,
// without reading or consuming anything: the matrix reads afterwards.
TEST(LwMatrixBarn, DeclaredSizesAreTakenWithoutReading)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool found;
        LwLong cols, rows;
    };
    LwFloatMatrix f = FilledMatrix<LwFloatMatrix>(3, 2, 1, -1, Sample);
    LwDoubleMatrix d = FilledMatrix<LwDoubleMatrix>(4, 5, 0, 0, Sample);
    std::string older = Written(d, "b");
    const std::string tag = "LwDoubleMatrixBinary>";
    // The search text ends at the '>' that both tags share, so the loop renames open and close
    // tags alike until none remain.
    for (std::size_t at = older.find(tag); at != std::string::npos; at = older.find(tag))
        older.replace(at, tag.size(), "TDoubleMatrixBinary>");
    // found is true whenever a rack the float class reads is present, even without sizes, which
    // then come back as 0 and 0. When nothing is found, cols and rows keep their -1. When both a
    // binary rack and lw_matrix are present, the lw_matrix sizes are the ones taken.
    const Case cases[] = {
        {"text form", Written(f, "t"), true, 3, 2},
        {"binary form", Written(f, "b"), true, 3, 2},
        {"standard base64", Written(f, "bb"), true, 3, 2},
        {"older text form",
         "<d><m><LDoubleMatrix><ColSize>7</ColSize><RowSize>1</RowSize></LDoubleMatrix></m></d>", true, 7, 1},
        {"text form before the binary one",
         "<d><m><LwFloatMatrixBinary><ColSize>9</ColSize></LwFloatMatrixBinary><lw_matrix><ColSize>2</"
         "ColSize>"
         "<RowSize>2</RowSize></lw_matrix></m></d>",
         true, 2, 2},
        {"sizes missing", "<d><m><LwFloatMatrixBinary></LwFloatMatrixBinary></m></d>", true, 0, 0},
        {"another class's binary rack", older, false, -1, -1},
        {"no known form", "<d><m><other></other></m></d>", false, -1, -1},
        {"no element", "<d></d>", false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Parse(c.text);
        ASSERT_TRUE(doc->OpenRack("d"));
        LwLong cols = -1, rows = -1;
        // The parent rack is passed explicitly and nothing is consumed, which the final read of
        // the double matrix below relies on.
        EXPECT_EQ(DeclaredMatrixSizes<LwFloatMatrix>(*doc, *doc->CurrentRack(), "m", cols, rows), c.found);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
    }
    // LwDoubleMatrix reads the older binary rack; the element stays in place.
    auto doc = Parse(older);
    ASSERT_TRUE(doc->OpenRack("d"));
    LwLong cols = 0, rows = 0;
    EXPECT_TRUE(DeclaredMatrixSizes<LwDoubleMatrix>(*doc, *doc->CurrentRack(), "m", cols, rows));
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(rows, 5);
    LwDoubleMatrix read;
    // The element is still found after the size query, so the query left the read position
    // unchanged.
    ASSERT_TRUE(SerializeMatrix(*doc, "m", read, "b"));
    ExpectSameShape(read, d);
}

// The older text form of `m` under element "m" of a document "d": one rack
// "r" per row, the values separated by commas, the last one of a row with its
// comma when `lastComma`.
template <class M>
std::string LegacyText(const M& m, bool lastComma)
{
    std::string text = "<d><m><LDoubleMatrix><ColSize>" + std::to_string(m.ColSize) + "</ColSize><RowSize>" +
                       std::to_string(m.RowSize) + "</RowSize><elements>";
    for (int r = 0; r < m.RowSize; ++r) {
        text += "<r>";
        for (int c = 0; c < m.ColSize; ++c) {
            char number[40];
            // Sample values are floats, and nine significant digits print any float exactly. The
            // values are stored row after row in the buffer.
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(m.Buffer()[r * m.ColSize + c]));
            text += number;
            if (c + 1 < m.ColSize || lastComma)
                text += ',';
        }
        text += "</r>";
    }
    return text + "</elements></LDoubleMatrix></m></d>";
}

// The count of the values an element's data hold is what the reader takes
// from a whole matrix, in every form it reads (the text form, the older text
// form with and without the last comma of a row, the binary forms), every
// shape (one row, one value per row) and every class; data cut short, and
// padding that holds no values, count below the declared size.
TEST(LwMatrixBarn, HeldValuesBoundCoversWholeDataAndNotDataCutShort)
{
    const auto check = [](auto matrix, const char* what) {
        using M = decltype(matrix);
        // The two older variants are built by LegacyText; the second one ends every row, including
        // its last value, with a comma.
        for (const char* form : {"t", "b", "bb", "older", "older, last comma"}) {
            for (int n : {1, 2, 3, 4, 5, 6, 7, 27, 100, 101}) {
                for (const bool column : {false, true}) {
                    SCOPED_TRACE(std::string(what) + " " + form + " " + std::to_string(n) +
                                 (column ? " one per row" : " one row"));
                    M m = column ? FilledMatrix<M>(1, n, 0, 0, Sample) : FilledMatrix<M>(n, 1, 0, 0, Sample);
                    const bool older = form[0] == 'o';
                    const std::string text =
                        older ? LegacyText(m, std::string(form).find("comma") != std::string::npos)
                              : Written(m, form);
                    auto doc = Parse(text);
                    ASSERT_TRUE(doc->OpenRack("d"));
                    EXPECT_EQ(HeldMatrixValuesBound<M>(*doc, *doc->CurrentRack(), "m"), n);
                    M read;
                    EXPECT_TRUE(SerializeMatrix(*doc, "m", read, "b"));
                    EXPECT_EQ(read.ElementCount(), n);
                    // Half of the data text gone: half of the rows, or half
                    // of the one row's text.
                    if (n < 100)
                        continue;
                    // In the older form the data span several r racks, so that pattern allows '<'
                    // inside. In the other forms the data element holds plain text only.
                    const std::regex data =
                        older ? std::regex("<(elements)>(.*)</\\1>")
                              : std::regex("<(elements|binary|base64|base64b)>([^<]*)</\\1>");
                    std::smatch found;
                    ASSERT_TRUE(std::regex_search(text, found, data)) << text;
                    // The data text is halved. For a column, which has one value per r rack, the
                    // cut then stops before the last r rack it started. For a single older row,
                    // the open r rack is closed again so that the document still parses.
                    std::string half = found[2].str().substr(0, found[2].length() / 2);
                    if (older && column)
                        half = half.substr(0, half.rfind("<r>"));
                    else if (older)
                        half += "</r>";
                    // The document is rebuilt around the halved data, with the text before and
                    // after the data element kept unchanged.
                    const std::string cut = found.prefix().str() + "<" + found[1].str() + ">" + half + "</" +
                                            found[1].str() + ">" + found.suffix().str();
                    auto shortDoc = Parse(cut);
                    ASSERT_TRUE(shortDoc->OpenRack("d"));
                    // Data cut short must count strictly below n, so they are never taken for a
                    // whole matrix.
                    EXPECT_LT(HeldMatrixValuesBound<M>(*shortDoc, *shortDoc->CurrentRack(), "m"), n);
                }
            }
        }
    };
    check(LwFloatMatrix(), "float");
    check(LwDoubleMatrix(), "double");
    check(LwLDoubleMatrix(), "long double");
    check(LwLongMatrix(), "long");

    struct Case
    {
        const char* what;
        const char* text;
        std::int64_t held;
    };
    // Single cases for the float class. The older form counts up to and including the first short
    // row, 2 + 1 = 3, and ignores the rows after it. Data with no element, padding, or a length
    // that is not a whole block count 0.
    const Case cases[] = {
        {"no data", "<d><m><LwFloatMatrixBinary><ColSize>9</ColSize></LwFloatMatrixBinary></m></d>", 0},
        // The last comma has no item before the end of the text.
        {"text form of commas alone",
         "<d><m><lw_matrix><ColSize>4</ColSize><RowSize>1</RowSize><elements>,,,,</elements></lw_matrix></"
         "m></d>",
         3},
        // The header counts 4 bytes, the blanks give the length of 8.
        {"binary data padded with blanks",
         "<d><m><LwFloatMatrixBinary><ColSize>2</ColSize><RowSize>1</RowSize><base64>00000004AAAA        "
         "</base64>"
         "</LwFloatMatrixBinary></m></d>",
         0},
        {"binary data of a length that is no block",
         "<d><m><LwFloatMatrixBinary><ColSize>2</ColSize><RowSize>1</RowSize><base64>00000008AAAAAAAAAAA</"
         "base64>"
         "</LwFloatMatrixBinary></m></d>",
         0},
        {"older form, a short row ends the count",
         "<d><m><LDoubleMatrix><ColSize>2</ColSize><RowSize>3</RowSize><elements><r>1,2</r><r>3</r><r>4,5</r>"
         "</elements></LDoubleMatrix></m></d>",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = Parse(c.text);
        ASSERT_TRUE(doc->OpenRack("d"));
        EXPECT_EQ(HeldMatrixValuesBound<LwFloatMatrix>(*doc, *doc->CurrentRack(), "m"), c.held);
    }
    auto doc = Parse("<d></d>");
    ASSERT_TRUE(doc->OpenRack("d"));
    // An element name that is not present counts 0.
    EXPECT_EQ(HeldMatrixValuesBound<LwFloatMatrix>(*doc, *doc->CurrentRack(), "none"), 0);
}

// With 2x2 sizes the reader takes four items and ignores any text after the fourth comma. It skips
// CR, LF, blanks and tabs, reads each item as scanf does, and gives 0 for an item that is not a
// number.
TEST(LwMatrixBarn, TextFormReadingIsLenientAboutLayout)
{
    const std::string sizes =
        "<ColSize>2</ColSize><ColBegin>0</ColBegin><RowSize>2</RowSize><RowBegin>0</RowBegin>";
    const struct
    {
        const char* elements;
        LDouble want[4];
        const char* why;
    } rows[] = {
        {"1,2,3,4,", {1, 2, 3, 4}, "no line breaks"},
        {"\r\n 1, 2,\r\n\t3,\t4,\r\n", {1, 2, 3, 4}, "CR LF, blanks and tabs"},
        {"1,abc,3,4,", {1, 0, 3, 4}, "a text that is no number gives 0"},
        {"1,2,3,4,5", {1, 2, 3, 4}, "text after the last comma is ignored"},
        {"0x10,1e-2,-0,  +7.5e+1,", {16, 0.01, 0, 75}, "every form scanf reads"},
        {"1,2,\xc3\xa9"
         "3,4,",
         {1, 2, 3, 4},
         "bytes from 0x80 up are skipped before a number"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        LwLDoubleMatrix m;
        ASSERT_TRUE(ReadBack(Elements(sizes + "<elements>" + r.elements + "</elements>"), m));
        for (int i = 0; i < 4; ++i) {
            // The comparison is made in double with a few ulps of room, since 1e-2 read into
            // LDouble need not equal the LDouble made from the double literal 0.01.
            const double got = static_cast<double>(m.Buffer()[i]);
            EXPECT_DOUBLE_EQ(got, static_cast<double>(r.want[i])) << i;
        }
    }
}

// Both infinities and NaN survive printing and reading; NaN is checked with isnan because it never
// compares equal.
TEST(LwMatrixBarn, NonFiniteElementsSurviveTheTextForm)
{
    LwDoubleMatrix m(3, 1);
    m.Buffer()[0] = std::numeric_limits<double>::infinity();
    m.Buffer()[1] = -std::numeric_limits<double>::infinity();
    m.Buffer()[2] = std::numeric_limits<double>::quiet_NaN();
    LwDoubleMatrix read;
    ASSERT_TRUE(ReadBack(Written(m, "t"), read));
    EXPECT_EQ(read.Buffer()[0], m.Buffer()[0]);
    EXPECT_EQ(read.Buffer()[1], m.Buffer()[1]);
    EXPECT_TRUE(std::isnan(read.Buffer()[2]));
}

TEST(LwMatrixBarn, TextFormThroughQtFileWithoutLineBreaks)
{
    // LwQBarnFile joins the lines of a file, so the line feeds of "elements"
    // are gone when it is read back.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("m.xml");
    LwLDoubleMatrix m = FilledMatrix<LwLDoubleMatrix>(4, 3, -2, 6, Sample);
    {
        LwQBarnFile out(path, "w");
        out.OpenRack("d");
        ASSERT_TRUE(SerializeMatrix(out, "m", m, "t"));
        out.CloseRack("d");
        // The writer is saved and leaves its scope before the reader opens the same path.
        out.Save();
    }
    LwQBarnFile in(path, "r");
    ASSERT_TRUE(in.OpenRack("d"));
    LwLDoubleMatrix read;
    ASSERT_TRUE(SerializeMatrix(in, "m", read, "t"));
    ExpectSameShape(read, m);
    for (int i = 0; i < m.ElementCount(); ++i)
        EXPECT_EQ(read.Buffer()[i], ThroughText(m.Buffer()[i]));
}

// Each malformed text must throw its error for both a long-double and a float target and leave the
// target's size, begins and elements as filled. Sizes far beyond the data held give "Data is
// short". One negative size, two negative sizes and 2^32 elements each fail with their own
// parameter texts.
TEST(LwMatrixBarn, MalformedTextFormsFailWithoutTouchingTheMatrix)
{
    auto sizes = [](const std::string& cols, const std::string& rows) {
        return "<ColSize>" + cols + "</ColSize><ColBegin>0</ColBegin><RowSize>" + rows +
               "</RowSize><RowBegin>0</RowBegin>";
    };
    const struct
    {
        std::string doc;
        const char* error;
        const char* why;
    } rows[] = {
        {Elements(sizes("2", "2") + "<elements>1,2,3,4,5,</elements>"), "Too manay data", "one number more"},
        {Elements(sizes("2", "2") + "<elements>1,2,3,</elements>"), "Data is short", "one number less"},
        {Elements(sizes("2", "2") + "<elements>1,2,3,4</elements>"), "Data is short", "last comma missing"},
        {Elements(sizes("2", "2")), "Data is short", "no elements"},
        {Elements(sizes("40000", "40000") + "<elements>1,2,</elements>"), "Data is short",
         "sizes claiming 1.6e9 elements are not believed"},
        {Elements(sizes("-1", "2") + "<elements></elements>"), "Matrix Parameter Error", "negative size"},
        {Elements(sizes("-1", "-2") + "<elements></elements>"), "matrix creation Parameter Error",
         "both sizes negative"},
        {Elements(sizes("65536", "65536") + "<elements>1,</elements>"), "matrix creation Parameter Error",
         "2^32 elements"},
        {"<d><m><LDoubleMatrix>" + sizes("3", "2") +
             "<elements><r>1,2,3</r></elements></LDoubleMatrix></m></d>",
         "Data is short", "older form: a row missing"},
        {"<d><m><LDoubleMatrix>" + sizes("3", "2") +
             "<elements><r>1,2,3</r><r>4,5</r></elements></LDoubleMatrix></m></d>",
         "Data is short", "older form: an item missing"},
        {"<d><m><LDoubleMatrix>" + sizes("30000", "30000") +
             "<elements><r>1</r></elements></LDoubleMatrix></m></d>",
         "Data is short", "older form: huge sizes"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        LwLDoubleMatrix ld = FilledMatrix<LwLDoubleMatrix>(2, 1, 9, 9, Sample);
        EXPECT_EQ(ErrorText([&] { ReadBack(r.doc, ld); }), r.error);
        EXPECT_EQ(ld.ColSize, 2);
        EXPECT_EQ(ld.ColBegin, 9);
        // Element 1 still holds Sample(1) widened, so the failed read wrote nothing into the
        // buffer.
        EXPECT_EQ(ld.Buffer()[1], static_cast<LDouble>(Sample(1)));
        LwFloatMatrix f = FilledMatrix<LwFloatMatrix>(2, 1, 9, 9, Sample);
        EXPECT_EQ(ErrorText([&] { ReadBack(r.doc, f); }), r.error);
        EXPECT_EQ(f.ColBegin, 9);
    }
}

TEST(LwMatrixBarn, EmptyShapesOfTheTextForm)
{
    // Shapes with no elements need no numbers, whichever size is 0.
    for (const Size2& s : {Size2{0, 3}, Size2{3, 0}, Size2{0, 0}}) {
        SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
        LwDoubleMatrix m(s.cols, s.rows);
        m.ColBegin = 4;
        LwDoubleMatrix read;
        ASSERT_TRUE(ReadBack(Written(m, "t"), read));
        ExpectSameShape(read, m);
    }
}

TEST(LwMatrixBarn, BinaryFormShortSurplusMissingAndMalformedData)
{
    LwFloatMatrix m = FilledMatrix<LwFloatMatrix>(3, 2, 1, 1, Sample);
    const std::string good = Written(m, "bb");
    const std::string data = ValueOf(good, "base64b");
    // withData swaps the good base64b element for another data element, or removes it when element
    // is empty; the sizes and begins stay as written.
    auto withData = [&](const std::string& element, const std::string& text) {
        std::string doc = good;
        const std::string old = "<base64b>" + data + "</base64b>";
        doc.replace(doc.find(old), old.size(),
                    element.empty() ? "" : "<" + element + ">" + text + "</" + element + ">");
        return doc;
    };
    const std::vector<float> six(m.Buffer(), m.Buffer() + 6);
    std::string fiveFloats, sevenFloats;
    LwBinaryDataToText codec;
    // fiveFloats is standard base64 of 20 bytes, one float short of the six declared. sevenFloats
    // is 28 bytes in the form used for the base64 element.
    codec.ToTextBase64(six.data(), 5 * 4, fiveFloats);
    std::vector<float> seven = six;
    seven.push_back(42.0f);
    codec.ToText(seven.data(), 7 * 4, sevenFloats, true, false);

    {
        SCOPED_TRACE("one element too few: 1 x 1 zero, false");
        LwFloatMatrix r = FilledMatrix<LwFloatMatrix>(2, 2, 5, 5, Sample);
        // Too few elements returns false, and the target becomes 1x1 with begins 0 and a zero
        // element rather than keeping its 2x2 shape.
        EXPECT_FALSE(ReadBack(withData("base64b", fiveFloats), r));
        EXPECT_EQ(r.ColSize, 1);
        EXPECT_EQ(r.RowSize, 1);
        EXPECT_EQ(r.ColBegin, 0);
        EXPECT_EQ(r.Buffer()[0], 0.0f);
    }
    {
        SCOPED_TRACE("surplus elements are ignored");
        LwFloatMatrix r;
        // A surplus element is dropped, and the shape comes from the declared sizes.
        EXPECT_TRUE(ReadBack(withData("base64", sevenFloats), r));
        ExpectSameShape(r, m);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.Buffer()[i], six[i]);
    }
    const struct
    {
        std::string doc;
        const char* error;
        const char* why;
    } rows[] = {
        {withData("", ""), "(no error)", "data element missing: false"},
        {withData("base64b", data + "A"), "Illigal Data", "length not a multiple of 4"},
        {withData("base64", "00000030" + data), "Size Error", "header count does not match"},
        {withData("base64", ""), "Size Error", "empty header form"},
        {withData("base64", "7fffffffAAAA"), "Size Error", "hostile header count"},
        {"<d><m><Other/></m></d>", "(no error)", "no known rack: false"},
        {"<d><n/></d>", "(no error)", "no element: false"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        LwFloatMatrix kept = FilledMatrix<LwFloatMatrix>(2, 2, 5, 5, Sample);
        bool result = true;
        EXPECT_EQ(ErrorText([&] { result = ReadBack(r.doc, kept); }), r.error);
        // The result is checked only when nothing was thrown, since a throw leaves it at its
        // starting value.
        if (std::string(r.error) == "(no error)") {
            EXPECT_FALSE(result);
        }
        EXPECT_EQ(kept.ColSize, 2);
        EXPECT_EQ(kept.ColBegin, 5);
        EXPECT_EQ(kept.Buffer()[3], Sample(3));
    }
}

TEST(LwMatrixBarn, BinaryFormHostileSizes)
{
    auto doc = [](const std::string& cols, const std::string& rows) {
        return "<d><m><LwDoubleMatrixBinary><ColSize>" + cols + "</ColSize><ColBegin>0</ColBegin><RowSize>" +
               rows +
               "</RowSize><RowBegin>0</RowBegin><base64b>AAAAAAAAAAA=</base64b></LwDoubleMatrixBinary></m></"
               "d>";
    };
    // Negative sizes and 2^32 elements throw. 40000 x 40000 with one element of data returns false
    // without an error. A size of 0 next to a negative size reads as 0 x 0 and returns true.
    const struct
    {
        std::string doc;
        const char* error;
        bool result;
        const char* why;
    } rows[] = {
        {doc("-1", "2"), "Matrix Parameter Error", false, "negative size"},
        {doc("-1", "-1"), "matrix creation Parameter Error", false, "both negative"},
        {doc("65536", "65536"), "matrix creation Parameter Error", false, "2^32 elements"},
        {doc("40000", "40000"), "(no error)", false, "1.6e9 elements claimed, one present"},
        {doc("0", "-4"), "(no error)", true, "a size 0 reads 0 x 0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        LwDoubleMatrix m = FilledMatrix<LwDoubleMatrix>(2, 1, 3, 3, Sample);
        // result starts opposite to the expected value, so a call that never assigns it fails the
        // check.
        bool result = !r.result;
        EXPECT_EQ(ErrorText([&] { result = ReadBack(r.doc, m); }), r.error);
        if (std::string(r.error) == "(no error)") {
            EXPECT_EQ(result, r.result);
        }
    }
}

// "LDoubleMatrixBinary" data as a program with the 80-bit long double may
// have stored them: the raw storage of each element, `width` bytes apart
// (the value in the first 10, the rest padding).
std::string ExtendedData(const std::vector<long double>& values, int width)
{
    // Every byte past the 10 value bytes of an element is filled with 0xA5, so a reader that used
    // the padding would get a wrong value.
    std::vector<unsigned char> bytes(values.size() * static_cast<size_t>(width), 0xA5);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&bytes[i * static_cast<size_t>(width)], &values[i], 10);
    std::string text;
    LwBinaryDataToText().ToText(bytes.data(), static_cast<int>(bytes.size()), text, true, false);
    return text;
}

std::string LDoubleBinaryDoc(int cols, int rows, const std::string& data)
{
    return "<d><m><LDoubleMatrixBinary><ColSize>" + std::to_string(cols) +
           "</ColSize><ColBegin>1</ColBegin>" + "<RowSize>" + std::to_string(rows) +
           "</RowSize><RowBegin>0</RowBegin><base64>" + data + "</base64></LDoubleMatrixBinary></m></d>";
}

TEST(LwMatrixBarn, ExtendedElementsOfEveryStoredWidthAreRead)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "the test writes the x87 80-bit storage of this machine's long double";
    // 1/3 and -2/3 differ in their last bits between the two widths; 1e-310
    // is a denormal double but a normal 80-bit value; 1e-4940 is an 80-bit
    // denormal (0 as a double); the infinity keeps its sign.
    const std::vector<long double> values = {1.0L / 3,       -2.0L / 3,
                                             6.02214076e23L, 1e-310L,
                                             1e-4940L,       -std::numeric_limits<long double>::infinity()};
    // Packed 10-byte elements and padded 12- and 16-byte elements must all give the same six
    // values, with the declared 3x2 shape and ColBegin 1.
    for (const int width : {10, 12, 16}) {
        SCOPED_TRACE("width " + std::to_string(width));
        LwLDoubleMatrix m;
        ASSERT_TRUE(ReadBack(LDoubleBinaryDoc(3, 2, ExtendedData(values, width)), m));
        EXPECT_EQ(m.ColSize, 3);
        EXPECT_EQ(m.RowSize, 2);
        EXPECT_EQ(m.ColBegin, 1);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(m.Buffer()[i], static_cast<LDouble>(values[i])) << i;
    }
    // A NaN stays a NaN.
    LwLDoubleMatrix nan;
    ASSERT_TRUE(ReadBack(
        LDoubleBinaryDoc(1, 1, ExtendedData({std::numeric_limits<long double>::quiet_NaN()}, 16)), nan));
    EXPECT_TRUE(std::isnan(nan.Buffer()[0]));
    // 8-byte doubles, the form's own width, still read as doubles.
    const std::vector<double> doubles = {1.0 / 3, -2.0 / 3};
    std::string text;
    // 16 bytes for 2 elements is 8 per element, so the reader takes them as doubles.
    LwBinaryDataToText().ToText(doubles.data(), 16, text, true, false);
    LwLDoubleMatrix d;
    ASSERT_TRUE(ReadBack(LDoubleBinaryDoc(2, 1, text), d));
    EXPECT_EQ(d.Buffer()[0], static_cast<LDouble>(1.0 / 3));
    EXPECT_EQ(d.Buffer()[1], static_cast<LDouble>(-2.0 / 3));
}

TEST(LwMatrixBarn, ExtendedDataOfNoKnownWidthAreRefused)
{
    const std::vector<unsigned char> bytes(2 * 9, 0x3F);
    std::string text;
    // 18 bytes for 2 elements is 9 per element, which is no accepted width, so reading throws and
    // the target keeps its begins and elements.
    LwBinaryDataToText().ToText(bytes.data(), static_cast<int>(bytes.size()), text, true, false);
    LwLDoubleMatrix kept = FilledMatrix<LwLDoubleMatrix>(2, 1, 4, 4, Sample);
    EXPECT_EQ(ErrorText([&] { ReadBack(LDoubleBinaryDoc(2, 1, text), kept); }),
              "LDoubleMatrixBinary data hold 18 bytes for 2 elements: not 8, 10, 12 or 16 bytes per element");
    EXPECT_EQ(kept.ColBegin, 4);  // unchanged
    EXPECT_EQ(kept.Buffer()[1], Sample(1));
}

// Kept fixtures: 1/3 and -2/3 as 16-byte x87 elements (their bytes worked
// out from 2^65 / 3, not by this machine's long double), and a voxel set
// whose sizes multiply past 2^63.
TEST(LwMatrixBarn, FixturesOfForeignAndHostileData)
{
    const auto fixture = [](const char* name) {
        // LW_TEST_DATA_DIR names the fixture directory; a missing file gives an empty text and a
        // failed check.
        std::ifstream in(std::string(LW_TEST_DATA_DIR) + "/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    LwLDoubleMatrix m;
    ASSERT_TRUE(ReadBack(fixture("ldouble_matrix_16_byte_elements.xml"), m));
    ASSERT_EQ(m.ElementCount(), 2);
    EXPECT_EQ(m.Buffer()[0], static_cast<LDouble>(1.0L / 3));
    EXPECT_EQ(m.Buffer()[1], static_cast<LDouble>(-2.0L / 3));

    LwFloatMatrix3D untouched;
    untouched.Create(1, 2, 1);
    untouched.Fill(5.0f);
    // The oversized size product throws "Cannot Get Memory", and the voxel set keeps its RowSize
    // of 2.
    EXPECT_EQ(ErrorText([&] { ReadBack(fixture("voxel_set_sizes_past_2_63.xml"), untouched); }),
              "Cannot Get Memory");
    EXPECT_EQ(untouched.RowSize, 2);
}

TEST(LwMatrixBarn, WriteFormatErrorLeavesTheDocumentWhole)
{
    LwBarnXml doc("w");
    doc.OpenRack("d");
    LwFloatMatrix m = FilledMatrix<LwFloatMatrix>(1, 1, 0, 0, Sample);
    // The bad format throws without leaving a partial m element. The next element n is written
    // normally, and the document holds only n.
    EXPECT_EQ(ErrorText([&] { SerializeMatrix(doc, "m", m, "x"); }), "Write format error");
    EXPECT_TRUE(SerializeMatrix(doc, "n", m, "b"));
    doc.CloseRack("d");
    auto back = Parse(WrittenText(doc));
    EXPECT_EQ(barn_test::Shape(*back->Root()),
              "[d]([n]([LwFloatMatrixBinary]([ColSize],[ColBegin],[RowSize],[RowBegin],[base64])))");
    // In read mode the format is not looked at.
    ASSERT_TRUE(back->OpenRack("d"));
    LwFloatMatrix read;
    EXPECT_TRUE(SerializeMatrix(*back, "n", read, "x"));
}

// WriteMatrixText takes a printf format for each long-double element. As the cases show, one L
// conversion with flags, width or precision is accepted. A missing L, an extra conversion, another
// letter, a lone L or no percent sign throws "Write format error".
TEST(LwMatrixBarn, NumberFormatsOfTheTextForm)
{
    LwLDoubleMatrix m(2, 1);
    m.Buffer()[0] = 1;
    m.Buffer()[1] = 2.5;
    const struct
    {
        const char* format;
        const char* elements;
    } good[] = {
        {"%Le", "\n1.000000e+00,2.500000e+00,\n"},
        {"%Lg", "\n1,2.5,\n"},
        {"%+.2LE", "\n+1.00E+00,+2.50E+00,\n"},
        {"%-40.30Lf", nullptr},  // longer than the short buffer; checked by reading back
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.format);
        LwBarnXml doc("w");
        doc.OpenRack("d");
        doc.OpenRack("m");
        doc.OpenRack("lw_matrix");
        EXPECT_TRUE(WriteMatrixText(doc, m, g.format));
        doc.CloseRack("lw_matrix");
        doc.CloseRack("m");
        doc.CloseRack("d");
        const std::string text = WrittenText(doc);
        if (g.elements) {
            EXPECT_EQ(ValueOf(text, "elements"), g.elements);
        }
        LwLDoubleMatrix read;
        // Every accepted format must read back exactly 1 and 2.5.
        ASSERT_TRUE(ReadBack(text, read));
        EXPECT_EQ(read.Buffer()[0], 1);
        EXPECT_EQ(read.Buffer()[1], 2.5);
    }
    for (const char* bad : {"%d", "%e", "%Le%n", "%s", "", "%L", "Le"}) {
        SCOPED_TRACE(bad);
        LwBarnXml doc("w");
        EXPECT_EQ(ErrorText([&] { WriteMatrixText(doc, m, bad); }), "Write format error");
    }
}

TEST(LwMatrixBarn, VoxelSetsRoundTrip)
{
    // Voxel sets have binary forms only. The three sizes and three begins come before the data
    // element, whose name follows the format.
    for (const char* format : {"b", "bb"}) {
        SCOPED_TRACE(format);
        LwFloatMatrix3D v;
        v.Create(3, 2, 4);
        v.ColBegin = -1;
        v.RowBegin = 2;
        v.DepthBegin = 7;
        for (int i = 0; i < v.ElementCount(); ++i)
            v.Buffer()[i] = Sample(i);
        const std::string text = Written(v, format);
        EXPECT_EQ(barn_test::Shape(*Parse(text)->Root()),
                  std::string("[d]([m]([LwFloatMatrix3DBinary]([ColSize],[ColBegin],[RowSize],[RowBegin],"
                              "[DepthSize],[DepthBegin],[") +
                      (std::string(format) == "b" ? "base64" : "base64b") + "])))");
        LwFloatMatrix3D read;
        ASSERT_TRUE(ReadBack(text, read));
        EXPECT_EQ(read.ColSize, 3);
        EXPECT_EQ(read.RowSize, 2);
        EXPECT_EQ(read.DepthSize, 4);
        EXPECT_EQ(read.ColBegin, -1);
        EXPECT_EQ(read.RowBegin, 2);
        EXPECT_EQ(read.DepthBegin, 7);
        for (int i = 0; i < v.ElementCount(); ++i)
            EXPECT_EQ(read.Buffer()[i], v.Buffer()[i]) << i;

        // Empty voxel sets go through their data element too.
        LwFloatMatrix3D empty;
        // The target is filled as 1x1x1 first, so reading the empty set must empty it.
        read.Create(1, 1, 1);
        EXPECT_TRUE(ReadBack(Written(empty, format), read));
        EXPECT_EQ(read.ElementCount(), 0);
    }
    // The rack name checked above is the one Matrix3DBinaryTag returns.
    EXPECT_EQ(Matrix3DBinaryTag(), "LwFloatMatrix3DBinary");
}

TEST(LwMatrixBarn, VoxelSetFailures)
{
    LwFloatMatrix3D v;
    v.Create(2, 2, 2);
    v.Fill(3.0f);
    LwBarnXml out("w");
    out.OpenRack("d");
    // The text form and unknown formats are refused for voxel sets before anything is written.
    // SerializeMatrix3DBinary checks the format on a parsed document too.
    EXPECT_EQ(ErrorText([&] { SerializeMatrix(out, "m", v, "t"); }), "Undefined write format");
    EXPECT_EQ(ErrorText([&] { SerializeMatrix3DBinary(out, v, "x"); }), "Undefined write format");
    EXPECT_TRUE(out.CurrentRack()->Children().empty());  // nothing written
    auto in = Parse("<d/>");
    EXPECT_EQ(ErrorText([&] { SerializeMatrix3DBinary(*in, v, "t"); }), "Undefined write format");

    const std::string good = Written(v, "b");
    const std::string data = "<base64>" + ValueOf(good, "base64") + "</base64>";
    std::string noData = good;
    noData.replace(noData.find(data), data.size(), "");
    LwFloatMatrix3D kept;
    kept.Create(1, 2, 1);
    kept.Fill(9.0f);
    // Without its data element the read returns false and the set keeps its shape.
    EXPECT_FALSE(ReadBack(noData, kept));
    EXPECT_EQ(kept.RowSize, 2);  // unchanged

    std::string shortData = good;
    std::string sevenFloats;
    // Seven floats for eight declared elements returns false, and the set becomes a single zero
    // element.
    LwBinaryDataToText().ToText(v.Buffer(), 7 * 4, sevenFloats, true, false);
    shortData.replace(shortData.find(data), data.size(), "<base64>" + sevenFloats + "</base64>");
    EXPECT_FALSE(ReadBack(shortData, kept));
    EXPECT_EQ(kept.ElementCount(), 1);
    EXPECT_EQ(kept.Buffer()[0], 0.0f);

    std::string negative = good;
    // The 12 replaced characters are "<DepthSize>2"; a negative depth throws "Cannot Get Memory".
    negative.replace(negative.find("<DepthSize>2"), 12, "<DepthSize>-2");
    EXPECT_EQ(ErrorText([&] { ReadBack(negative, kept); }), "Cannot Get Memory");

    // Sizes whose product passes 2^63 (2^21 cubed exactly, 2^31 - 1 cubed far
    // beyond): refused from the sizes alone, the matrix untouched.
    for (const char* size : {"2097152", "2147483647"}) {
        SCOPED_TRACE(size);
        std::string huge = good;
        for (const char* name : {"ColSize", "RowSize", "DepthSize"}) {
            // Matching ">2<" changes only the size values, each 2 in the good text, and leaves the
            // begins alone.
            const std::string from = std::string("<") + name + ">2<";
            huge.replace(huge.find(from), from.size(), std::string("<") + name + ">" + size + "<");
        }
        LwFloatMatrix3D untouched;
        untouched.Create(1, 3, 1);
        untouched.Fill(4.0f);
        EXPECT_EQ(ErrorText([&] { ReadBack(huge, untouched); }), "Cannot Get Memory");
        EXPECT_EQ(untouched.RowSize, 3);
        EXPECT_EQ(untouched.Buffer()[2], 4.0f);
    }
}

}  // namespace LwMatrixBarnTestFile
}  // namespace
