#pragma once
// The engine data of the hologram reconstruction and the steps of one
// iteration that connect real space and k-space: the forward transform of
// the densities (or gradients) into holograms, the linear fit of every
// calculated hologram to its measured one with the residual, the RMS error
// and the density maximum, the back-projection of the residuals into
// gradients, and the saving of the document.
//
// The engine works on the reconstruction document it is bound to (in a
// program, the simulation document's LwDocCalcMem). Its own state: the save
// request, the base name of the saved documents and the name of the last one
// saved, the density maximum (density x radius) and the largest density of
// the current iteration, the iteration's error as recorded last
// (IterationError), whether the iteration's cut forward transform left
// points out and, while it is not completed, the holograms it gave before
// the fit, the fit's mode and the smallest error before this iteration's
// (see FitAndMeasure).
//
// Tables. Item i of the k-space data uses energy i of the scattering-pattern
// set and, for element e, the forward table F(i, e) and back-projection table
// B(i, e) built by LwScatteringPattern::InitTransposed (Z_N columns, R_N
// rows). A grid point of radius R uses table row ir = trunc((R - R_Min) /
// R_Step + 0.5) when 0 <= ir < R_N and is skipped otherwise; a direction
// pair of cosine c uses column trunc((c + 1) ZH + 0.5), ZH = Z_N / 2 (Z_N is
// odd, so the cosine 1 falls on the last column). Cosines of direction
// vectors that are not quite unit are clamped onto the row. The grid point
// at the origin has no direction and is skipped by both transforms.
//
// Threads. The transforms run in OpenMP regions: the forward transform
// splits the directions among the threads, each thread summing over all grid
// points for its own directions, and the back-projection splits the grid
// points. Every output value is therefore summed in the same order (grid
// points, respectively directions, ascending) whatever the thread count, and
// results are identical for any number of threads.
//
// The limits the transforms rely on (table counts and sizes, an odd Z_N, a
// positive R_Step, consistent data) are checked by CheckTransformLimits
// before the reconstruction starts.

#include "core/LwMatrix.h"
#include "core/LwTypes.h"

#include <QString>

#include <atomic>
#include <vector>

class LwDocCalcMem;
class LwRealSpaceData;

class LwCalcMemWork
{
public:
    explicit LwCalcMemWork(LwDocCalcMem& doc) : doc_(doc) {}
    LwCalcMemWork(const LwCalcMemWork&) = delete;
    LwCalcMemWork& operator=(const LwCalcMemWork&) = delete;

    LwDocCalcMem& Document() const { return doc_; }

    // Throws an LwError naming the first limit the data break: no hologram
    // item or no direction; fewer pattern energies than items or fewer
    // patterns than elements; tables of another size than Z_N x R_N or
    // missing; an even Z_N; an R_Step or R_Min that is not a finite positive
    // step / finite radius; grid counts XCount, YCount, ZCount that differ
    // from the per-axis counts of the bounds (LwRealSpaceGrid::AxisCounts),
    // or bounds whose points are not the data's point count; a hologram item
    // without an energy (E = 0, what an item without "E" reads as), or whose
    // energy E differs, by more than a relative 1e-5 (rounding of a stored
    // value), from the pattern set's energy Ek_eV at the same position.
    // Needs the tables built (InitTransposed) and consistent data sets.
    void CheckTransformLimits() const;

    // Which points the forward transform of the densities takes, by the
    // cut-off t = CutoffRatio x DensityPeak_ (a share of the largest density,
    // like with like; both of the current densities):
    //   Apply: the points whose density is not below t. A point that has
    //     grown to t since the last transform enters at once.
    //   Rest: the points below t, those Apply leaves out; Apply and then
    //     Rest into the same holograms make the full transform.
    //   None: every point (the full transform in one pass).
    //
    // What the cut-off trades. A point below t saves its share of the
    // transform, and once the densities have gathered on the atoms most of
    // the grid lies below it; but the fit does not see those points, while
    // the back-projection still updates them. At 1e-4 the left-out weight is
    // small against the holograms and the results are nearly those of the
    // full transform. At 1e-2 the MEM result is decided by the saves: the
    // retry rule judges every iteration by its error against that of the
    // last improvement, and an iteration's error is the full transform's
    // whenever the iteration saves (FitAndMeasure): at the save schedule
    // (FullForwardDue), and also when a cut error is a new lowest (SaveDue),
    // which the save turns into the full one before the rule sees it. A cut
    // error that is no new lowest stays above the error of the last
    // improvement and is rejected; a full error is accepted when it is below
    // it, and rejected otherwise, a scheduled one included. So MEM advances
    // only at iterations that save, and its result depends on the auto-save
    // period (AutoSave). SDM has no retry rule and keeps its sites and error
    // at 1e-2. The saved documents carry the full transform (FitAndMeasure).
    // The measured figures, case by case, are in
    // docs/reconstruction-cutoff.md.
    enum class Cutoff { Apply, Rest, None };

    // What the forward transform takes: the densities into the calculated
    // holograms, or the gradients into the forward gradients.
    enum class RToK { Densities, Gradients };

    // The forward transform. Densities: adds the forward image of every
    // element's densities, at the points `cutoff` selects, to each calculated
    // hologram. Gradients: adds the forward image of the gradients to each
    // forward gradient, every point with a table row contributing (`cutoff`
    // is not used). A point whose radius falls outside the table rows has
    // its source value set to 0. Returns whether a point with a table row
    // was left out (never for the gradients).
    bool ConvertRToK(RToK mode, Cutoff cutoff = Cutoff::Apply);

    // The forward schedule of one iteration, the same for the job and the
    // benchmarks.
    //
    // Whether the document of iteration LoopCount is saved whatever its
    // error: iteration 1, a multiple of AutoSave (>= 1), a save request.
    // These iterations make the full forward transform at once.
    bool FullForwardDue() const;
    // AutoSave's rule: the history holds at least two entries and the
    // iteration is 0, is FullForwardDue or reached the smallest RMS error so
    // far (MinRMS >= the last entry of the history).
    bool SaveDue() const;
    // The forward transform of iteration LoopCount into the calculated
    // holograms (set to 0 by the caller): none in iteration 0, the full one
    // when FullForwardDue, else the cut one (Apply).
    void ForwardTransform();
    // FitHolograms and CalcRmsError. When the document is then due for saving
    // (SaveDue) and the forward transform left points out, the left-out
    // points are added (Rest) to the holograms as the transform gave them,
    // the fit is repeated and its error replaces the cut one (in the history
    // and in MinRMS), so that a saved document's holograms and error are
    // those of all its densities, and the choice of the best one rests on
    // full errors; whether it is saved is then judged on that error. Returns
    // the iteration's error.
    double FitAndMeasure(bool unitSlope);
    // The error of the iteration as recorded last: that of FitAndMeasure,
    // or of the full transform when a save completed it afterwards.
    double IterationError() const { return error_; }
    // Adds the back-projection of every residual to the gradients, at the
    // points whose density is not 0 and whose radius has a table row.
    void ConvertKToR();
    // Fits every calculated hologram to its measured one (FitLinear), leaves
    // it centred and forms the residual Exp - b - Cal a', with a' = 1 when
    // `unitSlope`, else a x fratio. Throws "Fitting Error" (see FitLinear).
    void FitHolograms(bool unitSlope);
    // sqrt(sum of all squared residuals) / (directions x items); appended to
    // the RMS history, lowers MinRMS. Partial sums of fixed blocks, added in
    // block order, so the value does not depend on the thread count.
    double CalcRmsError();
    // DensityMax_ = the largest density x radius (m) and DensityPeak_ = the
    // largest density, over all elements and points, each at least 0.
    void CalcMaxDensity();
    // Appends DensityMax_ in Angstrom (x 1e10) to the maximum history.
    void PushMaxHistory();
    // Every density value of every element becomes 1e-25.
    void InitDensity();
    // Saves the document when SaveDue, then clears the save request. A
    // forward transform of this iteration that left points out is completed
    // first, as in FitAndMeasure (a save request that came after it), and
    // IterationError becomes that of the full transform.
    void AutoSave();
    // Writes the document to CalcMemLoopFileName(BaseName_, LoopCount) in
    // UTF-8, through a temporary file that replaces the target only when it
    // is complete, and records the name in LastSavedName_. Throws the file's
    // error ("FILE CANNOT WRITE:<name>").
    void SaveDocument();
    // The real-space filter of the densities after a correction: radius
    // weighting, rotational and translational averaging, radius weighting
    // undone (LwCalcMemCorrection.h).
    void FilterRSpace(std::vector<LwFloatMatrix>& density, const LwRealSpaceData& real);

    // Forces the next auto-save; cleared after every save. May be set from
    // another thread while the job runs.
    std::atomic<bool> SaveRequest_{false};
    QString BaseName_;  // first part of a saved document's file name
    QString LastSavedName_;  // file name of the last document saved (empty before the first)
    float DensityMax_ = 0.0f;  // largest density x radius (m) of the current iteration
    float DensityPeak_ = 0.0f;  // largest density of the current iteration: the cut-off's scale

private:
    // ConvertRToK's two modes.
    bool ConvertDensitiesRToK(Cutoff cutoff);
    void ConvertGradientsRToK();
    // Adds the left-out points to the raw holograms, fits them again and
    // replaces the iteration's error; returns it.
    double CompleteForward();

    LwDocCalcMem& doc_;
    // The iteration's cut transform, while its left-out points are missing:
    // the holograms before the fit, the fit's mode and MinRMS before the
    // error was measured. leftOut_ is false once completed (or when nothing
    // was left out).
    bool leftOut_ = false;
    std::vector<LwFloatMatrix> rawCal_;
    bool unitSlope_ = false;
    float minRmsBefore_ = 0.0f;
    double error_ = 0.0;  // see IterationError
};

// Centres X (X - mean, in double, stored as float) and fits Y = a X + b by
// least squares over the n = X's vector size entries (sums in double of float
// products). A constant X gives a = 1e-25, b = mean of Y; a slope <= 0 is
// replaced by 1e-25 after b was formed with it. A NaN in a or b throws
// LwError "Fitting Error". X and Y must have the same vector size.
void FitLinear(LwFloatMatrix& x, const LwFloatMatrix& y, float& a, float& b);
