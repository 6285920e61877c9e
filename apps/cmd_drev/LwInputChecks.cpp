/*
 * Checks the physical values of each loaded input document and throws at the first value no
 * calculation can use. Each Check function walks its document's entries in order and builds a
 * location text such as "Structure 2, atom 3 (<name>)", counting from 1. It hands that text to
 * Refuse, which throws an LwError ending in the quoted file name. A few shared tests decide
 * finiteness, position bounds and coefficient content, so the same rules hold in every document.
 */
#include "apps/cmd_drev/LwInputChecks.h"

#include "core/LwConstants.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "physics/LwDebye.h"
#include "physics/LwDocFinalState.h"
#include "physics/LwDocFluctuation.h"
#include "physics/LwDocScattering.h"
#include "physics/LwDocScatteringPhaseShift.h"

#include <cmath>
#include <cstddef>

namespace {

// Marked noreturn so a check can end its branch with it; the message is the fault, a colon and the
// quoted file name.
[[noreturn]] void Refuse(const std::string& what, const std::string& fileName)
{
    throw LwError(what + ": " + QuotedName(fileName));
}

// Turns a zero-based index into the one-based count the messages use: index 0 gives "1".
std::string Ordinal(std::size_t index)
{
    return LongToString(static_cast<LwLong>(index + 1));
}

std::string Value(double value)
{
    return " (read " + DoubleToString(value) + ")";
}

// isfinite is needed besides > 0 because infinity is greater than 0; a NaN fails both tests.
bool IsPositiveEnergy(double ek)
{
    return std::isfinite(ek) && ek > 0;
}

// A finite position with every coordinate within the bound, metres.
bool IsMeaningfulPosition(LDouble x, LDouble y, LDouble z)
{
    // Each coordinate is converted to double for the tests, and its absolute value must not exceed
    // kLwMaxAtomCoordinate_m, so a value exactly at the bound is accepted.
    for (LDouble c : {x, y, z})
        if (!std::isfinite(static_cast<double>(c)) ||
            std::fabs(static_cast<double>(c)) > kLwMaxAtomCoordinate_m)
            return false;
    return true;
}

const std::string kPositionRule = "coordinates must be finite and within " +
                                  DoubleToString(kLwMaxAtomCoordinate_m / LwConst::Angstrom_m) +
                                  " Angstrom of the emitter";

// "" when every coefficient is finite and (if required) one is not zero,
// else what is wrong with them.
std::string CoefficientFault(const LwLmComplexArray& c, bool requireNonZero)
{
    // The first non-finite coefficient ends the walk, so it is reported before any lack of
    // non-zero values. An array of Size 0 counts as all zero, and the missing-coefficients message
    // tells a GetL() of 0 apart from the other cases.
    bool anyNonZero = false;
    for (LwLong p = 0; p < c.Size(); ++p) {
        const double re = static_cast<double>(c[p].real()), im = static_cast<double>(c[p].imag());
        if (!std::isfinite(re) || !std::isfinite(im))
            return "a coefficient is not a finite number";
        anyNonZero = anyNonZero || re != 0 || im != 0;
    }
    if (requireNonZero && !anyNonZero)
        return c.GetL() == 0 ? "has no coefficients (Size_l is 0 or missing)"
                             : "has no coefficients (all zero, or fewer stored than Size_l " +
                                   LongToString(c.GetL()) + " requires)";
    return std::string();
}

bool IsFiniteMatrix(const LwLDoubleMatrix& m)
{
    // The elements are read straight from Buffer for ElementCount entries; a matrix with no
    // elements counts as finite.
    const LDouble* b = m.Buffer();
    for (LwLong i = 0; i < m.ElementCount(); ++i)
        if (!std::isfinite(static_cast<double>(b[i])))
            return false;
    return true;
}

}  // namespace

void CheckAtomicWeightValues(const LwDebye& debye, const std::string& fileName)
{
    const auto& table = debye.Table();
    // Index 0 is skipped because the table is indexed by atomic number, which the messages count
    // from 1.
    for (std::size_t z = 1; z < table.size(); ++z)
        if (!std::isfinite(table[z]) || !(table[z] > 0))
            Refuse("Atomic weight of atomic number " + LongToString(static_cast<LwLong>(z)) +
                       " must be a finite number > 0" + Value(table[z]),
                   fileName);
}

void CheckClusterValues(const LwCluster& cluster, const std::string& fileName)
{
    for (std::size_t s = 0; s < cluster.size(); ++s) {
        const std::string structure = "Structure " + Ordinal(s);
        if (cluster[s].empty())
            Refuse(structure + " has no atom", fileName);
        for (std::size_t a = 0; a < cluster[s].size(); ++a) {
            const LwClusterAtom& atom = cluster[s][a];
            const std::string where = structure + ", atom " + Ordinal(a) + " (" + atom.Name_ + ")";
            const LwLDoubleMatrix& r = atom.Position_;
            // The position is read from VectorBegin on, since the matrix need not start at index
            // 0. Exactly three elements are required first, so the three reads that follow stay
            // inside the matrix.
            const int b = r.VectorBegin();
            if (r.ElementCount() != 3 || !IsMeaningfulPosition(r[b], r[b + 1], r[b + 2]))
                Refuse(where + ": " + kPositionRule, fileName);
            const LwLDoubleMatrix& u = atom.U_;
            if (!IsFiniteMatrix(u))
                Refuse(where + ": mean-square displacement U must be finite", fileName);
            // Only the diagonal of U, walked from ColBegin and RowBegin up to the smaller
            // dimension, must be non-negative; off-diagonal terms may be negative.
            for (int i = 0; i < u.ColSize && i < u.RowSize; ++i)
                if (u(u.ColBegin + i, u.RowBegin + i) < 0)
                    Refuse(where + ": mean-square displacement U must not be negative", fileName);
        }
    }
}

void CheckEmittedWaveValues(const LwDocFinalState& document, const std::string& fileName)
{
    if (document.ListEmitter.empty())
        Refuse("Emitted-wave document holds no emitted wave (no \"list_emitter\" item)", fileName);
    for (std::size_t i = 0; i < document.ListEmitter.size(); ++i) {
        const LwEmitterEntry& e = document.ListEmitter[i];
        const std::string where = "Emitted wave " + Ordinal(i);
        if (!IsPositiveEnergy(e.Ek))
            Refuse(where + ": kinetic energy Ek must be a finite number > 0" + Value(e.Ek), fileName);
        if (!std::isfinite(e.Ratio))
            Refuse(where + ": Ratio must be finite" + Value(e.Ratio), fileName);
        // A plane wave needs finite coefficients only, and all zero is allowed; any other wave
        // must also have at least one non-zero coefficient.
        if (e.IsPlaneWave) {
            if (!std::isfinite(e.PlaneWaveBeta_deg) || !std::isfinite(e.PlaneWaveGamma_deg))
                Refuse(where + ": plane-wave angles must be finite", fileName);
            const std::string fault = CoefficientFault(e.coeff, false);
            if (!fault.empty())
                Refuse(where + ": " + fault, fileName);
        } else {
            const std::string fault = CoefficientFault(e.coeff, true);
            if (!fault.empty())
                Refuse(where + " " + fault, fileName);
        }
    }
}

void CheckPhaseShiftValues(const LwDocScatteringPhaseShift& document, const std::string& fileName)
{
    if (document.ListScatteringPhaseShift.empty())
        Refuse("Phase-shift document holds no entry (no \"ListScatteringPhaseShift\" item)", fileName);
    for (std::size_t i = 0; i < document.ListScatteringPhaseShift.size(); ++i) {
        const LwPhaseShiftEntry& e = document.ListScatteringPhaseShift[i];
        const std::string where = "Phase-shift entry " + Ordinal(i) + " (" + e.AtomName + ")";
        if (!IsPositiveEnergy(e.Ek_eV))
            Refuse(where + ": kinetic energy Ek_eV must be a finite number > 0" + Value(e.Ek_eV), fileName);
        // Tested before finiteness because an empty matrix passes IsFiniteMatrix.
        if (e.PhaseShiftValue.ElementCount() == 0)
            Refuse(where + " has no phase shift", fileName);
        if (!IsFiniteMatrix(e.PhaseShiftValue))
            Refuse(where + ": a phase shift is not a finite number", fileName);
    }
}

void CheckFluctuationValues(const LwDocFluctuation& document, const std::string& fileName)
{
    // Zero kelvin is accepted here, while each Debye temperature below must be strictly above
    // zero.
    if (!std::isfinite(document.Temperature_K_) || document.Temperature_K_ < 0)
        Refuse("Temperature_K_ must be a finite number >= 0" + Value(document.Temperature_K_), fileName);
    for (std::size_t i = 0; i < document.DebyeTemperature_K_.size(); ++i) {
        const double t = document.DebyeTemperature_K_[i];
        // The element name is added only where DebyeElement_ has an entry at that index, so a name
        // list shorter than the temperature list still gives a message.
        if (!std::isfinite(t) || !(t > 0))
            Refuse("Debye temperature " + Ordinal(i) +
                       (i < document.DebyeElement_.size() ? " (" + document.DebyeElement_[i] + ")"
                                                          : std::string()) +
                       " must be a finite number > 0" + Value(t),
                   fileName);
    }
}

void CheckScatteredWaveValues(const LwDocScattering& document, const std::string& fileName)
{
    if (document.ListScatteringData.empty())
        Refuse("Scattered-wave document holds no record (no \"ListScatteringData\" item)", fileName);
    for (std::size_t r = 0; r < document.ListScatteringData.size(); ++r) {
        const LwVectorFreeElectron& wave = document.ListScatteringData[r].ListScatterer;
        const std::string record = "Scattered-wave record " + Ordinal(r);
        if (!IsPositiveEnergy(wave.GetKineticEnergy()))
            Refuse(record + ": kinetic energy Ek_eV must be a finite number > 0" +
                       Value(wave.GetKineticEnergy()),
                   fileName);
        // Source 0 is the emitter, and only its plane-wave flag is consulted. Unless it is a plane
        // wave, it must carry a non-zero coefficient; later sources need finite coefficients only.
        const auto& sources = wave.Sources();
        if (sources.empty())
            Refuse(record + " has no source (no \"atom_list\" item)", fileName);
        for (std::size_t n = 0; n < sources.size(); ++n) {
            const LwPartialWaveSource& s = sources[n];
            const std::string where = record + ", source " + Ordinal(n);
            if (!IsMeaningfulPosition(s.X(), s.Y(), s.Z()))
                Refuse(where + ": " + kPositionRule, fileName);
            // A Uiso of 0 is accepted; a negative or non-finite one is refused.
            if (!std::isfinite(s.GetU()) || s.GetU() < 0)
                Refuse(where + ": Uiso must be a finite number >= 0" + Value(s.GetU()), fileName);
            const bool planeWave = n == 0 && s.IsPlaneWave();
            const std::string fault = CoefficientFault(s.Outgoing(), n == 0 && !planeWave);
            if (!fault.empty())
                Refuse(where + (n == 0 && !planeWave ? " " : ": ") + fault, fileName);
            if (planeWave) {
                const LwLDoubleMatrix& k = s.PlaneWaveVector();
                bool nonZero = false;
                for (LwLong i = 0; i < k.ElementCount(); ++i)
                    nonZero = nonZero || k.Buffer()[i] != 0;
                // The non-zero scan alone would pass a NaN, since NaN != 0 is true; IsFiniteMatrix
                // is what catches it.
                if (!IsFiniteMatrix(k) || !nonZero)
                    Refuse(where + ": the plane-wave vector must be finite and not zero", fileName);
            }
        }
    }
}
