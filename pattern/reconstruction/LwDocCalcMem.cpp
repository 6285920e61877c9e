#include "pattern/reconstruction/LwDocCalcMem.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"
#include "core/LwMemoryError.h"
#include "core/TextUtilities.h"

#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

QString CalcMemLoopFileName(const QString& baseName, LwLong loopCount)
{
    return baseName + QStringLiteral("_lp") + QString::fromStdString(IntToStringZeroFill(loopCount, 3)) +
           QStringLiteral(".xml_rs");
}

namespace {

// The matrix reader's refusal of a matrix that memory cannot hold, before
// the matrix's name.
const char kNoMemoryForMatrix[] = "Memory cannot allocate the matrix ";

// Called in a catch: the refusal of a memory failure (LwMemoryError,
// std::bad_alloc, the matrix reader's refusal for memory), naming `part`,
// what was being read, and the matrix where the reader named one; any other
// error is thrown again as it is.
LwError MemoryRefusal(const char* part)
{
    try {
        throw;
    } catch (const LwMemoryError&) {
        return LwError(std::string("Memory cannot allocate ") + part);
    } catch (const std::bad_alloc&) {
        return LwError(std::string("Memory cannot allocate ") + part);
    } catch (const LwError& e) {
        const std::string& text = e.Message();
        if (text.compare(0, sizeof kNoMemoryForMatrix - 1, kNoMemoryForMatrix) != 0)
            throw;
        return LwError(std::string("Memory cannot allocate ") + part + ", reading the matrix " +
                       text.substr(sizeof kNoMemoryForMatrix - 1));
    }
}

static_assert(std::is_nothrow_move_assignable<LwDocCalcMem>::value, "the take-over of a read cannot fail");

}  // namespace

bool LwDocCalcMem::LoadSave(LwBarnXml& doc)
{
    if (doc.IsWriteMode())
        return Transfer(doc, nullptr);
    // Read into a copy: a document refused part-way (a grid record that does
    // not fit its densities, memory that runs out) would otherwise keep the
    // parts read before the refusal and write a file that cannot be read
    // back. The copy goes without the large parts (the real-space points, the
    // k-space vectors and items, the scattering patterns and their tables):
    // they are parked aside meanwhile, and handed to the read where the
    // document holds none of them.
    // Nothing here may fail unnamed: the parts set aside and the copy are
    // made inside the refusal's reach, and the part being read is named by
    // a text that needs no memory of its own.
    Reading reading;
    reading.Held = this;
    std::optional<LargeParts> parked;
    std::optional<LwDocCalcMem> read;
    try {
        parked.emplace();
        SwapLargeParts(*parked);
        try {
            read.emplace(*this);
        } catch (...) {
            SwapLargeParts(*parked);
            throw;
        }
        SwapLargeParts(*parked);
    } catch (...) {
        throw MemoryRefusal(reading.Part);
    }
    parked.reset();
    bool found = false;
    try {
        found = read->Transfer(doc, &reading);
    } catch (...) {
        // Direction vectors lent to the read come back.
        read->ReturnLentVectors(*this, reading);
        throw MemoryRefusal(reading.Part);
    }
    if (!reading.KSpaceRead)
        read->KSpace_ = std::move(KSpace_);
    if (!reading.ScatteringPatternRead) {
        read->ScatteringPattern_ = std::move(ScatteringPattern_);
    } else {
        // The tables are not stored: the read keeps the held ones.
        read->ScatteringPattern_.Forward_.swap(ScatteringPattern_.Forward_);
        read->ScatteringPattern_.Back_.swap(ScatteringPattern_.Back_);
    }
    if (!reading.RealSpaceRead)
        read->RealSpace_.SwapPoints(RealSpace_);
    // Moves only: the take-over cannot fail and holds nothing twice.
    *this = std::move(*read);
    return found;
}

void LwDocCalcMem::SwapLargeParts(LargeParts& parts) noexcept
{
    RealSpace_.SwapPoints(parts.Points);
    for (int axis = 0; axis < 3; ++axis)
        std::swap(KSpaceVector(KSpace_, axis), KSpaceVector(parts.KSpace, axis));
    KSpace_.Exp_.swap(parts.KSpace.Exp_);
    KSpace_.Cal_.swap(parts.KSpace.Cal_);
    KSpace_.Err_.swap(parts.KSpace.Err_);
    KSpace_.ForwardGradient_.swap(parts.KSpace.ForwardGradient_);
    ScatteringPattern_.Pattern_.swap(parts.ScatteringPattern.Pattern_);
    ScatteringPattern_.Forward_.swap(parts.ScatteringPattern.Forward_);
    ScatteringPattern_.Back_.swap(parts.ScatteringPattern.Back_);
}

LwFloatMatrix& LwDocCalcMem::KSpaceVector(LwKSpaceData& kSpace, int axis) noexcept
{
    return axis == 0 ? kSpace.Ux_ : axis == 1 ? kSpace.Uy_ : kSpace.Uz_;
}

void LwDocCalcMem::LendVectors(LwBarnXml& doc, Reading& reading)
{
    // A direction vector that the document's "k_space_all" holds in no form
    // the reader knows is not read: the held one stays, as it did when the
    // read began from a whole copy. It is lent to the read by a move.
    LwBarnXmlRack* kSpace = doc.CurrentRack()->FindChild("k_space_all");
    if (kSpace == nullptr)
        return;
    static const char* const names[] = {"Ux", "Uy", "Uz"};
    for (int axis = 0; axis < 3; ++axis) {
        LwLong colSize = 0, rowSize = 0;
        if (DeclaredMatrixSizes<LwFloatMatrix>(doc, *kSpace, names[axis], colSize, rowSize))
            continue;
        std::swap(KSpaceVector(KSpace_, axis), KSpaceVector(reading.Held->KSpace_, axis));
        reading.Lent[axis] = true;
    }
}

void LwDocCalcMem::ReturnLentVectors(LwDocCalcMem& held, Reading& reading) noexcept
{
    for (int axis = 0; axis < 3; ++axis) {
        if (reading.Lent[axis])
            std::swap(KSpaceVector(KSpace_, axis), KSpaceVector(held.KSpace_, axis));
        reading.Lent[axis] = false;
    }
}

bool LwDocCalcMem::Transfer(LwBarnXml& doc, Reading* reading)
{
    // What is being read, for the refusal of a read that runs out of memory.
    const auto part = [reading](const char* name) {
        if (reading != nullptr)
            reading->Part = name;
    };
    part("the reconstruction document \"calc_mem_data\"");
    if (!doc.OpenRack("calc_mem_data"))
        return false;
    part("the hologram parameter set \"DocCalcInfo\"");
    HologramParam_.LoadSave(doc, "DocCalcInfo");

    part("the iteration parameters \"parameter\"");
    if (doc.OpenRack("parameter")) {
        doc.ValueFloat("fratio", fratio_, 1.0f);
        doc.ValueFloat("Lambda", Lambda_, 1.0f);
        doc.ValueFloat("CutoffRatio", CutoffRatio_, 0.0f);
        doc.ValueLong("LoopCount", LoopCount_, 0);
        doc.ValueLong("AutoSave", AutoSave_, 5);
        doc.ValueFloat("MinRMS", MinRMS_, 1e10f);
        doc.ValueLong("NDefocus", NDefocus_, 0);
        doc.ValueFloat("DefocusWeightSurround", DefocusWeightSurround_, 1.0f);
        doc.ValueBool("IsRemoveMinimum", IsRemoveMinimum_, false);
        doc.ValueBool("IsReduceGradient", IsReduceGradient_, false);
        doc.ValueFloat("ReduceGradientRatio", ReduceGradientRatio_, 0.1f);
        doc.ValueBool("IsRemoveAverage_", IsRemoveAverage_, false);
        doc.ValueFloat("RemoveAverageRatio", RemoveAverageRatio_, 0.5f);
        doc.ValueBool("IsSmoothingErr", IsSmoothingErr_, false);
        doc.ValueLong("SmoothingErrN", SmoothingErrN_, 20);
        doc.ValueBool("IsUseEstimateMaxUseABS", IsUseEstimateMaxUseABS_, true);
        doc.CloseRack("parameter");
    }

    part("the k-space data \"k_space_all\"");
    if (reading != nullptr && reading->Held != nullptr)
        LendVectors(doc, *reading);
    const bool kSpace = KSpace_.LoadSave(doc);
    part("the scattering patterns \"ScatteringPatternMatrix03\"");
    const bool scatteringPattern = ScatteringPattern_.LoadSave(doc);
    if (reading != nullptr) {
        reading->KSpaceRead = kSpace;
        reading->ScatteringPatternRead = scatteringPattern;
    }
    part("the real-space data \"real_space_all_3\"");
    const bool realSpace = RealSpace_.LoadSave(doc);
    if (reading != nullptr)
        reading->RealSpaceRead = realSpace;
    part("the histories \"history_rms_max\"");

    if (!doc.IsWriteMode()) {
        Startfratio_ = fratio_;
        StartLambda_ = Lambda_;
        StartTotalPower_ = RealSpace_.TotalPower_;
        StartCutoffRatio_ = CutoffRatio_;
    }

    if (doc.IsWriteMode()) {
        const int n = static_cast<int>(RmsHistory_.size());
        LwFloatMatrix history(3, n);
        for (int i = 0; i < n; ++i) {
            history(0, i) = static_cast<float>(i);
            history(1, i) = RmsHistory_[i];
            history(2, i) = i < static_cast<int>(MaxHistory_.size()) ? MaxHistory_[i] : 0.0f;
        }
        SerializeMatrix(doc, "history_rms_max", history, "t");
    } else {
        RmsHistory_.clear();
        MaxHistory_.clear();
        LwFloatMatrix history;
        if (SerializeMatrix(doc, "history_rms_max", history, "t") && history.ColSize == 3) {
            for (int r = 0; r < history.RowSize; ++r) {
                RmsHistory_.push_back(history(history.ColBegin + 1, history.RowBegin + r));
                MaxHistory_.push_back(history(history.ColBegin + 2, history.RowBegin + r));
            }
        }
    }
    doc.CloseRack("calc_mem_data");
    return true;
}
