/*
 * Builds the texts the hologram dialog sends and runs its input checks, each of which throws
 * LwError with a message for the user. File names and the anomalous-term JSON write numbers with
 * StreamNumber, a default stream's six significant digits. CheckSeriesImageNames therefore builds
 * names with that same text, and its message shows the clashing energies with ExactNumber so that
 * both read differently. CheckTerm is the shared form of the element checks. The grid checks hold
 * an image to kMaxImagePixels pixels.
 */
#include "apps/velmora/engine/HologramRequest.h"

#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "pattern/LwProjection.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Six significant digits, as a default text stream writes a number.
std::string StreamNumber(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The shortest text that reads back as the same double: two energies that
// differ show different texts.
std::string ExactNumber(double value)
{
    char text[64];
    // With no precision given, to_chars writes the shortest text that reads back as the same
    // double; 64 bytes is more than that text needs, so r.ptr marks its end.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// A JSON string body: quotes, backslashes and control characters escaped.
std::string JsonEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += buffer;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string AnomalousTermsJson(const std::map<std::string, ElementRow>& elements)
{
    std::string json = "[";
    // The flag puts a comma before every object but the first; the map gives the objects in key
    // order.
    bool first = true;
    for (const auto& entry : elements) {
        if (!first)
            json += ",";
        first = false;
        json += "{\"element\":\"" + JsonEscape(entry.first) + "\",\"f1\":" + StreamNumber(entry.second.F1) +
                ",\"f2\":" + StreamNumber(entry.second.F2) + "}";
    }
    return json + "]";
}

std::string SeriesImageFileName(const std::string& base, double energy_eV)
{
    return base + "_" + StreamNumber(energy_eV) + ".xml_vra";
}

void CheckSeriesImageNames(const std::vector<double>& energies_keV)
{
    std::map<std::string, double> names;
    for (double e : energies_keV) {
        // Empty base and keV times 1000, so only the energy part is compared: 15.0000001 and
        // 15.0000002 keV both give "_15000" and throw, while 15 given twice maps to the same
        // stored energy and passes.
        const std::string name = SeriesImageFileName("", e * 1000.0);
        const auto [named, added] = names.emplace(name, e);
        if (!added && named->second != e)
            throw LwError("Photon energies " + ExactNumber(named->second) + " and " + ExactNumber(e) +
                          " keV give the same image file name (" + name.substr(1) +
                          "): please give energies that differ in six significant digits");
    }
}

void CheckPhotonEnergies(const std::vector<double>& energies_keV)
{
    if (energies_keV.empty())
        throw LwError("Energy list of incident photon is empty");
    for (double e : energies_keV)
        if (!std::isfinite(e) || !(e > 0))
            throw LwError("Illegal photon energy: " + DoubleToString(e) +
                          " keV (the energy should be a number above 0)");
}

void CheckElementTerms(const std::map<std::string, ElementRow>& elements, double temperature_K)
{
    bool vibrates = false;
    // Elements are checked in symbol order, so the message names the first bad element in that
    // order.
    for (const auto& [symbol, row] : elements) {
        CheckTerm("f1 of " + symbol, row.F1, false);
        CheckTerm("f2 of " + symbol, row.F2, false);
        CheckTerm("TD(K) of " + symbol, row.Debye_K_, true);
        vibrates = vibrates || row.Debye_K_ > 0;
    }
    // The sample temperature matters only when some Debye temperature is above 0, so with all of
    // them 0 any temperature, even NaN, is accepted.
    if (vibrates)
        CheckTerm("Temperature of Sample (K)", temperature_K, true);
}

bool IsUsableTerm(double value, bool kelvin)
{
    // NaN and infinities always fail; with kelvin a negative value fails and 0 passes.
    return std::isfinite(value) && !(kelvin && value < 0);
}

void CheckTerm(const std::string& what, double value, bool kelvin, const std::string& shown)
{
    if (!IsUsableTerm(value, kelvin))
        throw LwError(
            "Illegal " + what + ": " + (shown.empty() ? DoubleToString(value) : shown) +
            (kelvin ? " (a finite number of 0 K or more is needed)" : " (a finite number is needed)"));
}

void CheckResolutionGrid(LwProjection projection, double resolutionDeg, const std::string& shown)
{
    const std::string named = shown.empty() ? DoubleToString(resolutionDeg) : shown;
    // The negated comparison also refuses NaN, before GridSize is asked.
    if (!(resolutionDeg > 0) || !std::isfinite(resolutionDeg))
        throw LwError("Illegal resolution: " + named + " (a positive number of degrees is needed)");
    int columns = 0, rows = 0;
    // For a projection not sized by a resolution, GridSize is called outside the try, so its own
    // LwError, which names the projection, reaches the caller instead of the "too large" text.
    if (!projection.IsSizedByResolution())
        projection.GridSize(resolutionDeg, columns, rows);  // its LwError names the projection
    try {
        projection.GridSize(resolutionDeg, columns, rows);
    } catch (const LwError&) {
        // A positive resolution whose pixel count does not fit.
        throw LwError("Illegal resolution: " + named + " (the image would be too large)");
    }
    const std::string size = IntToString(columns) + " x " + IntToString(rows) + " pixels";
    // At least one column and two rows are needed.
    if (columns < 1 || rows < 2)
        throw LwError("Degree/ Pix = " + named + " gives an image of " + size +
                      ": the image would be too small (please give fewer degrees per pixel)");
    // The product is taken in long long so that large sizes cannot overflow int: 4096 x 4096 =
    // 2^24 passes, 4097 x 4096 does not.
    if (static_cast<long long>(columns) * rows > kMaxImagePixels)
        throw LwError("Degree/ Pix = " + named + " gives an image of " + size + " (at most " +
                      std::to_string(kMaxImagePixels) + ")");
}

void CheckSizeGrid(LwProjection projection, int size)
{
    // The message's upper bound is the square root of kMaxImagePixels, 4096.
    if (size < 2 || static_cast<long long>(size) * size > kMaxImagePixels)
        throw LwError(std::string("Image pix size of ") + projection.GetName() + " should be 2 to " +
                      IntToString(static_cast<int>(std::sqrt(static_cast<double>(kMaxImagePixels)))) + ": " +
                      IntToString(size));
}

void CheckViewAngle(LwProjection projection, double angleDeg, double maxDeg)
{
    // Both bounds are exclusive, and the negated comparisons refuse NaN.
    if (!(angleDeg > 0) || !(angleDeg < maxDeg))
        throw LwError(std::string("Max angle of ") + projection.GetName() + " should be above 0 and below " +
                      DoubleToString(maxDeg) + ": " + DoubleToString(angleDeg));
}
