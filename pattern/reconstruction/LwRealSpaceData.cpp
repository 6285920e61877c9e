#include "pattern/reconstruction/LwRealSpaceData.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"
#include "core/LwMemoryError.h"
#include "core/LwUsableMemory.h"
#include "core/TextUtilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace {

LwFloatMatrix FilledRow(LwLong n, float value)
{
    LwFloatMatrix m;
    m.CreateRow(n);
    std::fill(m.Buffer(), m.Buffer() + m.ElementCount(), value);
    return m.Release(true);
}

// The matrix reader's refusal of a density that memory cannot hold.
const char kNoMemoryForDensity[] = "Memory cannot allocate the matrix \"Cal_\"";

const char kMissingList[] = "Real-space data: \"real_space_all_3\" has no rack \"list_real_space\"";

// The text of a grid's point counts: "3 x 3 x 4".
std::string CountsText(LwLong nx, LwLong ny, LwLong nz)
{
    return LongToString(nx) + " x " + LongToString(ny) + " x " + LongToString(nz);
}

// The name of the first rack below `rack`, for naming a form that is not
// known; "nothing" when there is none.
std::string FirstChildName(const LwBarnXmlRack& rack)
{
    return rack.Children().empty() ? std::string("nothing")
                                   : "\"" + rack.Children().front()->GetName() + "\"";
}

// Reading, before the grid is built from the grid record: the record is
// compared with the data the document holds, so that a document of a few
// hundred bytes cannot have gigabytes of grid built and filled before it is
// found wanting. The list of densities must be there, and every density that
// will be read ("Cal_" of the first NElement "el" racks) must be in a form
// the matrix reader knows, declare one value per grid point and hold them in
// its data text. An "el" without "Cal_" keeps the grid's start densities;
// an "el" that is missing (or misspelt) is refused as the reading would
// refuse it. Nothing is read or consumed.
void CheckDataAgainstGrid(LwBarnXml& doc, const LwRealSpaceGrid& grid)
{
    LwBarnXmlRack* list = doc.CurrentRack()->FindChild("list_real_space");
    if (list == nullptr)
        throw LwError(kMissingList);
    const LwBarnXmlRack* countRack = list->FindChild("NElement");
    const LwLong count =
        countRack != nullptr ? static_cast<LwLong>(StringToInt(doc.ValueTextOf(*countRack))) : 1;
    LwLong element = 0;
    for (const auto& el : list->Children()) {
        if (element >= count)
            break;
        if (el->GetName() != "el")
            continue;
        ++element;
        const std::string density = "the density \"Cal_\" of element " + LongToString(element);
        LwLong colSize = 0, rowSize = 0;
        if (!DeclaredMatrixSizes<LwFloatMatrix>(doc, *el, "Cal_", colSize, rowSize)) {
            if (const LwBarnXmlRack* cal = el->FindChild("Cal_"))
                throw LwError("Real-space data: " + density +
                              " holds no matrix form this reader knows (found " + FirstChildName(*cal) + ")");
            continue;
        }
        LwLong nx = 0, ny = 0, nz = 0;
        grid.AxisCounts(nx, ny, nz);
        const double points = static_cast<double>(nx) * ny * nz;
        const std::string declared = LongToString(colSize) + " x " + LongToString(rowSize);
        if (static_cast<double>(colSize) * rowSize != points)
            throw LwError("Real-space data not consistent: the grid record gives " + CountsText(nx, ny, nz) +
                          " points but " + density + " declares " + declared);
        // Data the decoder would refuse are refused here too; the message
        // gives what the text really holds (a text cut off holds part).
        if (static_cast<double>(HeldMatrixValuesBound<LwFloatMatrix>(doc, *el, "Cal_")) < points) {
            const std::int64_t held = HeldMatrixValues<LwFloatMatrix>(doc, *el, "Cal_");
            throw LwError("Real-space data not consistent: " + density + " declares " + declared +
                          " values but its data text " +
                          (static_cast<double>(held) < points
                               ? "holds " + std::to_string(held)
                               : std::string("is not in a form the reader takes")));
        }
    }
    // Fewer "el" than the list counts: the reading would fail at the close of
    // the first one missing, after the grid was built; the same error now.
    // A count outside 0 to 9 is refused by the reading in its own words.
    if (element < count && count <= LwRealSpaceData::kMaxElements)
        throw LwError("Invalid Tag Name:" + list->GetName() + " <> el");
}

// The refusal of a read that ran out of memory, naming the grid it was
// building or filling and, from 1 on, the element whose density it was
// reading; without a grid (its record not read yet), the record being read.
// A document loaded from a file names the file.
LwError NoMemoryForRead(const LwBarnXml& doc, const LwRealSpaceGrid* grid, std::size_t element = 0)
{
    std::string text = "Memory cannot allocate the real-space data";
    if (!doc.SourceFileName().empty())
        text += " of the file \"" + doc.SourceFileName() + "\"";
    if (grid == nullptr)
        return LwError(text + ", reading its grid record \"RealSpaceFactory\"");
    LwLong nx = 0, ny = 0, nz = 0;
    grid->AxisCounts(nx, ny, nz);
    text += ": " + CountsText(nx, ny, nz) + " points with " + LongToString(grid->NElement_) + " elements";
    if (element > 0)
        text += ", reading the matrix \"Cal_\" of element " + std::to_string(element);
    return LwError(text);
}

// Where the document's grid record ("RealSpaceFactory" in
// "real_space_all_3") sits in its text, found before the reading consumes
// it: the '<' of its opening tag and the '>' of its closing tag; begin above
// end when there is none or it cannot be found.
struct RecordSpan
{
    LwLong begin = 0;
    LwLong end = -1;
};

RecordSpan FindGridRecord(LwBarnXml& doc) noexcept
{
    try {
        LwBarnXmlRack* data = doc.CurrentRack()->FindChild("real_space_all_3");
        LwBarnXmlRack* record = data != nullptr ? data->FindChild("RealSpaceFactory") : nullptr;
        if (record != nullptr && record->CloseTagEnd() > record->OpenTagBegin())
            return {record->OpenTagBegin(), record->CloseTagEnd()};
    } catch (...) {
        // No memory even for this: the refusal goes without the grid.
    }
    return {};
}

// The grid record at `span` of the document's text, read as the reading
// reads it (the text is not changed by a reading); none when it cannot be
// had.
std::optional<LwRealSpaceGrid> GridRecordAt(const LwBarnXml& doc, RecordSpan span) noexcept
{
    const std::string& text = doc.DocumentText();
    if (span.end < span.begin || static_cast<std::size_t>(span.end) >= text.size())
        return std::nullopt;
    try {
        LwBarnXml record("r");
        record.FromString(text.substr(static_cast<std::size_t>(span.begin),
                                      static_cast<std::size_t>(span.end - span.begin) + 1));
        LwRealSpaceGrid grid;
        if (grid.LoadSave(record, "RealSpaceFactory"))
            return grid;
    } catch (...) {
        // The refusal goes without the grid.
    }
    return std::nullopt;
}

}  // namespace

LwRealSpaceData::LwRealSpaceData()
{
    ResetRotations();
}

void LwRealSpaceData::ResetRotations()
{
    LwLDoubleMatrix unit(3, 3);
    unit.SetUnit();
    Rotations_.assign(1, unit);
}

void LwRealSpaceData::Resize(LwLong elementCount, LwLong pointCount)
{
    if (elementCount < 0 || pointCount < 0)
        throw LwError("Real-space data: negative size (elements " + LongToString(elementCount) + ", points " +
                      LongToString(pointCount) + ")");
    // Everything is built aside first, so a failed allocation leaves the data
    // as they were.
    LwFloatMatrix ux = FilledRow(pointCount, 0.0f);
    LwFloatMatrix uy = FilledRow(pointCount, 0.0f);
    LwFloatMatrix uz = FilledRow(pointCount, 0.0f);
    LwFloatMatrix r = FilledRow(pointCount, 0.0f);
    std::vector<LwFloatMatrix> density(static_cast<std::size_t>(elementCount));
    std::vector<LwFloatMatrix> gradient(static_cast<std::size_t>(elementCount));
    for (LwLong e = 0; e < elementCount; ++e) {
        density[e] = FilledRow(pointCount, 1.0f);
        gradient[e] = FilledRow(pointCount, 1.0f);
    }
    // The flagged results hand their buffers over.
    Ux_ = ux;
    Uy_ = uy;
    Uz_ = uz;
    R_ = r;
    Density_.swap(density);
    Gradient_.swap(gradient);
    ElementRatio_.assign(static_cast<std::size_t>(elementCount), 1.0f);
    NPoint_ = pointCount;
    NElement_ = elementCount;
}

void LwRealSpaceData::SwapPoints(LwRealSpaceData& other) noexcept
{
    std::swap(NPoint_, other.NPoint_);
    std::swap(NElement_, other.NElement_);
    std::swap(Ux_, other.Ux_);
    std::swap(Uy_, other.Uy_);
    std::swap(Uz_, other.Uz_);
    std::swap(R_, other.R_);
    Density_.swap(other.Density_);
    Gradient_.swap(other.Gradient_);
    ElementRatio_.swap(other.ElementRatio_);
}

std::string LwRealSpaceData::MemoryShortfall(const LwRealSpaceGrid& grid, LwLong elementCount)
{
    LwLong nx = 0, ny = 0, nz = 0;
    grid.AxisCounts(nx, ny, nz);
    if (static_cast<double>(nx) * ny * nz > static_cast<double>(std::numeric_limits<LwLong>::max()))
        return std::string();
    // Direction vectors and radius, then a density and a gradient per
    // element, all floats.
    const std::uint64_t bytes = static_cast<std::uint64_t>(nx) * static_cast<std::uint64_t>(ny) *
                                static_cast<std::uint64_t>(nz) * sizeof(float) *
                                (4 + 2 * static_cast<std::uint64_t>(std::max<LwLong>(elementCount, 0)));
    const std::uint64_t usable = UsableMemoryBytes();
    if (bytes <= usable)
        return std::string();
    return " need about " + GigabytesText(bytes, usable) + " of memory; " + GigabytesText(usable, bytes) +
           " can be used here";
}

void LwRealSpaceData::AllocateGrid(LwLong elementCount, bool useCutoff, float cutoff)
{
    const LwRealSpaceGrid& g = Grid_;
    LwLong nx = 0, ny = 0, nz = 0;
    g.AxisCounts(nx, ny, nz);
    // Each count is below 2^31, so the product in double is within a few
    // parts in 2^53 of the true one and never wraps, unlike a 64-bit product
    // of three 31-bit counts.
    const double product = static_cast<double>(nx) * ny * nz;
    if (product > static_cast<double>(std::numeric_limits<LwLong>::max()))
        throw LwError("Real-space grid: " + CountsText(nx, ny, nz) + " points do not fit a 32-bit count");
    const std::int64_t total = static_cast<std::int64_t>(nx) * ny * nz;
    const std::string shortfall = MemoryShortfall(g, elementCount);
    if (!shortfall.empty())
        throw LwError("Real-space grid: " + CountsText(nx, ny, nz) + " points with " +
                      LongToString(elementCount) + " elements" + shortfall);
    Resize(elementCount, static_cast<LwLong>(total));
    for (LwFloatMatrix& gradient : Gradient_)
        gradient.SetZero();

    float* ux = Ux_.Buffer();
    float* uy = Uy_.Buffer();
    float* uz = Uz_.Buffer();
    float* rr = R_.Buffer();
    std::int64_t p = 0;
    for (LwLong iz = 0; iz < nz; ++iz) {
        const float z = static_cast<float>(iz) * g.Dx_ + g.ZMin_;
        for (LwLong iy = 0; iy < ny; ++iy) {
            const float y = static_cast<float>(iy) * g.Dx_ + g.YMin_;
            for (LwLong ix = 0; ix < nx; ++ix, ++p) {
                const float x = static_cast<float>(ix) * g.Dx_ + g.XMin_;
                const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                           static_cast<double>(z) * z);
                rr[p] = static_cast<float>(r);
                // The origin has no direction; 0 keeps it out of every sum.
                ux[p] = r != 0.0 ? static_cast<float>(x / r) : 0.0f;
                uy[p] = r != 0.0 ? static_cast<float>(y / r) : 0.0f;
                uz[p] = r != 0.0 ? static_cast<float>(z / r) : 0.0f;
                const float initial = (r != 0.0 && (!useCutoff || cutoff > r)) ? 1e-10f : 0.0f;
                for (LwFloatMatrix& density : Density_)
                    density.Buffer()[p] = initial;
            }
        }
    }
}

void LwRealSpaceData::CreateFromGrid()
{
    if (Grid_.NElement_ < 1 || Grid_.NElement_ > kMaxElements)
        throw LwError("SPattern is not setted");
    AllocateGrid(Grid_.NElement_, Grid_.IsCutoff_, Grid_.CutoffRadius_);
}

void LwRealSpaceData::CheckConsistency() const
{
    const auto n = static_cast<std::size_t>(NElement_);
    if (NElement_ < 0 || ElementRatio_.size() != n || Density_.size() != n || Gradient_.size() != n)
        throw LwError("Error");
    if (NPoint_ != Ux_.VectorSize() || NPoint_ != Uy_.VectorSize() || NPoint_ != Uz_.VectorSize() ||
        NPoint_ != R_.VectorSize())
        throw LwError("Error: not consistent");
    for (std::size_t e = 0; e < n; ++e)
        if (Density_[e].VectorSize() != NPoint_ || Gradient_[e].VectorSize() != NPoint_)
            throw LwError("Error: not consistent");
}

bool LwRealSpaceData::LoadSave(LwBarnXml& doc)
{
    if (doc.IsWriteMode()) {
        // Data that break their invariants are refused before anything is
        // written.
        CheckConsistency();
        return Transfer(doc);
    }
    // Read aside: a document that is refused part way leaves these data as
    // they were. A refusal for memory names the document's own grid.
    // A refusal before the record is read takes the grid from the record's
    // text, with the memory of the failed read given back first.
    const RecordSpan record = FindGridRecord(doc);
    std::optional<LwRealSpaceData> read;
    bool gridRead = false;
    const auto refusal = [&] {
        if (gridRead)
            return NoMemoryForRead(doc, &read->Grid_);
        read.reset();
        const std::optional<LwRealSpaceGrid> grid = GridRecordAt(doc, record);
        return NoMemoryForRead(doc, grid ? &*grid : nullptr);
    };
    try {
        read.emplace();
        if (!read->Transfer(doc, &gridRead))
            return false;
    } catch (const LwMemoryError&) {
        throw refusal();
    } catch (const std::bad_alloc&) {
        throw refusal();
    }
    // The matrices move their buffers over.
    SwapPoints(*read);
    Grid_ = read->Grid_;
    TotalPower_ = read->TotalPower_;
    return true;
}

bool LwRealSpaceData::Transfer(LwBarnXml& doc, bool* gridRead)
{
    const bool reading = !doc.IsWriteMode();
    if (!doc.OpenRack("real_space_all_3"))
        return false;
    doc.ValueFloat("TotalPower", TotalPower_, 1.0f);
    Grid_.LoadSave(doc, "RealSpaceFactory");
    if (gridRead != nullptr)
        *gridRead = true;
    if (reading)
        CheckDataAgainstGrid(doc, Grid_);
    // Without the list the first "el" would fail at the close of a rack of
    // another name; the missing rack is named instead.
    if (!doc.OpenRack("list_real_space"))
        throw LwError(kMissingList);
    LwLong count = NElement_;
    doc.ValueLong("NElement", count, 1);
    if (reading) {
        // Checked before the grid is built: a count that can never match the
        // grid (which holds 1 to 9 elements) is refused in words, and a count
        // other than the grid record's would leave as many densities as the
        // list counts beside a gradient per grid element, which
        // CheckConsistency refuses ("Error") once the grid is filled.
        if (count < 0 || count > kMaxElements)
            throw LwError("Real-space data: element count " + LongToString(count) +
                          " in \"list_real_space\" is outside 0 to 9");
        if (Grid_.NElement_ >= 1 && Grid_.NElement_ <= kMaxElements && count != Grid_.NElement_)
            throw LwError("Error");
        // A grid that memory cannot hold is refused as the reading's other
        // failures for memory are, naming the document's file.
        if (Grid_.NElement_ >= 1 && Grid_.NElement_ <= kMaxElements) {
            const std::string shortfall = MemoryShortfall(Grid_, Grid_.NElement_);
            if (!shortfall.empty())
                throw LwError(NoMemoryForRead(doc, &Grid_).Message() + shortfall);
        }
        CreateFromGrid();
        NElement_ = count;
        Density_.resize(static_cast<std::size_t>(count));
        ElementRatio_.resize(static_cast<std::size_t>(count));
    }
    for (std::size_t i = 0; i < Density_.size(); ++i) {
        // A missing "el" fails at the rack-name check of its close.
        if (!doc.OpenRack("el"))
            doc.CloseRack("el");
        if (reading) {
            // The matrix reader's refusal for memory names the matrix alone;
            // it becomes the refusal of the real-space data.
            try {
                SerializeMatrix(doc, "Cal_", Density_[i], "b");
            } catch (const LwMemoryError&) {
                throw NoMemoryForRead(doc, &Grid_, i + 1);
            } catch (const std::bad_alloc&) {
                throw NoMemoryForRead(doc, &Grid_, i + 1);
            } catch (const LwError& e) {
                if (e.Message() == kNoMemoryForDensity)
                    throw NoMemoryForRead(doc, &Grid_, i + 1);
                throw;
            }
        } else {
            SerializeMatrix(doc, "Cal_", Density_[i], "b");
        }
        doc.ValueFloat("ElementRatio", ElementRatio_[i], 1.0f);
        doc.CloseRack("el");
    }
    if (reading) {
        for (std::size_t i = 0; i < Density_.size() && i < Gradient_.size(); ++i) {
            Gradient_[i].CreateLike(Density_[i]);
            Gradient_[i].SetZero();
        }
    }
    doc.CloseRack("list_real_space");
    doc.CloseRack("real_space_all_3");
    CheckConsistency();
    return true;
}
