#include "pattern/reconstruction/LwCalcMemCorrection.h"
#include "pattern/reconstruction/LwCalcMemWork.h"
#include "pattern/reconstruction/LwDocCalcMem.h"
#include "pattern/reconstruction/LwMulCalcMain.h"
#include "ReconstructionJobSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {
namespace LwMulCalcMainTestFile {

using recon_test::SmallProblem;

// Grid point of the offset (dx, dy, dz) from the centre of the 7^3 grid.
int At(int dx, int dy, int dz)
{
    return ((dz + 3) * 7 + dy + 3) * 7 + dx + 3;
}

// The densities of the saved document `name`, which must be that of `loop`.
LwFloatMatrix SavedDensity(const QString& name, LwLong loop)
{
    LwQBarnFile in(name, "r");
    LwDocCalcMem saved;
    EXPECT_TRUE(saved.LoadSave(in));
    EXPECT_EQ(saved.LoopCount_, loop);
    return saved.RealSpace_.Density_.at(0);
}

// Six atoms at grid points of a 9^3 grid, no two related by a symmetry of
// the grid: offsets (-3, 0, -2), (2, 0, -2), (2, -3, 0), (2, 0, 0), (0, 0, 2),
// (-1, 0, 3).
const std::vector<int> kSixSites{199, 204, 339, 366, 526, 606};

// Atoms at grid points of a 7^3 grid (by default a single one at (5, 3, 4),
// offset (2, 0, 1)), projected into the measured holograms with the random
// (asymmetric) pattern tables; the holograms are computed here from the
// geometry in double, a sum over the atoms.
struct SingleAtom
{
    LwDocCalcMem doc;
    LwCalcMemWork work{doc};
    LwMulCalcMain job{doc, work};
    QTemporaryDir dir;
    int atom = (4 * 7 + 3) * 7 + 5;
    std::vector<int> sites{atom};

    explicit SingleAtom(LwLong correctionType, int directions = 200)
        : SingleAtom(correctionType, {}, directions)
    {}

    SingleAtom(LwLong correctionType, std::vector<int> atoms, int directions, int cosineSamples = 9,
               int n = 7)
    {
        if (!atoms.empty())
            sites = std::move(atoms);
        SmallProblem pr;
        pr.directions = directions;
        pr.zn = cosineSamples;
        pr.n = n;
        pr.rn = n + 5;
        recon_test::BuildProblem(doc, pr);
        doc.CorrectionType_ = correctionType;
        for (int q = 0; q < pr.directions; ++q) {
            double sum = 0.0;
            for (int p : sites) {
                int ir, idx;
                bool edge;
                recon_test::TableCell(doc, p, q, ir, idx, edge);
                sum += doc.ScatteringPattern_.Pattern_[0][0](ir, idx);
            }
            doc.KSpace_.Exp_[0][q] = static_cast<float>(sum);
        }
        work.BaseName_ = dir.filePath("run");
    }

    int threads = 0;  // OpenMP threads of the job; 0: the default

    // Runs the job on this thread; its loop limit ends it after exactly
    // `loops` iterations (0 to loops - 1).
    void RunFor(LwLong loops)
    {
        job.LoopLimit_ = loops;
        const int saved = omp_get_max_threads();
        if (threads > 0)
            omp_set_num_threads(threads);
        job.Run();
        omp_set_num_threads(saved);
    }

    // The n points of the largest density of element 0, in point order.
    std::vector<int> Peaks(std::size_t n) const
    {
        const LwFloatMatrix& v = doc.RealSpace_.Density_[0];
        std::vector<int> order(static_cast<std::size_t>(v.ElementCount()));
        for (std::size_t p = 0; p < order.size(); ++p)
            order[p] = static_cast<int>(p);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(),
                          [&](int a, int b) { return v.Buffer()[a] > v.Buffer()[b]; });
        order.resize(n);
        std::sort(order.begin(), order.end());
        return order;
    }

    int ArgMax() const
    {
        const LwFloatMatrix& v = doc.RealSpace_.Density_[0];
        int best = 0;
        for (int p = 1; p < v.ElementCount(); ++p)
            if (v[p] > v[best])
                best = p;
        return best;
    }
};

// MEM end to end: the density peaks at the atom, the RMS error falls, lp
// files appear exactly on the auto-save schedule, and every iteration that
// brought no improvement shortened the step to 0.9 of the last one.
TEST(LwMulCalcMain, MemFindsASingleAtom)
{
    SingleAtom s(0);
    s.doc.AutoSave_ = 5;
    // Every transform full: the history holds every error the retry rule
    // compared.
    s.doc.StartCutoffRatio_ = 0.0f;
    s.RunFor(30);
    LwDocCalcMem& d = s.doc;
    EXPECT_EQ(s.job.Status(), "Calc Terminated");
    const LwLong loops = d.LoopCount_;
    ASSERT_EQ(loops, 30);
    EXPECT_EQ(s.ArgMax(), s.atom);
    for (const LwFloatMatrix& v : d.RealSpace_.Density_)
        for (int p = 0; p < v.ElementCount(); ++p)
            ASSERT_TRUE(std::isfinite(v[p])) << p;
    ASSERT_EQ(d.RmsHistory_.size(), static_cast<std::size_t>(loops));
    ASSERT_EQ(d.MaxHistory_.size(), static_cast<std::size_t>(loops));
    EXPECT_LT(d.RmsHistory_.back(), 0.5f * d.RmsHistory_.front());

    // The schedule from the history: n >= 2 entries, then loop 1, multiples
    // of 5 and new minima. Lambda as saved: 0.9 ^ (iterations without
    // improvement before it).
    float minimum = 1e10f;
    double best = 1e100;
    int retries = 0;
    for (LwLong loop = 0; loop < loops; ++loop) {
        const float rms = d.RmsHistory_[loop];
        if (minimum > rms)
            minimum = rms;
        const bool due = loop >= 1 && (loop == 1 || loop % 5 == 0 || minimum >= rms);
        const QString name = CalcMemLoopFileName(s.work.BaseName_, loop);
        ASSERT_EQ(QFileInfo::exists(name), due) << "loop " << loop;
        if (due) {
            LwQBarnFile in(name, "r");
            LwDocCalcMem saved;
            ASSERT_TRUE(saved.LoadSave(in));
            EXPECT_EQ(saved.LoopCount_, loop);
            EXPECT_EQ(saved.RmsHistory_.size(), static_cast<std::size_t>(loop + 1));
            float lambda = 1.0f;
            for (int k = 0; k < retries; ++k)
                lambda = static_cast<float>(static_cast<double>(lambda) * 0.9);
            EXPECT_NEAR(saved.Lambda_, lambda, 1e-5) << "loop " << loop;
        }
        if (!(best > rms))
            ++retries;
        else
            best = rms;
    }
    EXPECT_GT(retries, 0) << "the run should have met a rise of the error";
}

// SDM end to end, with the soft threshold of type 2 (shift and clip) and of
// type 1 (shrink towards 0, no growth where the density has vanished): the
// maximum sits at the atom, the error falls, every density is 0 or at least
// 1e-25 (to rounding), and the threshold, a share of the largest gradient
// value, is positive.
TEST(LwMulCalcMain, SdmFindsASingleAtom)
{
    for (LwLong type : {2, 1}) {
        SCOPED_TRACE(type);
        SingleAtom s(1);
        s.doc.IsAutoThreshold_ = true;
        s.doc.SoftThresholdType_ = type;
        s.doc.ThresholdPercentage_ = 50.0f;
        s.doc.AutoSave_ = 0;
        s.RunFor(10);
        EXPECT_EQ(s.job.Status(), "Calc Terminated");
        ASSERT_EQ(s.doc.LoopCount_, 10);
        EXPECT_EQ(s.ArgMax(), s.atom);
        EXPECT_LT(s.doc.RmsHistory_.back(), s.doc.RmsHistory_.front());
        // The floor 1e-25 of the SDM step, less the rounding of the radius
        // weighting and its undoing in float.
        const float floor = 1e-25f * (1.0f - 4.0f * std::numeric_limits<float>::epsilon());
        const LwFloatMatrix& v = s.doc.RealSpace_.Density_[0];
        for (int p = 0; p < v.ElementCount(); ++p)
            ASSERT_TRUE(v.Buffer()[p] == 0.0f || v.Buffer()[p] >= floor) << p << ": " << v.Buffer()[p];
        for (float thr : s.doc.ThresholdHistory_)
            ASSERT_GT(thr, 0.0f);
        // One threshold per iteration.
        EXPECT_EQ(s.doc.ThresholdHistory_.size(), static_cast<std::size_t>(s.doc.LoopCount_));
    }
}

// The nearest-neighbour shell of an fcc emitter (the grid step a quarter of
// the lattice constant): twelve sites (+-2, +-2, 0) and permutations, all of
// one radius, told apart by direction alone. The twelve largest densities
// are the twelve sites whether the forward transform skips the points below
// 1e-2 of the largest density (by the end most of them) or no point at all.
TEST(LwMulCalcMain, FccShellPeaksOnTheSitesWithAndWithoutTheCutoff)
{
    std::vector<int> sites;
    for (int iz = -3; iz <= 3; ++iz)
        for (int iy = -3; iy <= 3; ++iy)
            for (int ix = -3; ix <= 3; ++ix)
                if (ix * ix + iy * iy + iz * iz == 8 && ix % 2 == 0 && iy % 2 == 0 && iz % 2 == 0)
                    sites.push_back(((iz + 3) * 7 + iy + 3) * 7 + ix + 3);
    ASSERT_EQ(sites.size(), 12u);
    for (float cutoff : {1e-2f, 0.0f}) {
        SCOPED_TRACE(cutoff);
        SingleAtom s(0, sites, 400, 31);
        s.doc.StartCutoffRatio_ = cutoff;
        s.doc.AutoSave_ = 0;
        s.RunFor(40);
        EXPECT_EQ(s.job.Status(), "Calc Terminated");
        EXPECT_EQ(s.Peaks(12), sites);
        // With the cut-off most points end below it: it really skips.
        const LwFloatMatrix& v = s.doc.RealSpace_.Density_[0];
        const float peak = *std::max_element(v.Buffer(), v.Buffer() + v.ElementCount());
        const auto below = std::count_if(v.Buffer(), v.Buffer() + v.ElementCount(),
                                         [&](float x) { return x < cutoff * peak; });
        if (cutoff > 0.0f) {
            EXPECT_GT(below, v.ElementCount() / 2);
        }
    }
}

// The six atoms seen through random tables in 400 directions, MEM, the
// document saved at iteration 100 (the last one the loop limit lets run). At
// the default CutoffRatio 1e-4 the share of the density on the atoms is
// within 1 % of that of the run without a cut-off, the independent
// reference. At 1e-2, where most points end below the cut-off, the six
// largest densities still lie on the atoms, while some weight gathers unseen
// below the cut-off: that share is what the ratio trades (see
// LwCalcMemWork::Cutoff). The saved densities at 1e-2 are the same at 1, 3
// and 8 threads.
TEST(LwMulCalcMain, CutoffAndTheWeightOnTheSites)
{
    constexpr LwLong loops = 100;
    const auto run = [&](float cutoff, int threads) {
        SingleAtom s(0, kSixSites, 400, 31, 9);
        s.doc.StartCutoffRatio_ = cutoff;
        s.doc.AutoSave_ = loops;
        s.threads = threads;
        // Iterations 0 to 100: the last one saves on the schedule.
        s.RunFor(loops + 1);
        EXPECT_EQ(s.job.Status(), "Calc Terminated");
        EXPECT_EQ(s.work.LastSavedName_, CalcMemLoopFileName(s.work.BaseName_, loops));
        return SavedDensity(s.work.LastSavedName_, loops);
    };
    const std::vector<int>& sites = kSixSites;
    // Share of the density at the atoms (grid step 1 A: no other point lies
    // within 0.5 A of one).
    const auto onSites = [&](const LwFloatMatrix& v) {
        double all = 0.0, at = 0.0;
        for (int p = 0; p < v.ElementCount(); ++p)
            all += v.Buffer()[p];
        for (int p : sites)
            at += v.Buffer()[p];
        return at / all;
    };
    const LwFloatMatrix uncut = run(0.0f, 1);
    const double reference = onSites(uncut);
    EXPECT_GT(reference, 0.9);
    EXPECT_NEAR(onSites(run(1e-4f, 1)), reference, 0.01 * reference);
    const LwFloatMatrix cut = run(1e-2f, 1);
    std::vector<int> order(static_cast<std::size_t>(cut.ElementCount()));
    for (std::size_t p = 0; p < order.size(); ++p)
        order[p] = static_cast<int>(p);
    std::partial_sort(order.begin(), order.begin() + 6, order.end(),
                      [&](int x, int y) { return cut.Buffer()[x] > cut.Buffer()[y]; });
    order.resize(6);
    std::sort(order.begin(), order.end());
    std::vector<int> expected = sites;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
    // The cut-off really skips: most points lie below it.
    const float peak = *std::max_element(cut.Buffer(), cut.Buffer() + cut.ElementCount());
    EXPECT_GT(std::count_if(cut.Buffer(), cut.Buffer() + cut.ElementCount(),
                            [&](float x) { return x < 1e-2f * peak; }),
              cut.ElementCount() * 9 / 10);
    recon_test::ExpectSameMatrix(run(1e-2f, 3), cut);
    recon_test::ExpectSameMatrix(run(1e-2f, 8), cut);
}

// The gradient path of the first iteration with the post-filter, the
// smoothing and the reduction on. From the uniform start the MEM step makes
// the densities exp(G' / max |G'| - 1) V0, so the log-ratios of the densities
// saved at loop 1 give G' back; they agree with G' formed here from the
// residual Exp - mean(Exp), back-projected and filtered step by step in the
// documented order (radius-weighted grid filter, two smoothing passes of
// weight 1, reduction by the largest value since the ratio is not 0).
TEST(LwMulCalcMain, GradientFiltersOfTheFirstIteration)
{
    SingleAtom s(0);
    LwDocCalcMem& d = s.doc;
    d.IsGradientPostFilter_ = true;
    d.IsSmoothingErr_ = true;
    d.SmoothingErrN_ = 2;
    d.IsReduceGradient_ = true;
    d.ReduceGradientRatio_ = 0.3f;
    d.AutoSave_ = 0;

    LwDocCalcMem e = d;
    LwCalcMemWork ew(e);
    LwRealSpaceData& er = e.RealSpace_;
    ew.InitDensity();
    for (LwFloatMatrix& c : e.KSpace_.Cal_)
        c.SetZero();
    ew.FitHolograms(false);
    for (LwFloatMatrix& g : er.Gradient_)
        g.SetZero();
    ew.ConvertKToR();
    MultiplyByRadius(er.Gradient_, er);
    FilterGradientOnGrid(er.Gradient_, er.Grid_);
    DivideByRadius(er.Gradient_, er);
    SmoothGradient(er.Gradient_, er, 2, 1.0f);
    ReduceGradient(er.Gradient_, 1.0f);
    const LwFloatMatrix& g = er.Gradient_[0];
    double gmax = 0.0;
    for (int p = 0; p < g.ElementCount(); ++p)
        gmax = std::max(gmax, std::fabs(static_cast<double>(g.Buffer()[p])));
    ASSERT_GT(gmax, 0.0);

    s.RunFor(2);
    const LwFloatMatrix saved = SavedDensity(CalcMemLoopFileName(s.work.BaseName_, 1), 1);
    const int ref = At(1, 1, 1);
    int checked = 0;
    for (int p = 0; p < saved.ElementCount(); ++p) {
        if (saved.Buffer()[p] == 0.0f) {
            ASSERT_EQ(er.R_[p], 0.0f) << p;  // only the origin is emptied
            continue;
        }
        const double logRatio = std::log(static_cast<double>(saved.Buffer()[p]) / saved.Buffer()[ref]);
        ASSERT_NEAR(logRatio, (g.Buffer()[p] - static_cast<double>(g.Buffer()[ref])) / gmax, 1e-4) << p;
        ++checked;
    }
    EXPECT_EQ(checked, 342);
}

// A four-fold axis along z in the rotation list: the densities after every
// iteration are the same at the four images of a point, and the four atoms
// placed on one orbit are the four largest densities.
TEST(LwMulCalcMain, RotationsInTheLoopKeepTheSymmetry)
{
    const std::vector<int> sites = {At(2, 0, 1), At(0, 2, 1), At(-2, 0, 1), At(0, -2, 1)};
    SingleAtom s(0, sites, 300);
    s.doc.AutoSave_ = 0;
    LwLDoubleMatrix q(3, 3);  // (x, y, z) -> (-y, x, z), element (column, row)
    q.SetZero();
    q(1, 0) = -1;
    q(0, 1) = 1;
    q(2, 2) = 1;
    LwLDoubleMatrix power(3, 3);
    power.SetUnit();
    s.doc.RealSpace_.Rotations_.clear();
    for (int k = 0; k < 4; ++k) {
        s.doc.RealSpace_.Rotations_.push_back(power);
        LwLDoubleMatrix next(3, 3);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                LDouble sum = 0;
                for (int m = 0; m < 3; ++m)
                    sum += q(m, r) * power(c, m);
                next(c, r) = sum;
            }
        power = next;
    }
    s.RunFor(15);
    EXPECT_EQ(s.job.Status(), "Calc Terminated");
    std::vector<int> expected = sites;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(s.Peaks(4), expected);
    const LwFloatMatrix& v = s.doc.RealSpace_.Density_[0];
    for (int z = -3; z <= 3; ++z)
        for (int y = -3; y <= 3; ++y)
            for (int x = -3; x <= 3; ++x) {
                const float a = v.Buffer()[At(x, y, z)];
                const float b = v.Buffer()[At(-y, x, z)];
                ASSERT_NEAR(a, b, 1e-5f * std::max(std::fabs(a), std::fabs(b))) << x << " " << y << " " << z;
            }
}

// Two atoms one translation (3, 0, 0) apart, with the translation and its
// inverse as records of weight 1: the averaging over the translated images
// runs in every iteration and the two atoms are the two largest densities.
TEST(LwMulCalcMain, TranslationsInTheLoopFindThePeriodicPair)
{
    const std::vector<int> sites = {At(-2, 0, 1), At(1, 0, 1)};
    SingleAtom s(0, sites, 300);
    s.doc.AutoSave_ = 0;
    LwGridTranslation t;
    t.Dx_ = 3;
    t.Weight_ = 1.0f;
    s.doc.RealSpace_.Translations_.push_back(t);
    t.Dx_ = -3;
    s.doc.RealSpace_.Translations_.push_back(t);
    s.RunFor(15);
    EXPECT_EQ(s.job.Status(), "Calc Terminated");
    EXPECT_EQ(s.Peaks(2), sites);
    // The translated densities became column vectors of the grid's length.
    EXPECT_EQ(s.doc.RealSpace_.Density_[0].ColSize, 1);
    EXPECT_EQ(s.doc.RealSpace_.Density_[0].VectorSize(), 343);
}

// Every iteration, a retry included, starts from the start values: each
// saved document carries the start fratio, CutoffRatio and TotalPower, and
// its densities, normalised at the start of the iteration, sum to that
// TotalPower.
TEST(LwMulCalcMain, RetriesRestoreTheWorkingValues)
{
    SingleAtom s(0);
    LwDocCalcMem& d = s.doc;
    d.Startfratio_ = 0.6f;
    d.StartCutoffRatio_ = 1e-3f;
    d.StartTotalPower_ = 2.5f;
    d.AutoSave_ = 1;
    s.RunFor(25);
    int retries = 0;
    double best = 1e100;
    for (LwLong loop = 1; loop < d.LoopCount_; ++loop) {
        SCOPED_TRACE(loop);
        LwQBarnFile in(CalcMemLoopFileName(s.work.BaseName_, loop), "r");
        LwDocCalcMem saved;
        ASSERT_TRUE(saved.LoadSave(in));
        EXPECT_EQ(saved.fratio_, 0.6f);
        EXPECT_EQ(saved.CutoffRatio_, 1e-3f);
        EXPECT_EQ(saved.RealSpace_.TotalPower_, 2.5f);
        double sum = 0.0;
        const LwFloatMatrix& v = saved.RealSpace_.Density_[0];
        for (int p = 0; p < v.ElementCount(); ++p)
            sum += v.Buffer()[p];
        EXPECT_NEAR(sum, 2.5, 1e-5);
    }
    for (float rms : d.RmsHistory_) {
        if (!(best > rms))
            ++retries;
        else
            best = rms;
    }
    EXPECT_GT(retries, 0) << "the run should have met a rise of the error";
}

// Per-point vectors as a document may hold them, beginning at index 7 (the
// k-space vectors at -2): both corrections run and find the atom.
TEST(LwMulCalcMain, VectorsBeginningAnywhere)
{
    for (LwLong type : {0, 1}) {
        SCOPED_TRACE(type);
        SingleAtom s(type);
        s.doc.IsAutoThreshold_ = true;
        s.doc.ThresholdPercentage_ = 50.0f;
        s.doc.AutoSave_ = 0;
        const auto shift = [](LwFloatMatrix& m, int begin) {
            (m.ColSize == 1 ? m.RowBegin : m.ColBegin) = begin;
            ASSERT_EQ(m.VectorBegin(), begin);
        };
        LwRealSpaceData& r = s.doc.RealSpace_;
        for (LwFloatMatrix* m : {&r.Ux_, &r.Uy_, &r.Uz_, &r.R_, &r.Density_[0], &r.Gradient_[0]})
            shift(*m, 7);
        LwKSpaceData& k = s.doc.KSpace_;
        for (LwFloatMatrix* m :
             {&k.Ux_, &k.Uy_, &k.Uz_, &k.Exp_[0], &k.Cal_[0], &k.Err_[0], &k.ForwardGradient_[0]})
            shift(*m, -2);
        s.RunFor(10);
        EXPECT_EQ(s.job.Status(), "Calc Terminated");
        EXPECT_EQ(s.doc.LoopCount_, 10);
        EXPECT_EQ(s.ArgMax(), s.atom);
    }
}

// A job stopped once runs again in full: a stop request left from the first
// run does not end the second, which starts over from the set-up (fresh
// histories, loop count from 0) and finds the atom again, rather than ending
// after a set-up that wipes the densities; its result is that of a fresh
// run, at the document's default cut-off too.
TEST(LwMulCalcMain, RunsAgainAfterAStop)
{
    for (LwLong type : {0, 1}) {
        SCOPED_TRACE(type);
        SingleAtom again(type, kSixSites, 400, 31, 9), fresh(type, kSixSites, 400, 31, 9);
        for (SingleAtom* s : {&again, &fresh}) {
            s->doc.AutoSave_ = 0;
            s->doc.StartCutoffRatio_ = 1e-4f;
        }
        again.RunFor(5);
        again.work.SaveRequest_ = true;
        again.job.RequestStop();
        again.RunFor(12);
        fresh.RunFor(12);
        ASSERT_EQ(again.doc.LoopCount_, 12);
        EXPECT_EQ(again.doc.RmsHistory_, fresh.doc.RmsHistory_);
        recon_test::ExpectSameMatrix(again.doc.RealSpace_.Density_[0], fresh.doc.RealSpace_.Density_[0]);
    }

    SingleAtom s(0);
    s.doc.AutoSave_ = 0;
    s.RunFor(5);
    ASSERT_EQ(s.ArgMax(), s.atom);
    s.job.RequestStop();
    s.RunFor(12);
    EXPECT_EQ(s.job.Status(), "Calc Terminated");
    ASSERT_EQ(s.doc.LoopCount_, 12);
    EXPECT_EQ(s.doc.RmsHistory_.size(), static_cast<std::size_t>(s.doc.LoopCount_));
    EXPECT_EQ(s.ArgMax(), s.atom);
    EXPECT_LT(s.doc.RmsHistory_.back(), 0.5f * s.doc.RmsHistory_.front());
    EXPECT_EQ(s.job.NPointR_, 343);
    EXPECT_EQ(s.job.NList_, 1);
}

// A stop that arrives before the set-up (during the initialisation) ends the
// run there: the result of the last run stays, densities and histories.
TEST(LwMulCalcMain, StopBeforeTheSetUpKeepsTheResult)
{
    SingleAtom s(0);
    s.doc.AutoSave_ = 0;
    s.RunFor(5);
    const LwFloatMatrix result = s.doc.RealSpace_.Density_[0];
    const LwLong loops = s.doc.LoopCount_;
    const std::vector<float> history = s.doc.RmsHistory_;
    s.job.RequestStop();
    s.job.MainLoop();
    EXPECT_EQ(s.job.Status(), "Calc Terminated");
    EXPECT_EQ(s.doc.LoopCount_, loops);
    EXPECT_EQ(s.doc.RmsHistory_, history);
    for (int p = 0; p < result.ElementCount(); ++p)
        ASSERT_EQ(s.doc.RealSpace_.Density_[0].Buffer()[p], result.Buffer()[p]) << p;
}

TEST(LwMulCalcMain, UndefinedTypeEndsTheFirstIteration)
{
    SingleAtom s(2);
    s.job.Run();
    EXPECT_EQ(s.job.Status(), "UNDEFINED TYPE");
    EXPECT_EQ(s.doc.LoopCount_, 0);
    EXPECT_EQ(s.doc.RmsHistory_.size(), 1u);
}

// Data the transforms cannot use are refused before the first iteration,
// with the reason as status; nothing is thrown out of Run.
TEST(LwMulCalcMain, RefusedData)
{
    SingleAtom s(0);
    s.doc.ScatteringPattern_.Z_N_ = 8;
    s.doc.ScatteringPattern_.Pattern_[0][0].Create(12, 8);
    s.job.Run();
    EXPECT_EQ(s.job.Status(),
              "Reconstruction: the pattern tables need an odd number of cosine samples (Z_N), not 8");
    EXPECT_TRUE(s.doc.RmsHistory_.empty());
}

// An error that is not a number before any improvement (a measured value of
// +inf) is a retry that keeps the current densities, not an empty backup.
TEST(LwMulCalcMain, RetryBeforeAnyImprovementKeepsTheDensities)
{
    SingleAtom s(0);
    s.doc.KSpace_.Exp_[0][3] = INFINITY;
    s.RunFor(1);
    ASSERT_EQ(s.doc.LoopCount_, 1);
    EXPECT_EQ(s.doc.RealSpace_.Density_.size(), 1u);
    EXPECT_EQ(s.doc.RealSpace_.Density_[0].VectorSize(), 343);
    EXPECT_NEAR(s.doc.StartLambda_, std::pow(0.9, static_cast<double>(s.doc.LoopCount_)), 1e-5);
}

// A save that fails ends the run with the file's message as status.
TEST(LwMulCalcMain, FailedSaveEndsTheRun)
{
    SingleAtom s(0);
    s.work.BaseName_ = s.dir.filePath("no/such/dir/run");
    s.RunFor(5);
    EXPECT_EQ(s.job.Status().substr(0, 18), "FILE CANNOT WRITE:");
    EXPECT_EQ(s.doc.LoopCount_, 1);
}

// The job on the random tables with atoms at `sites` (400 directions, 31
// cosine samples, a 9^3 grid), the automatic threshold (type 2, 50 %) and no
// saves, at CutoffRatio `cutoff`, for `loops` iterations on `threads` threads
// (0: the default).
std::unique_ptr<SingleAtom> RunWithoutSaves(LwLong type, const std::vector<int>& sites, float cutoff,
                                            LwLong loops, int threads = 0)
{
    auto s = std::make_unique<SingleAtom>(type, sites, 400, 31, 9);
    s->doc.IsAutoThreshold_ = true;
    s->doc.SoftThresholdType_ = 2;
    s->doc.ThresholdPercentage_ = 50.0f;
    s->doc.AutoSave_ = 0;
    s->doc.StartCutoffRatio_ = cutoff;
    s->threads = threads;
    s->RunFor(loops);
    EXPECT_EQ(s->job.Status(), "Calc Terminated");
    return s;
}

// The six atoms through random tables, MEM and SDM (soft threshold of type
// 2 at half the largest gradient): at the document's default CutoffRatio
// 1e-4, where a large share of the points ends below the cut-off, the six
// largest densities are those of the run without a cut-off, the six sites;
// the cut run gives the same bits at 1, 3 and 8 threads.
TEST(LwMulCalcMain, DefaultCutoffFindsWhatTheUncutRunFinds)
{
    for (LwLong type : {0, 1}) {
        SCOPED_TRACE(type);
        std::vector<int> expected = kSixSites;
        std::sort(expected.begin(), expected.end());
        const auto run = [&](float cutoff, int threads) {
            return RunWithoutSaves(type, kSixSites, cutoff, 60, threads);
        };
        const auto uncut = run(0.0f, 1);
        EXPECT_EQ(uncut->Peaks(6), expected);
        const auto cut = run(1e-4f, 1);
        EXPECT_EQ(cut->Peaks(6), uncut->Peaks(6));
        const LwFloatMatrix& v = cut->doc.RealSpace_.Density_[0];
        const float peak = *std::max_element(v.Buffer(), v.Buffer() + v.ElementCount());
        EXPECT_GT(std::count_if(v.Buffer(), v.Buffer() + v.ElementCount(),
                                [&](float x) { return x < 1e-4f * peak; }),
                  v.ElementCount() / 4);
        for (int threads : {3, 8})
            recon_test::ExpectSameMatrix(run(1e-4f, threads)->doc.RealSpace_.Density_[0], v);
    }
}

// A cluster of 24 atoms at grid points of a 9^3 grid in no symmetric
// arrangement, MEM and SDM over 15 iterations: at the document's default
// CutoffRatio 1e-4 the 24 largest densities are the sites, as without a
// cut-off, and the last error is that of the run without a cut-off. Points
// that grow after falling below the cut-off must enter the next forward
// transform for this to hold.
TEST(LwMulCalcMain, DefaultCutoffFindsTheClusterTheUncutRunFinds)
{
    const std::vector<int> sites{140, 173, 201, 220, 262, 285, 299, 353, 355, 381, 388, 418,
                                 428, 429, 466, 472, 497, 517, 524, 600, 626, 632, 634, 635};
    for (LwLong type : {0, 1}) {
        SCOPED_TRACE(type);
        const auto run = [&](float cutoff) { return RunWithoutSaves(type, sites, cutoff, 15); };
        const auto uncut = run(0.0f);
        EXPECT_EQ(uncut->Peaks(sites.size()), sites);
        const auto cut = run(1e-4f);
        EXPECT_EQ(cut->Peaks(sites.size()), sites);
        EXPECT_NEAR(cut->doc.RmsHistory_.back(), uncut->doc.RmsHistory_.back(),
                    1e-3 * uncut->doc.RmsHistory_.back());
    }
}

// The MEM retry rule with the cut-off 1e-2, iteration by iteration (each run
// ended by its loop limit one iteration later): an iteration is rejected,
// its step shortened to 0.9 of itself, exactly when its error is not below
// the lowest error accepted before it. A reference that rose to a rejected
// error would accept a later error between the two.
TEST(LwMulCalcMain, ReferenceErrorNeverClimbs)
{
    constexpr LwLong loops = 20;
    std::vector<float> lambda{1.0f};  // the start step after 0 .. loops iterations
    std::vector<float> history;
    for (LwLong n = 1; n <= loops; ++n) {
        SingleAtom s(0, kSixSites, 400, 31, 9);
        s.doc.StartCutoffRatio_ = 1e-2f;
        s.doc.AutoSave_ = 0;
        s.RunFor(n);
        ASSERT_EQ(s.doc.LoopCount_, n);
        lambda.push_back(s.doc.StartLambda_);
        history = s.doc.RmsHistory_;
    }
    ASSERT_EQ(history.size(), static_cast<std::size_t>(loops));
    int rejected = 0;
    float lowestAccepted = std::numeric_limits<float>::infinity();
    for (LwLong k = 0; k < loops; ++k) {
        SCOPED_TRACE(k);
        const bool shortened = lambda[k + 1] != lambda[k];
        EXPECT_EQ(shortened, !(history[k] < lowestAccepted));
        if (shortened) {
            ++rejected;
            EXPECT_EQ(lambda[k + 1], static_cast<float>(static_cast<double>(lambda[k]) * 0.9));
        } else {
            lowestAccepted = history[k];
        }
    }
    EXPECT_GT(rejected, 0) << "the run should have met a rise of the error";
    EXPECT_LT(rejected, loops - 1) << "the run should have accepted errors after the first";
}

// Every document the job saves, with the cut-off 1e-2 (most points below it
// once the densities have gathered) and saves on the schedule and at every
// new lowest error: its calculated holograms are the full transform of its
// densities (differences between directions against direct sums in double
// from the geometry; the fit leaves them centred), and its recorded error
// (the history's last entry) is that of a full transform of its
// densities made here. MEM and SDM; auto-save every 7 iterations, and off
// (saves at iteration 1 and at new lowest errors only).
TEST(LwMulCalcMain, SavedDocumentsCarryTheFullTransform)
{
    for (const auto& [type, autoSave] : {std::pair<LwLong, LwLong>{0, 7}, {1, 7}, {0, 0}, {1, 0}}) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", AutoSave " << autoSave);
        SingleAtom s(type, kSixSites, 400, 31, 9);
        s.doc.IsAutoThreshold_ = true;
        s.doc.SoftThresholdType_ = 2;
        s.doc.ThresholdPercentage_ = 50.0f;
        s.doc.StartCutoffRatio_ = 1e-2f;
        s.doc.AutoSave_ = autoSave;
        s.RunFor(30);
        ASSERT_EQ(s.job.Status(), "Calc Terminated");
        int saves = 0, cut = 0;
        for (LwLong loop = 1; loop < 30; ++loop) {
            const QString name = CalcMemLoopFileName(s.work.BaseName_, loop);
            if (!QFileInfo::exists(name))
                continue;
            SCOPED_TRACE(loop);
            ++saves;
            LwQBarnFile in(name, "r");
            LwDocCalcMem saved;
            ASSERT_TRUE(saved.LoadSave(in));
            saved.CorrectionType_ = type;
            saved.ScatteringPattern_.InitTransposed();
            const LwFloatMatrix& v = saved.RealSpace_.Density_[0];
            const float peak = *std::max_element(v.Buffer(), v.Buffer() + v.ElementCount());
            if (std::count_if(v.Buffer(), v.Buffer() + v.ElementCount(),
                              [&](float x) { return x != 0.0f && x < 1e-2f * peak; }) > 0)
                ++cut;
            // Direct sums: the image of every point, in double.
            const int nq = saved.KSpace_.NPoint_;
            std::vector<double> direct(static_cast<std::size_t>(nq), 0.0), scale(direct);
            std::vector<bool> edge(static_cast<std::size_t>(nq), false);
            for (int q = 0; q < nq; ++q)
                for (int p = 0; p < v.ElementCount(); ++p) {
                    // The origin, and the points without a table row (emptied).
                    if (saved.RealSpace_.R_[p] == 0.0f || v[p] == 0.0f)
                        continue;
                    int ir, idx;
                    bool nearEdge;
                    recon_test::TableCell(saved, p, q, ir, idx, nearEdge);
                    const double term =
                        static_cast<double>(saved.ScatteringPattern_.Pattern_[0][0](ir, idx)) * v[p];
                    direct[q] += term;
                    scale[q] += std::fabs(term);
                    edge[q] = edge[q] || nearEdge;
                }
            const int q0 = static_cast<int>(std::find(edge.begin(), edge.end(), false) - edge.begin());
            ASSERT_LT(q0, nq);
            const LwFloatMatrix& cal = saved.KSpace_.Cal_[0];
            int checked = 0;
            for (int q = q0 + 1; q < nq; ++q) {
                if (edge[q])
                    continue;
                ++checked;
                ASSERT_NEAR(static_cast<double>(cal[q]) - cal[q0], direct[q] - direct[q0],
                            1e-5 * (scale[q] + scale[q0]))
                    << q;
            }
            EXPECT_GT(checked, 300);
            // The error of a full transform of the saved densities.
            LwDocCalcMem full = saved;
            LwCalcMemWork fw(full);
            full.KSpace_.Cal_[0].SetZero();
            full.RmsHistory_.clear();
            full.MinRMS_ = 1e10f;
            fw.CalcMaxDensity();
            EXPECT_FALSE(fw.ConvertRToK(LwCalcMemWork::RToK::Densities, LwCalcMemWork::Cutoff::None));
            fw.FitHolograms(type == 1);
            const double error = fw.CalcRmsError();
            EXPECT_NEAR(saved.RmsHistory_.back(), error, 1e-5 * error);
        }
        EXPECT_GE(saves, 5);
        EXPECT_GT(cut, saves / 2) << "the saved densities should lie partly below the cut-off";
    }
}

}  // namespace LwMulCalcMainTestFile
}  // namespace
