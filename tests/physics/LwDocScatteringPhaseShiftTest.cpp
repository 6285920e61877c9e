// The phase-shift document: t-vectors from phase shifts, a hand-written file
// with the defaults of missing keys, round trips, thinning of the radial
// data on a copy that keeps the outer grid point.

#include "core/LwBarnFile.h"
#include "physics/LwDocScatteringPhaseShift.h"
#include "BarnText.h"
#include "ErrorText.h"
#include "ReferenceConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {
namespace LwDocScatteringPhaseShiftTestFile {

const std::string kFixture = std::string(LW_TEST_DATA_DIR) + "/phase_shift_two_entries.xml_ph";
constexpr double kEps = std::numeric_limits<double>::epsilon();

// Builds a one-column matrix with one row per value, the shape the phase shifts must have: indices
// run (column, row), as the table(2, 1) check in VectorConversions shows. A two-by-two matrix is
// refused as "This is not vector".
LwLDoubleMatrix Column(const std::vector<double>& v)
{
    LwLDoubleMatrix m(1, int(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        m(0, int(i)) = v[i];
    return m;
}

// Grid points run from ln x = -25 in steps of 0.125. Each table has one row per l, and the value
// at row l, point i is offset + 100 l + i. For example, DPDLnX at l = 2, i = 5 is 205.5. Every
// stored number therefore names its table, row and point, so the thinning test can tell which
// original point survived.
LwPhaseShiftEntry EntryWithGrid(std::size_t points, std::size_t ls)
{
    LwPhaseShiftEntry e;
    for (std::size_t i = 0; i < points; ++i)
        e.LnX.push_back(-25.0 + 0.125 * double(i));
    // Each table gets its own offset (0, 0.5, 0.25, 0.75), so two tables swapped on writing or
    // reading would not compare equal.
    auto table = [&](double offset) {
        std::vector<std::vector<double>> rows(ls);
        for (std::size_t l = 0; l < ls; ++l)
            for (std::size_t i = 0; i < points; ++i)
                rows[l].push_back(offset + double(100 * l + i));
        return rows;
    };
    e.P = table(0);
    e.DPDLnX = table(0.5);
    e.L = table(0.25);
    e.DLDLnX = table(0.75);
    return e;
}

// t_l = e^{2 i delta_l} - 1 against std::polar in long double.
TEST(LwDocScatteringPhaseShift, TVectorIsExpTwoIDeltaMinusOne)
{
    // At 0 and 180 degrees t is 0, and at 90 degrees t = e^{i pi} - 1 = -2. The other angles give
    // general complex values.
    const std::vector<double> degrees = {0, 90, 180, 12.5, -33, 45};
    LwPhaseShiftEntry entry;
    entry.PhaseShiftValue = Column(degrees);
    // The t-vector is not set by hand. It appears only after the entry is written under the tag
    // "i" and read back, so the check covers how reading derives it from the degrees.
    const std::string text = BarnTextOf([&](LwBarnXml& d) { entry.LoadSave(d, "i"); });
    LwPhaseShiftEntry back;
    ASSERT_TRUE(back.LoadSave(*BarnReader(text), "i"));
    ASSERT_EQ(back.TVector.VectorSize(), int(degrees.size()));
    for (std::size_t l = 0; l < degrees.size(); ++l) {
        SCOPED_TRACE(degrees[l]);
        // The reference converts degrees to radians in long double: 2 delta pi / 180. For 12.5
        // degrees that is an angle of 25 degrees on the unit circle, minus 1.
        const std::complex<long double> expected =
            std::polar(1.0L, 2 * degrees[l] * Reference::PiLong / 180) - 1.0L;
        const LComplex t = back.TVector[int(l)];
        EXPECT_NEAR(double(t.real()), double(expected.real()), 8 * kEps);
        EXPECT_NEAR(double(t.imag()), double(expected.imag()), 8 * kEps);
    }
    // At 90 degrees the real part must be exactly -2, not merely within 8 epsilon.
    EXPECT_EQ(back.TVector[1].real(), -2.0);
}

TEST(LwDocScatteringPhaseShift, HandWrittenFileReadsWithDefaults)
{
    LwBarnFile file(kFixture, "r");
    LwDocScatteringPhaseShift doc;
    ASSERT_TRUE(doc.LoadSave(file));
    ASSERT_EQ(doc.ListScatteringPhaseShift.size(), 2u);

    // The Cu entry has three t values and no radial grid.
    const LwPhaseShiftEntry& cu = doc.ListScatteringPhaseShift[0];
    EXPECT_EQ(cu.Ek_eV, 250.0);
    EXPECT_EQ(cu.AtomName, "Cu1");
    EXPECT_EQ(cu.AtomElement, "Cu");
    EXPECT_EQ(cu.FileName, "cu_250.txt");
    ASSERT_EQ(cu.TVector.VectorSize(), 3);
    EXPECT_EQ(cu.TVector[0], LComplex(0, 0));
    EXPECT_NEAR(double(cu.TVector[1].real()), -2.0, 4 * kEps);
    EXPECT_NEAR(double(cu.TVector[2].real()), 0.0, 4 * kEps);
    EXPECT_TRUE(cu.LnX.empty());
    EXPECT_EQ(cu.EPS_DIFF_EQ_, 1e-6);

    const LwPhaseShiftEntry& o = doc.ListScatteringPhaseShift[1];
    EXPECT_EQ(o.Ek_eV, 100.5);
    // A name containing an ampersand reads back unchanged.
    EXPECT_EQ(o.AtomName, "O & friends");
    // An absent element or file name reads as an empty string, not as a failure.
    EXPECT_EQ(o.AtomElement, "");
    EXPECT_EQ(o.FileName, "");
    EXPECT_EQ(o.TVector.VectorSize(), 0) << "no phase shifts, no t-vector";
    EXPECT_EQ(o.LnX, (std::vector<double>{-23, -22, -21}));
    ASSERT_EQ(o.P.size(), 2u);
    // P holds two rows of three values. The second row is 4, 5, 6, matching the three grid points.
    EXPECT_EQ(o.P[1], (std::vector<double>{4, 5, 6}));
    EXPECT_TRUE(o.L.empty()) << "a missing table reads empty";
}

// The radial data of an entry (its grid's last point is the atom radius of
// the multiple-scattering paths) are read whole, as the phase shifts are: a
// typed value is refused naming the entry, the table and the value.
TEST(LwDocScatteringPhaseShift, ATypedRadialValueIsRefusedNotReadByItsLeadingDigits)
{
    // The file is read in binary, so the text is byte for byte what the reader would see. Each
    // case then edits a copy of it.
    std::ifstream in(kFixture, std::ios::binary);
    const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(fixture.empty());
    const std::string entry = "Phase-shift entry (O & friends), ";
    // Value is replaced by typed at its first occurrence. The expected message counts values from
    // 1 across the rows of a table. LnX -22 is value 2 of {-23, -22, -21}, and P's 5 is value 5
    // because row 0 holds values 1 to 3 and row 1 holds 4 to 6.
    const struct
    {
        const char* what;
        const char* value;
        const char* typed;
        std::string refusal;
    } cases[] = {
        {"a letter l for the exponent's 1", "-2.200000e+01", "-2.200000e+0l",
         entry + "LnX, value 2: \"-2.200000e+0l\" is not a number"},
        {"a D exponent, which the matrix reader would cut", "-2.100000e+01", "-2.100000D+01",
         entry + "LnX, value 3: \"-2.100000D+01\" is not a number"},
        {"a letter O in a radial solution", "5.000000e+00", "5.0O0000e+00",
         entry + "P, value 5: \"5.0O0000e+00\" is not a number"},
        {"the solver's accuracy with a letter", "<CalculateScattering>",
         "<CalculateScattering><EPS_DIFF_EQ_>1e-6x</EPS_DIFF_EQ_>",
         entry + "EPS_DIFF_EQ_: \"1e-6x\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = fixture;
        // Only the first match is edited, so each value string must occur first in the O entry.
        // The CalculateScattering case instead inserts a child element right after the opening
        // tag.
        const std::size_t at = text.find(c.value);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.value).size(), c.typed);
        LwDocScatteringPhaseShift doc;
        // The whole message is compared, so the entry's name, the table, the value's position and
        // the quoted text all have to appear.
        EXPECT_EQ(ErrorText([&] { doc.LoadSave(*BarnReader(text)); }), c.refusal);
    }
}

// Writing thins a copy to every 20th point plus the outer one; the entry
// keeps all its points, and the outer radius survives in the document.
TEST(LwDocScatteringPhaseShift, ThinningWorksOnACopyAndKeepsTheOuterPoint)
{
    struct Case
    {
        // Points is the grid length before writing; stored holds the indices of the original
        // points expected in the file, in order.
        std::size_t points;
        std::vector<std::size_t> stored;
    };
    // With 41 points, 40 is both a twentieth point and the last one, so it is written once. With
    // 45, the outer point 44 is added after 40. A single point stays alone. With 20 points, only 0
    // and the outer 19 remain.
    const Case cases[] = {
        {41, {0, 20, 40}},
        {45, {0, 20, 40, 44}},
        {1, {0}},
        {20, {0, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        LwDocScatteringPhaseShift doc;
        doc.ListScatteringPhaseShift.push_back(EntryWithGrid(c.points, 3));
        // The copy is taken before writing because the check is that writing leaves the list's
        // entry whole.
        const LwPhaseShiftEntry original = doc.ListScatteringPhaseShift[0];
        const std::string text = BarnTextOf([&](LwBarnXml& d) { doc.LoadSave(d); });
        EXPECT_EQ(doc.ListScatteringPhaseShift[0].LnX, original.LnX);
        EXPECT_EQ(doc.ListScatteringPhaseShift[0].P, original.P);

        LwDocScatteringPhaseShift back;
        ASSERT_TRUE(back.LoadSave(*BarnReader(text)));
        ASSERT_EQ(back.ListScatteringPhaseShift.size(), 1u);
        const LwPhaseShiftEntry& e = back.ListScatteringPhaseShift[0];
        // Every table row is thinned to the same indices as LnX.
        ASSERT_EQ(e.LnX.size(), c.stored.size());
        for (std::size_t k = 0; k < c.stored.size(); ++k) {
            const std::size_t i = c.stored[k];
            EXPECT_EQ(e.LnX[k], original.LnX[i]);
            for (std::size_t l = 0; l < 3; ++l) {
                EXPECT_EQ(e.P[l][k], original.P[l][i]);
                EXPECT_EQ(e.DPDLnX[l][k], original.DPDLnX[l][i]);
                EXPECT_EQ(e.L[l][k], original.L[l][i]);
                EXPECT_EQ(e.DLDLnX[l][k], original.DLDLnX[l][i]);
            }
        }
        EXPECT_EQ(e.LnX.back(), original.LnX.back()) << "the outer radius";
    }
}

TEST(LwDocScatteringPhaseShift, RoundTripWithoutThinning)
{
    LwDocScatteringPhaseShift doc;
    LwPhaseShiftEntry e = EntryWithGrid(7, 2);
    // With thinning switched off, all seven points must come back.
    e.ThinOnSave = false;
    e.Ek_eV = 321;
    // Angle brackets and double quotes in text fields must survive the round trip.
    e.AtomName = "Fe<2>";
    e.AtomElement = "Fe";
    e.FileName = "a \"b\".txt";
    e.EPS_DIFF_EQ_ = 2.5e-7;
    e.PhaseShiftValue = Column({10, 20.5, -3});
    doc.ListScatteringPhaseShift.push_back(e);
    // A default entry is written alongside; it comes back with no t-vector and no grid.
    doc.ListScatteringPhaseShift.push_back(LwPhaseShiftEntry());
    const std::string text = BarnTextOf([&](LwBarnXml& d) { doc.LoadSave(d); });

    LwDocScatteringPhaseShift back;
    // The reader starts with four stale entries. Reading replaces the list, leaving exactly the
    // two written entries.
    back.ListScatteringPhaseShift.resize(4);
    ASSERT_TRUE(back.LoadSave(*BarnReader(text)));
    ASSERT_EQ(back.ListScatteringPhaseShift.size(), 2u);
    const LwPhaseShiftEntry& b = back.ListScatteringPhaseShift[0];
    EXPECT_EQ(b.Ek_eV, 321.0);
    EXPECT_EQ(b.AtomName, "Fe<2>");
    EXPECT_EQ(b.AtomElement, "Fe");
    EXPECT_EQ(b.FileName, "a \"b\".txt");
    EXPECT_EQ(b.EPS_DIFF_EQ_, 2.5e-7);
    EXPECT_EQ(b.LnX, e.LnX);
    EXPECT_EQ(b.P, e.P);
    EXPECT_EQ(b.DLDLnX, e.DLDLnX);
    ASSERT_EQ(b.PhaseShiftValue.VectorSize(), 3);
    EXPECT_EQ(b.PhaseShiftValue[1], 20.5);
    // The t-vector is rebuilt on reading, one value per phase shift.
    EXPECT_EQ(b.TVector.VectorSize(), 3);
    const LwPhaseShiftEntry& empty = back.ListScatteringPhaseShift[1];
    EXPECT_EQ(empty.TVector.VectorSize(), 0);
    EXPECT_TRUE(empty.LnX.empty());
}

TEST(LwDocScatteringPhaseShift, ThreeHundredEntriesAndEmptyLists)
{
    LwDocScatteringPhaseShift doc;
    // Three hundred entries, each told apart by its energy 0 to 299, so the last one read back
    // must carry 299.
    doc.ListScatteringPhaseShift.resize(300);
    for (std::size_t i = 0; i < 300; ++i)
        doc.ListScatteringPhaseShift[i].Ek_eV = double(i);
    const std::string text = BarnTextOf([&](LwBarnXml& d) { doc.LoadSave(d); });
    LwDocScatteringPhaseShift back;
    ASSERT_TRUE(back.LoadSave(*BarnReader(text)));
    ASSERT_EQ(back.ListScatteringPhaseShift.size(), 300u);
    EXPECT_EQ(back.ListScatteringPhaseShift[299].Ek_eV, 299.0);

    LwDocScatteringPhaseShift none;
    none.ListScatteringPhaseShift.resize(2);
    // A document with another root element is not read. LoadSave returns false and the existing
    // two entries stay.
    EXPECT_FALSE(none.LoadSave(*BarnReader("<Other></Other>")));
    EXPECT_EQ(none.ListScatteringPhaseShift.size(), 2u);
    // The right root with an empty list reads successfully and empties the list.
    EXPECT_TRUE(none.LoadSave(*BarnReader("<PhaseShiftData><data><ListScatteringPhaseShift></"
                                          "ListScatteringPhaseShift></data></PhaseShiftData>")));
    EXPECT_TRUE(none.ListScatteringPhaseShift.empty());
}

TEST(LwDocScatteringPhaseShift, MalformedEntries)
{
    struct Case
    {
        const char* name;
        const char* entry;
        const char* message;
    };
    // Messages are compared as ErrorText returns them, which is "(no error)" when nothing is
    // thrown.
    const Case cases[] = {
        // Closing the missing rack finds the item rack instead.
        {"no AdditionalData", "<i><Ek_eV>1</Ek_eV></i>", "Invalid Tag Name:i <> AdditionalData"},
        {"phase shifts not a vector",
         "<i><PhaseShiftValue><lw_matrix><ColSize>2</ColSize><ColBegin>0</ColBegin><RowSize>2</RowSize>"
         "<RowBegin>0</RowBegin><elements>1,2,3,4,</elements></lw_matrix></PhaseShiftValue>"
         "<AdditionalData></AdditionalData></i>",
         "This is not vector"},
        {"nothing but AdditionalData", "<i><AdditionalData></AdditionalData></i>", "(no error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LwPhaseShiftEntry e;
        EXPECT_EQ(ErrorText([&] { e.LoadSave(*BarnReader(c.entry), "i"); }), c.message);
    }
}

TEST(LwDocScatteringPhaseShift, VectorConversions)
{
    // A plain vector becomes one column of three rows with FastReturn set, and converts back
    // unchanged.
    const LwLDoubleMatrix column = VectorToMatrix({1, 2, 3});
    EXPECT_EQ(column.ColSize, 1);
    EXPECT_EQ(column.RowSize, 3);
    EXPECT_TRUE(column.FastReturn);
    EXPECT_EQ(MatrixToVector(column), (std::vector<double>{1, 2, 3}));

    const std::vector<std::vector<double>> rows = {{1, 2, 3}, {4, 5, 6}};
    const LwLDoubleMatrix table = VectorsToMatrix(rows);
    EXPECT_EQ(table.ColSize, 3);
    EXPECT_EQ(table.RowSize, 2);
    // Index (2, 1) is column 2 of row 1, the 6 of the second row.
    EXPECT_EQ(table(2, 1), 6.0);
    EXPECT_EQ(MatrixToVectors(table), rows);
    // An empty list of rows gives an empty matrix. Rows of different lengths raise an error
    // instead of a matrix.
    EXPECT_TRUE(VectorsToMatrix({}).IsEmpty());
    EXPECT_NE(ErrorText([] { VectorsToMatrix({{1, 2}, {3}}); }), "(no error)");
}

// The potential is not stored; a copy of an entry refers to the same table.
TEST(LwDocScatteringPhaseShift, CopiesShareThePotentialTable)
{
    // The entry holds the potential table only through a pointer. Copying the entry copies the
    // pointer, so both refer to the same table.
    LwAtomicPotentialTable table;
    LwPhaseShiftEntry entry = EntryWithGrid(3, 1);
    entry.AtomicPotential.table = &table;
    entry.AtomicPotential.E = 42.0;
    const LwPhaseShiftEntry copy = entry;
    EXPECT_EQ(copy.AtomicPotential.table, &table);
    EXPECT_EQ(copy.AtomicPotential.E, 42.0);

    const std::string text = BarnTextOf([&](LwBarnXml& d) { entry.LoadSave(d, "i"); });
    // Nothing of the potential link is written: the text does not even contain the word table.
    EXPECT_EQ(text.find("table"), std::string::npos);
    LwPhaseShiftEntry back;
    ASSERT_TRUE(back.LoadSave(*BarnReader(text), "i"));
    // A freshly read entry has no potential table until one is linked.
    EXPECT_EQ(back.AtomicPotential.table, nullptr);
    EXPECT_EQ(entry.AtomicPotential.table, &table) << "writing leaves the entry's link alone";
}

}  // namespace LwDocScatteringPhaseShiftTestFile
}  // namespace
