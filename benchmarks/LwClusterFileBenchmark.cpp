// The check of a cluster's atom distances and the reading of a cluster file
// through ReadClusterFile, which both programs call.
//
// BM_AtomDistances: CheckAtomDistances on a copper cluster (fcc, a =
// 3.615 Angstrom) of about n atoms ordered by distance, no pair too close,
// so every atom is looked at. BM_AtomDistancesLoopOverAllPairs: the loop
// over all pairs that the check replaced, for comparison. BM_ReadXyzFile:
// the whole door for an XYZ file of that cluster, as cmd_drev calls it (with
// its emitter check) and as velmora's "(1) Load Cluster" calls it (without).
#include "physics/LwClusterAtom.h"
#include "physics/LwClusterFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// About n atoms of an fcc copper crystal nearest the origin, ordered by
// distance from it.
LwStructure CopperCluster(int n)
{
    const double a = 3.615;
    // Four atoms per a^3.
    const double radius = std::cbrt(3.0 * n / (16.0 * M_PI)) * a;
    const int cells = static_cast<int>(radius / a) + 1;
    const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    LwStructure structure;
    for (int i = -cells; i <= cells; ++i)
        for (int j = -cells; j <= cells; ++j)
            for (int k = -cells; k <= cells; ++k)
                for (const auto& b : basis) {
                    const double x = (i + b[0]) * a, y = (j + b[1]) * a, z = (k + b[2]) * a;
                    if (std::sqrt(x * x + y * y + z * z) > radius)
                        continue;
                    LwClusterAtom atom;
                    atom.Name_ = atom.Atom_ = "Cu";
                    LwLDoubleMatrix p(3);
                    p[0] = x;
                    p[1] = y;
                    p[2] = z;
                    atom.SetPositionAngstrom(p);
                    structure.push_back(atom);
                }
    SortAtomsByDistance(structure);
    return structure;
}

const LwStructure& Cluster(int n)
{
    static std::map<int, LwStructure> made;
    auto found = made.find(n);
    if (found == made.end())
        found = made.emplace(n, CopperCluster(n)).first;
    return found->second;
}

// The XYZ file of Cluster(n), written once.
std::string XyzFile(int n)
{
    static QTemporaryDir dir;
    const std::string name = dir.filePath(QString("copper_%1.xyz").arg(n)).toStdString();
    std::ifstream exists(name);
    if (!exists) {
        const LwStructure& s = Cluster(n);
        std::FILE* out = std::fopen(name.c_str(), "w");
        std::fprintf(out, "%zu\ncopper\n", s.size());
        for (const LwClusterAtom& atom : s) {
            const LwLDoubleMatrix p = atom.GetPositionAngstrom();
            std::fprintf(out, "Cu %.6f %.6f %.6f\n", static_cast<double>(p[0]), static_cast<double>(p[1]),
                         static_cast<double>(p[2]));
        }
        std::fclose(out);
    }
    return name;
}

void BM_AtomDistances(benchmark::State& state)
{
    const LwStructure& structure = Cluster(static_cast<int>(state.range(0)));
    for (auto _ : state)
        CheckAtomDistances(structure);
    state.counters["atoms"] = static_cast<double>(structure.size());
}
BENCHMARK(BM_AtomDistances)->Arg(25000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_AtomDistancesLoopOverAllPairs(benchmark::State& state)
{
    const LwStructure& structure = Cluster(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::vector<LwPoint3> p = PositionsAngstrom(structure);
        bool close = false;
        for (std::size_t i = 0; i < p.size() && !close; ++i)
            for (std::size_t j = i + 1; j < p.size() && !close; ++j)
                close = SquaredDistance(p[i], p[j]) <= 0.25;
        benchmark::DoNotOptimize(close);
    }
    state.counters["atoms"] = static_cast<double>(structure.size());
}
BENCHMARK(BM_AtomDistancesLoopOverAllPairs)->Arg(25000)->Unit(benchmark::kMillisecond);

void BM_ReadXyzFile(benchmark::State& state)
{
    const std::string name = XyzFile(static_cast<int>(state.range(0)));
    const bool asCmdDrev = state.range(1) != 0;
    for (auto _ : state) {
        const LwCluster cluster = asCmdDrev ? ReadClusterFile(name, CheckEmitterAtOrigin)
                                            : ReadClusterFile(name, nullptr, LwAtomOrder::AsRead);
        benchmark::DoNotOptimize(cluster.data());
    }
    state.SetLabel(asCmdDrev ? "cmd_drev" : "velmora");
}
BENCHMARK(BM_ReadXyzFile)->ArgsProduct({{25000, 200000}, {1, 0}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
