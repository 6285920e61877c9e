#include "pattern/reconstruction/LwMulCalcMain.h"

#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "pattern/reconstruction/LwCalcMemCorrection.h"
#include "pattern/reconstruction/LwCalcMemWork.h"
#include "pattern/reconstruction/LwDocCalcMem.h"

#include <QDebug>

void LwMulCalcMain::SetStatus(const std::string& text)
{
    qDebug() << text.c_str();
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = text;
}

std::string LwMulCalcMain::Status() const
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

void LwMulCalcMain::ResetWorkingValues()
{
    doc_.fratio_ = doc_.Startfratio_;
    doc_.Lambda_ = doc_.StartLambda_;
    doc_.RealSpace_.TotalPower_ = doc_.StartTotalPower_;
    doc_.CutoffRatio_ = doc_.StartCutoffRatio_;
}

void LwMulCalcMain::Run()
{
    // A stop request belongs to the run it was meant for: one left over from
    // an earlier run would end this one after its set-up, with every density
    // reset and nothing computed.
    ClearStop();
    SetProgress(0);
    try {
        Initialize();
        MainLoop();
    } catch (const LwError& e) {
        // MainLoop has already put its own errors into the status text.
        if (Status() != e.Message())
            SetStatus(e.Message());
    } catch (...) {}
}

void LwMulCalcMain::Initialize()
{
    LwRealSpaceData& r = doc_.RealSpace_;
    NPointR_ = r.NPoint_;
    NElement_ = r.NElement_;
    NList_ = doc_.KSpace_.NList_;
    ResetWorkingValues();
    r.CheckConsistency();
    doc_.KSpace_.CheckConsistency();
    doc_.ScatteringPattern_.InitTransposed();
    work_.CheckTransformLimits();
    SetStatus("initialize");
    NormalizeDensity(r.Density_, r);
}

void LwMulCalcMain::SetUp()
{
    LwDocCalcMem& d = doc_;
    d.MinRMS_ = 1e10f;
    d.LoopCount_ = 0;
    d.RmsHistory_.clear();
    d.MaxHistory_.clear();
    d.StartLambda_ = 1.0f;
    d.Lambda_ = 1.0f;
    d.Threshold_ = 0.0f;
    d.ThresholdHistory_.clear();
    work_.InitDensity();
    SetProgress(0);
}

double LwMulCalcMain::ForwardFitAndSave(LwLong retry)
{
    LwDocCalcMem& d = doc_;
    SetStatus("parameter update");
    ResetWorkingValues();
    if (d.CorrectionType_ == 0)
        NormalizeDensity(d.RealSpace_.Density_, d.RealSpace_);
    SetStatus("convert r-space to k-space: retry=" + LongToString(retry) +
              ":Lambda=" + FloatToString(d.Lambda_));
    for (LwFloatMatrix& c : d.KSpace_.Cal_)
        c.SetZero();
    work_.CalcMaxDensity();
    work_.PushMaxHistory();
    work_.ForwardTransform();

    SetStatus("calculateing err");
    work_.FitAndMeasure(d.CorrectionType_ == 1);

    SetStatus("Saving");
    // A save request that came after the fit completes the transform there:
    // the iteration goes on with the error it recorded.
    work_.AutoSave();
    return work_.IterationError();
}

void LwMulCalcMain::BackProject()
{
    LwDocCalcMem& d = doc_;
    LwRealSpaceData& r = d.RealSpace_;
    SetStatus("convert k-space to r-space");
    for (LwFloatMatrix& g : r.Gradient_)
        g.SetZero();
    work_.ConvertKToR();
    if (d.IsGradientPostFilter_) {
        MultiplyByRadius(r.Gradient_, r);
        FilterGradientOnGrid(r.Gradient_, r.Grid_);
        DivideByRadius(r.Gradient_, r);
    }
}

void LwMulCalcMain::MemStep(double error, double& best, LwLong& retry, std::vector<LwFloatMatrix>& backup)
{
    LwDocCalcMem& d = doc_;
    LwRealSpaceData& r = d.RealSpace_;
    if (!(best > error)) {
        // No improvement (a NaN error included): back to the densities of
        // the last improvement with a shorter step. Before any improvement
        // there is no backup and the current densities stay. The reference
        // stays the error of the last improvement: it never rises to an
        // error that was rejected.
        ++retry;
        if (!backup.empty())
            r.Density_ = backup;
        d.StartLambda_ = static_cast<float>(static_cast<double>(d.Lambda_) * 0.9);
        ResetWorkingValues();
    } else {
        retry = 0;
        best = error;
        SetStatus("K SPACE ERR FILTERING");
        if (d.IsSmoothingErr_)
            SmoothGradient(r.Gradient_, r, static_cast<LwLong>(static_cast<float>(d.SmoothingErrN_)), 1.0f);
        if (d.IsReduceGradient_)
            ReduceGradient(r.Gradient_, d.ReduceGradientRatio_ != 0.0f ? 1.0f : 0.0f);
        backup = r.Density_;
    }
    SetStatus("MEM correction:Retry=" + LongToString(retry));
    CorrectByMEM(d);
}

bool LwMulCalcMain::SdmStep()
{
    LwDocCalcMem& d = doc_;
    LwRealSpaceData& r = d.RealSpace_;
    ApplyAdvancedL1(d, r.Gradient_, r.Density_, static_cast<float>(d.ThresholdPercentage_ * 0.01),
                    d.LoopCount_, d.ThresholdLoops_);
    SetStatus("SDM: RE to KE2");
    for (LwFloatMatrix& f : d.KSpace_.ForwardGradient_)
        f.SetZero();
    work_.ConvertRToK(LwCalcMemWork::RToK::Gradients);
    if (StopRequested())
        return false;
    qDebug() << "SDM: correction";
    SetStatus("SDM: correction");
    CorrectBySDM(d);
    return true;
}

bool LwMulCalcMain::LoopEnds() const
{
    return StopRequested() || (LoopLimit_ > 0 && doc_.LoopCount_ >= LoopLimit_);
}

void LwMulCalcMain::MainLoop()
{
    LwDocCalcMem& d = doc_;
    double best = 1e100;
    LwLong retry = 0;
    std::vector<LwFloatMatrix> backup;
    // Stopped before the set-up (during the initialisation): the densities of
    // the last run are kept rather than reset for a run that never begins.
    if (StopRequested()) {
        SetStatus("Calc Terminated");
        return;
    }
    try {
        SetUp();
        for (;;) {
            qDebug() << "LOOP COUNT" << d.LoopCount_;
            if (LoopEnds())
                break;
            StartTime_.SetNow();
            const double error = ForwardFitAndSave(retry);
            BackProject();
            if (d.CorrectionType_ == 0) {
                MemStep(error, best, retry, backup);
            } else if (d.CorrectionType_ == 1) {
                if (!SdmStep())
                    break;
            } else {
                throw LwError("UNDEFINED TYPE");
            }

            SetStatus("R Space Filtering correction");
            work_.FilterRSpace(d.RealSpace_.Density_, d.RealSpace_);
            EndTime_.SetNow();
            IterationSeconds_ = static_cast<float>(EndTime_.DiffSeconds(StartTime_));
            ++d.LoopCount_;
            SetProgress(d.LoopCount_);
        }
    } catch (const LwError& e) {
        SetStatus(e.Message());
        throw;
    }
    SetStatus("Calc Terminated");
}
