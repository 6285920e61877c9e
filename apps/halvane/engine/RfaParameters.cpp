/*
 * Stores the parameter record in Barn documents and loads it back. ForEachKey fixes the key list
 * and its order in one place. Serialize pairs that list with the lenient Barn value calls, which
 * read or write by the document's mode. ReadFile pairs it with strict text parsing into a copy of
 * this record, so a refused file leaves the record unchanged. GetRfaParameters hands out the
 * single process-wide record.
 */
#include "apps/halvane/engine/RfaParameters.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwQBarnFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Every key of the parameter document with its field, in the document's
// order: `visit(key, field)` with field a double, std::int32_t, bool or
// LDouble reference.
template <class Visit>
void ForEachKey(RfaParameters& p, Visit&& visit)
{
    visit("Sx_", p.Sx_);
    visit("Sy_", p.Sy_);
    visit("Sr_", p.Sr_);
    visit("SMargin_", p.SMargin_);
    visit("MappingIsGnomonic_", p.MappingIsGnomonic_);
    visit("MappingIsAz_", p.MappingIsAz_);
    visit("MappingAzThetaMax_deg_", p.MappingAzThetaMax_deg_);
    visit("Size_l_", p.Size_l_);
    visit("Ax_", p.Ax_);
    visit("Ay_", p.Ay_);
    visit("AdjThres_", p.AdjThres_);
    visit("AdjSize_", p.AdjSize_);
    visit("UseAllSphere_", p.UseAllSphere_);
    visit("IsShowTmp_", p.IsShowTmp_);
    visit("McpDipCx_", p.McpDipCx_);
    visit("McpDipCy_", p.McpDipCy_);
    visit("McpDipR_", p.McpDipR_);
    visit("MaskCx_", p.MaskCx_);
    visit("MaskCy_", p.MaskCy_);
    visit("MaskRx_", p.MaskRx_);
    visit("MaskRy_", p.MaskRy_);
    visit("IsMoveCenter_", p.IsMoveCenter_);
    visit("IsBgSh_", p.IsBgSh_);
    visit("IsBgAz_", p.IsBgAz_);
    visit("IsMaskMcpDip_", p.IsMaskMcpDip_);
    visit("IsMaskOutside_", p.IsMaskOutside_);
}

// The Barn value elements, lenient as the Barn rules read them.
void Value(LwBarnXml& doc, const char* key, double& field)
{
    // The field is both target and default, so in read mode a missing key keeps its current value.
    doc.ValueDouble(key, field, field);
}

void Value(LwBarnXml& doc, const char* key, LDouble& field)
{
    doc.ValueLDouble(key, field, field);
}

void Value(LwBarnXml& doc, const char* key, std::int32_t& field)
{
    // ValueInt takes an int, so the value goes through one; copying the field first makes it the
    // default for a missing key.
    int value = field;
    doc.ValueInt(key, value, value);
    field = value;
}

void Value(LwBarnXml& doc, const char* key, bool& field)
{
    doc.ValueBool(key, field, field);
}

// A value text read whole in the classic locale (blanks around it allowed):
// false when the text is not one value of that type or lies beyond it.
template <class T>
bool ReadWhole(const std::string& text, T& value)
{
    std::istringstream in(text);
    // The classic locale makes the decimal point read the same whatever the user's locale is.
    in.imbue(std::locale::classic());
    in >> value;
    if (in.fail())
        return false;
    in >> std::ws;
    // Only trailing blanks may follow the value: "1.5x" reads 1.5, stops at "x", is not at end,
    // and is refused.
    return in.eof();
}

// The strict reading of one value text into `field`; the reason it cannot
// be read otherwise.
std::string ReadStrict(const std::string& text, double& field)
{
    double value = 0;
    // A number beyond the double range sets the fail bit, so "1e999" is refused here as well as a
    // non-finite value.
    if (!ReadWhole(text, value) || !std::isfinite(value))
        return "is not a finite number";
    field = value;
    return std::string();
}

std::string ReadStrict(const std::string& text, LDouble& field)
{
    // Stored through a double (ValueLDouble), so read as one.
    double value = 0;
    const std::string reason = ReadStrict(text, value);
    if (reason.empty())
        field = static_cast<LDouble>(value);
    return reason;
}

std::string ReadStrict(const std::string& text, std::int32_t& field)
{
    // Reading into long long lets a value such as 3000000000 parse, so the range test below
    // refuses it with the int-range reason.
    long long value = 0;
    if (!ReadWhole(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return "is not a whole number in the range of int";
    field = static_cast<std::int32_t>(value);
    return std::string();
}

std::string ReadStrict(const std::string& text, bool& field)
{
    // Only an exact match passes: "True" or " true" is refused, since ReadWhole is not used here.
    if (text != "true" && text != "false")
        return "is neither true nor false";
    field = text == "true";
    return std::string();
}

// Whether `name` can be the name of a rack of a parameter file: 1 to 64
// letters, digits, '_', '.' or '-'.
bool IsRackName(const std::string& name)
{
    // Names made of any other bytes are left out of the unclosed-rack message.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-';
    });
}

}  // namespace

bool RfaParameters::Serialize(LwBarnXml& doc, const std::string& rackName)
{
    // In read mode a missing rack returns false before any field is touched.
    if (!doc.OpenRack(rackName))
        return false;
    ForEachKey(*this, [&doc](const char* key, auto& field) { Value(doc, key, field); });
    doc.CloseRack(rackName);
    return true;
}

RfaParameters RfaParameters::ReadFile(const QString& path, std::vector<std::string>* keysRead,
                                      std::vector<std::string>* skipped, const std::string& fileKind) const
{
    const std::string refused = fileKind + " " + path.toUtf8().toStdString() + " was not loaded: ";
    std::unique_ptr<LwQBarnFile> doc;
    try {
        doc = std::make_unique<LwQBarnFile>(path, "r");
    } catch (const LwError& e) {
        // rfind at position 0 is a prefix test: an open failure passes through unchanged, and
        // every other reader error gets the refusal prefix.
        if (e.Message().rfind("Cannot open:", 0) == 0)
            throw;
        throw LwError(refused + e.Message());
    }
    // The open-rack check comes before the search for "ini", so a text cut short is named as such.
    if (doc->HasUnclosedRacks()) {
        const std::string rack = doc->UnclosedRackName();
        throw LwError(refused + "it is cut short (" +
                      (IsRackName(rack) ? "the rack \"" + rack + "\"" : std::string("a rack")) +
                      " is not closed)");
    }
    if (!doc->OpenRack("ini"))
        throw LwError(refused + "it holds no rack \"ini\"");
    // A key the file lacks keeps this record's value, because the fields start as a copy.
    RfaParameters loaded = *this;
    int found = 0;
    ForEachKey(loaded, [&](const char* key, auto& field) {
        std::string text;
        // The empty default is never used: a false return means the key is absent, and that key is
        // neither counted nor listed.
        if (!doc->ValueRawString(key, text, std::string()))
            return;
        ++found;
        if (keysRead != nullptr)
            keysRead->push_back(key);
        // ReadStrict writes the field only on success, so a skipped value leaves the copied value
        // in place.
        const std::string reason = ReadStrict(text, field);
        if (reason.empty())
            return;
        const std::string what = "\"" + std::string(key) + "\" holds \"" + text + "\", which " + reason;
        if (skipped == nullptr)
            throw LwError(refused + what);
        skipped->push_back(what);
    });
    // found also counts keys whose values were skipped, so a file in which every value was skipped
    // is still accepted.
    if (found == 0)
        throw LwError(refused + "its rack \"ini\" holds none of the parameters");
    return loaded;
}

RfaParameters& GetRfaParameters()
{
    // A function-local static is built on the first call, and since C++11 that construction is
    // thread-safe.
    static RfaParameters record;
    return record;
}
