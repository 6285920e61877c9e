/*
 * Reads and writes the phase-shift document. LwDocScatteringPhaseShift::LoadSave opens
 * "PhaseShiftData" and LoadSaveListScatteringPhaseShift walks its list, where each
 * LwPhaseShiftEntry::LoadSave handles one entry and passes its "CalculateScattering" rack to
 * LoadSaveCalculateScattering. The vector and matrix converters carry the record's std::vector
 * tables to and from the matrix form that SerializeMatrix stores. Writing may store a thinned copy
 * of the radial tables while the record keeps every point. Reading checks each table's numbers as
 * whole before SerializeMatrix fills it, and ends by building the entry's t-vector from the phase
 * shifts just read.
 */
#include "physics/LwDocScatteringPhaseShift.h"

#include "core/LwBarnXml.h"
#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Every 20th grid point is enough to look the radial functions up later.
constexpr int kThinStep = 20;

// Each row keeps its values at the indices in `kept`, in that order. An index past a row's end is
// skipped, so a row shorter than the grid comes out shorter still.
void ThinRows(std::vector<std::vector<double>>& rows, const std::vector<std::size_t>& kept)
{
    for (std::vector<double>& row : rows) {
        std::vector<double> thinned;
        thinned.reserve(kept.size());
        for (std::size_t i : kept)
            if (i < row.size())
                thinned.push_back(row[i]);
        row = std::move(thinned);
    }
}

// Phase shifts (degrees) to t_l = e^{2 i delta_l} - 1.
void BuildTVector(const LwLDoubleMatrix& phaseShift, LwLComplexMatrix& t)
{
    const int n = phaseShift.VectorSize();
    t.Create(n);
    for (int l = 0; l < n; ++l) {
        // Degrees to radians, in long double.
        const LDouble a = phaseShift[l] * LDouble(LwConst::Pi) / 180;
        // x = 2 delta, so e^{i x} - 1 = (cos x - 1) + i sin x. For example, delta = 90 degrees
        // gives x = pi and t = -2 + 0i.
        const LDouble x = a + a;
        t[l] = LComplex(std::cos(x) - 1, std::sin(x));
    }
}

}  // namespace

LwLDoubleMatrix VectorToMatrix(const std::vector<double>& v)
{
    LwLDoubleMatrix m(1, int(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i)
        m(0, int(i)) = v[i];
    return m.Release(true);
}

LwLDoubleMatrix VectorsToMatrix(const std::vector<std::vector<double>>& v)
{
    LwLDoubleMatrix m;
    if (v.empty())
        return m.Release(true);
    // The first row fixes the column count, and any later row of another length throws. For
    // example, rows of 3 and 4 values are refused.
    const std::size_t columns = v[0].size();
    m.Create(int(columns), int(v.size()));
    for (std::size_t l = 0; l < v.size(); ++l) {
        if (v[l].size() != columns)
            throw LwError("VectorsToMatrix(): the rows differ in length");
        for (std::size_t i = 0; i < columns; ++i)
            m(int(i), int(l)) = v[l][i];
    }
    return m.Release(true);
}

std::vector<double> MatrixToVector(const LwLDoubleMatrix& m)
{
    const int n = m.VectorSize();
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = double(m[i]);
    return v;
}

std::vector<std::vector<double>> MatrixToVectors(const LwLDoubleMatrix& m)
{
    // This mirrors VectorsToMatrix: there are RowSize vectors of ColSize values, with v[l][i]
    // taken from element (i, l).
    std::vector<std::vector<double>> v(static_cast<std::size_t>(m.RowSize));
    for (int l = 0; l < m.RowSize; ++l) {
        v[std::size_t(l)].resize(std::size_t(m.ColSize));
        for (int i = 0; i < m.ColSize; ++i)
            v[std::size_t(l)][std::size_t(i)] = double(m(i, l));
    }
    return v;
}

void ThinRadialData(LwRadialEquationRecord& record, int step)
{
    if (step < 1)
        throw LwError("ThinRadialData(): step must be positive");
    // Take n = 45 and step = 20: the loop keeps 0, 20 and 40, then 44 is added as the last point.
    // With n = 41 the loop already ends at 40 = n - 1, so nothing is added. With n = 0 nothing is
    // kept, and every row is emptied.
    const std::size_t n = record.LnX.size();
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; i += std::size_t(step))
        kept.push_back(i);
    // The outer radius e^{LnX.back()} bounds the atom: it must survive.
    if (n > 0 && kept.back() != n - 1)
        kept.push_back(n - 1);

    std::vector<double> grid;
    grid.reserve(kept.size());
    for (std::size_t i : kept)
        grid.push_back(record.LnX[i]);
    record.LnX = std::move(grid);
    ThinRows(record.P, kept);
    ThinRows(record.DPDLnX, kept);
    ThinRows(record.L, kept);
    ThinRows(record.DLDLnX, kept);
}

void LoadSaveCalculateScattering(LwRadialEquationRecord& record, LwBarnXml& doc, const std::string& rackName,
                                 const std::string& where)
{
    if (!doc.OpenRack(rackName))
        return;
    // The copy lets the document work in long double. Reading requires one whole number labelled
    // with `where`, and a missing element keeps the current value.
    LDouble eps = record.EPS_DIFF_EQ_;
    if (doc.IsWriteMode())
        doc.ValueLDouble("EPS_DIFF_EQ_", eps, eps);
    else
        doc.ValueWholeNumber("EPS_DIFF_EQ_", eps, eps, [&where] { return where + ", EPS_DIFF_EQ_"; });
    record.EPS_DIFF_EQ_ = double(eps);

    if (doc.IsWriteMode()) {
        // The document gets the thinned tables; the record keeps all points.
        LwRadialEquationRecord thinned;
        const LwRadialEquationRecord* source = &record;
        // Only the five tables are copied, because the thinned copy is used for nothing but
        // writing them.
        if (record.ThinOnSave) {
            thinned.LnX = record.LnX;
            thinned.P = record.P;
            thinned.DPDLnX = record.DPDLnX;
            thinned.L = record.L;
            thinned.DLDLnX = record.DLDLnX;
            ThinRadialData(thinned, kThinStep);
            source = &thinned;
        }
        LwLDoubleMatrix m = VectorToMatrix(source->LnX);
        SerializeMatrix(doc, "LnX", m, "t");
        m = VectorsToMatrix(source->P);
        SerializeMatrix(doc, "P", m, "t");
        m = VectorsToMatrix(source->DPDLnX);
        SerializeMatrix(doc, "DPDLnX", m, "t");
        m = VectorsToMatrix(source->L);
        SerializeMatrix(doc, "L", m, "t");
        m = VectorsToMatrix(source->DLDLnX);
        SerializeMatrix(doc, "DLDLnX", m, "t");
    } else {
        // A missing element reads as an empty matrix and empties its field.
        // The grid's last point is the atom radius of the multiple-scattering
        // paths, so a typed value is read whole or refused, never by its
        // leading digits (as the phase shifts are).
        for (const char* table : {"LnX", "P", "DPDLnX", "L", "DLDLnX"})
            RequireWholeMatrixNumbers(doc, *doc.CurrentRack(), table, where + ", " + table);
        // All five tables have been checked before any is read, so a bad value refuses the rack
        // before any table of the record changes. EPS_DIFF_EQ_ is already set by this point.
        LwLDoubleMatrix lnX, p, dp, l, dl;
        SerializeMatrix(doc, "LnX", lnX, "t");
        SerializeMatrix(doc, "P", p, "t");
        SerializeMatrix(doc, "DPDLnX", dp, "t");
        SerializeMatrix(doc, "L", l, "t");
        SerializeMatrix(doc, "DLDLnX", dl, "t");
        record.LnX = MatrixToVector(lnX);
        record.P = MatrixToVectors(p);
        record.DPDLnX = MatrixToVectors(dp);
        record.L = MatrixToVectors(l);
        record.DLDLnX = MatrixToVectors(dl);
    }
    doc.CloseRack(rackName);
}

bool LwPhaseShiftEntry::LoadSave(LwBarnXml& doc, const std::string& itemName)
{
    if (!doc.OpenRack(itemName))
        return false;
    // Writing stores the energy before the names. Reading takes the names first, so the energy's
    // refusal can name the entry's atom.
    LDouble ek = Ek_eV;
    if (doc.IsWriteMode()) {
        doc.ValueLDouble("Ek_eV", ek, 0.0);
        doc.ValueString("AtomName", AtomName, "");
        doc.ValueString("AtomElement", AtomElement, "");
    } else {
        // The names first (racks are found by name), so that an energy that
        // is no number is refused naming its entry's atom.
        doc.ValueString("AtomName", AtomName, "");
        doc.ValueString("AtomElement", AtomElement, "");
        doc.ValueWholeNumber("Ek_eV", ek, 0.0,
                             [this] { return "Phase-shift entry (" + AtomName + "), Ek_eV"; });
    }
    Ek_eV = double(ek);
    // The phase shifts are checked as whole numbers before SerializeMatrix reads them, and the
    // label names the entry's atom.
    if (!doc.IsWriteMode())
        RequireWholeMatrixNumbers(doc, *doc.CurrentRack(), "PhaseShiftValue",
                                  "Phase-shift entry (" + AtomName + "), PhaseShiftValue");
    SerializeMatrix(doc, "PhaseShiftValue", PhaseShiftValue, "t");
    doc.OpenRack("AdditionalData");
    doc.ValueString("FileName", FileName, "");
    // The entry passes itself as the radial record it derives from. Its atom name becomes the
    // label for any refusal.
    LoadSaveCalculateScattering(*this, doc, "CalculateScattering", "Phase-shift entry (" + AtomName + ")");
    doc.CloseRack("AdditionalData");
    doc.CloseRack(itemName);
    // TVector is built only on reading, with one t_l for each phase shift just read. Writing
    // leaves TVector as it was.
    if (!doc.IsWriteMode())
        BuildTVector(PhaseShiftValue, TVector);
    return true;
}

bool LoadSaveListScatteringPhaseShift(LwDocScatteringPhaseShift& document, LwBarnXml& doc,
                                      const std::string& rackName)
{
    if (!doc.OpenRack(rackName))
        return false;
    // Each item "i" goes through the entry's own LoadSave, so a missing item rack gives false for
    // that entry.
    LoadSaveList(doc, "ListScatteringPhaseShift", "i", document.ListScatteringPhaseShift,
                 [](LwPhaseShiftEntry& record, LwBarnXml& d, const std::string& item) {
                     return record.LoadSave(d, item);
                 });
    doc.CloseRack(rackName);
    return true;
}

bool LwDocScatteringPhaseShift::LoadSave(LwBarnXml& doc)
{
    if (!doc.OpenRack("PhaseShiftData"))
        return false;
    // The document nests its list as "PhaseShiftData" / "data" / "ListScatteringPhaseShift". A
    // missing "data" rack still lets this return true.
    LoadSaveListScatteringPhaseShift(*this, doc, "data");
    doc.CloseRack("PhaseShiftData");
    return true;
}
