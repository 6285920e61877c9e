// Loading Barn documents through LwQBarnFile (mode "r"): the load must grow
// linearly with the file's size, whether the file is many short lines or a
// few very long ones.
//
// BM_LoadShortLines: a list of n items, one short line each (n = 200,000 is
// a document of about 2.6 MB); the complexity line gives the growth.
// BM_LoadRealSpaceDocument: a reconstruction document of n^3 real-space
// points of one element (n = 300: a density of 108 MB, written in the binary
// form as one line of 144 MB), loaded; BM_ReadRealSpaceDocument loads it and
// reads it into an LwDocCalcMem. BM_ReadRealSpaceDocumentNotUtf8 does the
// same with one Latin-1 byte added to the document, which makes its text one
// that is decoded (under `ulimit -v 1000000` it must load as the UTF-8 one
// does). Each document is written once, into a temporary directory, before
// its first use.
#include "core/LwError.h"
#include "core/LwQBarnFile.h"
#include "pattern/reconstruction/LwDocCalcMem.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// The file `fileName` in a temporary directory, or in the folder
// LW_BENCH_FILES names (where the files stay, so that a run under a memory
// limit reads what an earlier run wrote), written by `write` before its
// first use.
template <class Write>
QString WrittenOnce(const QString& fileName, Write&& write)
{
    static QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("LW_BENCH_FILES");
    const QString name = (kept.isEmpty() ? temporary.path() : kept) + "/" + fileName;
    if (!QFileInfo::exists(name))
        write(name);
    return name;
}

// The file of a list of n short lines.
QString ShortLinesFile(int n)
{
    return WrittenOnce(QStringLiteral("lines_%1.xml").arg(n), [n](const QString& name) {
        LwQBarnFile out(name, "w");
        out.OpenRack("l");
        for (int k = 0; k < n; ++k) {
            int value = k;
            out.ValueInt("i", value, 0);
        }
        out.CloseRack("l");
        out.Save();
    });
}

// The file of a reconstruction document of n^3 real-space points of one
// element.
QString RealSpaceFile(int n)
{
    return WrittenOnce(QStringLiteral("real_space_%1.xml_rs").arg(n), [n](const QString& name) {
        auto doc = std::make_unique<LwDocCalcMem>();
        LwRealSpaceGrid& g = doc->RealSpace_.Grid_;
        g.Dx_ = 1e-11f;
        g.XMin_ = g.YMin_ = g.ZMin_ = 0.0f;
        g.XMax_ = g.YMax_ = g.ZMax_ = static_cast<float>(n - 1) * 1e-11f;
        g.NElement_ = 1;
        doc->RealSpace_.CreateFromGrid();
        float* density = doc->RealSpace_.Density_[0].Buffer();
        const long points = static_cast<long>(n) * n * n;
        for (long p = 0; p < points; ++p)
            density[p] = static_cast<float>(p % 977) * 0.25f;
        LwQBarnFile out(name, "w");
        doc->LoadSave(out);
        out.Save();
    });
}

// The real-space document with one Latin-1 byte in a value of its own
// ("caf\xE9") after its first line.
QString RealSpaceFileNotUtf8(int n)
{
    return WrittenOnce(QStringLiteral("real_space_%1_latin1.xml_rs").arg(n), [n](const QString& name) {
        QFile in(RealSpaceFile(n));
        QFile out(name);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return;
        out.write(in.readLine());
        out.write("<note>caf\xE9</note>\n");
        for (QByteArray piece; !(piece = in.read(1 << 20)).isEmpty();)
            out.write(piece);
    });
}

void BM_LoadShortLines(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString name = ShortLinesFile(n);
    for (auto _ : state) {
        LwQBarnFile doc(name, "r");
        benchmark::DoNotOptimize(doc.DocumentText().data());
    }
    state.SetComplexityN(n);
    state.SetBytesProcessed(state.iterations() * QFileInfo(name).size());
}
BENCHMARK(BM_LoadShortLines)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LoadRealSpaceDocument(benchmark::State& state)
{
    const QString name = RealSpaceFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LwQBarnFile doc(name, "r");
        benchmark::DoNotOptimize(doc.DocumentText().data());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(name).size());
}
BENCHMARK(BM_LoadRealSpaceDocument)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ReadRealSpaceDocument(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString name = RealSpaceFile(n);
    for (auto _ : state) {
        LwDocCalcMem doc;
        {
            LwQBarnFile file(name, "r");
            doc.LoadSave(file);
        }
        if (doc.RealSpace_.NPoint_ != static_cast<LwLong>(n) * n * n)
            state.SkipWithError("the document did not read whole");
        benchmark::DoNotOptimize(doc.RealSpace_.Density_[0].Buffer());
    }
}
BENCHMARK(BM_ReadRealSpaceDocument)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_ReadRealSpaceDocumentNotUtf8(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QString name = RealSpaceFileNotUtf8(n);
    for (auto _ : state) {
        LwDocCalcMem doc;
        try {
            LwQBarnFile file(name, "r");
            doc.LoadSave(file);
        } catch (const LwError& e) {
            state.SkipWithError(e.Message().c_str());
            break;
        }
        if (doc.RealSpace_.NPoint_ != static_cast<LwLong>(n) * n * n)
            state.SkipWithError("the document did not read whole");
        benchmark::DoNotOptimize(doc.RealSpace_.Density_[0].Buffer());
    }
}
BENCHMARK(BM_ReadRealSpaceDocumentNotUtf8)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
