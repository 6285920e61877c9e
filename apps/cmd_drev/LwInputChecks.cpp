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

[[noreturn]] void Refuse(const std::string& what, const std::string& fileName)
{
    throw LwError(what + ": " + QuotedName(fileName));
}

std::string Ordinal(std::size_t index)
{
    return LongToString(static_cast<LwLong>(index + 1));
}

std::string Value(double value)
{
    return " (read " + DoubleToString(value) + ")";
}

bool IsPositiveEnergy(double ek)
{
    return std::isfinite(ek) && ek > 0;
}

// "" when every coefficient is finite and (if required) one is not zero,
// else what is wrong with them.
std::string CoefficientFault(const LwLmComplexArray& c, bool requireNonZero)
{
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

}  // namespace

void CheckAtomicWeightValues(const LwDebye& debye, const std::string& fileName)
{
    const auto& table = debye.Table();
    for (std::size_t z = 1; z < table.size(); ++z)
        if (!std::isfinite(table[z]) || !(table[z] > 0))
            Refuse("Atomic weight of atomic number " + LongToString(static_cast<LwLong>(z)) +
                       " must be a finite number > 0" + Value(table[z]),
                   fileName);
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
        if (e.PhaseShiftValue.ElementCount() == 0)
            Refuse(where + " has no phase shift", fileName);
        if (!IsFiniteMatrix(e.PhaseShiftValue))
            Refuse(where + ": a phase shift is not a finite number", fileName);
    }
}

void CheckFluctuationValues(const LwDocFluctuation& document, const std::string& fileName)
{
    if (!std::isfinite(document.Temperature_K_) || document.Temperature_K_ < 0)
        Refuse("Temperature_K_ must be a finite number >= 0" + Value(document.Temperature_K_), fileName);
    for (std::size_t i = 0; i < document.DebyeTemperature_K_.size(); ++i) {
        const double t = document.DebyeTemperature_K_[i];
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
        const auto& sources = wave.Sources();
        if (sources.empty())
            Refuse(record + " has no source (no \"atom_list\" item)", fileName);
        for (std::size_t n = 0; n < sources.size(); ++n) {
            const LwPartialWaveSource& s = sources[n];
            const std::string where = record + ", source " + Ordinal(n);
            if (!IsMeaningfulAtomPosition(s.X(), s.Y(), s.Z()))
                Refuse(where + ": " + AtomPositionRule(), fileName);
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
                if (!IsFiniteMatrix(k) || !nonZero)
                    Refuse(where + ": the plane-wave vector must be finite and not zero", fileName);
            }
        }
    }
}
