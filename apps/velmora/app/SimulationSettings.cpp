#include "apps/velmora/app/SimulationSettings.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwQBarnFile.h"
#include "core/TextUtilities.h"
#include "fgraph/LwQStringPaths.h"

#include <QDebug>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace {

constexpr const char* kIniRack = "velmor";
constexpr std::size_t kElementRows = 6;

// The whole text (blanks around it aside) as a finite number; false for any
// other text, "nan", "inf" and a number out of the double range among them.
bool ParseFiniteNumber(const std::string& text, double& value)
{
    double parsed = 0;
    if (!ParseWholeNumber(text, parsed) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Read mode: the number `name` into `value` when it is usable; else `value`
// is left, and the number is described at the end of `unusable` ("; "
// between the numbers of one row).
void ReadNumber(LwBarnXml& document, const std::string& name, double& value, bool nonNegative,
                std::string& unusable)
{
    std::string text;
    if (!document.ValueRawString(name, text, std::string()))
        return;
    double parsed = 0;
    std::string problem;
    if (!ParseFiniteNumber(text, parsed))
        problem = name + " \"" + text + "\" is not a finite number";
    else if (nonNegative && parsed < 0)
        problem = name + " \"" + text + "\" is negative";
    else
        value = parsed;
    if (!problem.empty())
        unusable += (unusable.empty() ? "" : "; ") + problem;
}

// Read mode: the numbers of the list `name` that are finite, in document
// order; each other item is left out and described at the end of
// `unusable`. A missing list leaves `list` as it was.
void ReadNumberList(LwBarnXml& document, const std::string& name, std::vector<double>& list,
                    std::vector<std::string>& unusable)
{
    if (!document.OpenRack(name))
        return;
    std::vector<double> numbers;
    std::string text;
    for (std::size_t item = 1; document.ValueString("i", text, std::string()); ++item) {
        double value = 0;
        if (ParseFiniteNumber(text, value))
            numbers.push_back(value);
        else
            unusable.push_back(name + " entry " + std::to_string(item) + " \"" + text +
                               "\" is not a finite number");
    }
    document.CloseRack(name);
    list.swap(numbers);
}

// "\"ElementValues\" entry 3 (Fe): <problem>".
std::string EntryText(const std::string& list, std::size_t index, const std::string& element,
                      const std::string& problem)
{
    return "\"" + list + "\" entry " + std::to_string(index + 1) + " (" +
           (element.empty() ? std::string("no element") : element) + "): " + problem;
}

}  // namespace

SimulationSettings::SimulationSettings()
{
    DocDiana_.ViewAngle_deg_ = 60.0;
    DocEquidistantCylindrical_.Resolution_deg_ = 1.0;
    DocAzimuthalEquidistant_.Resolution_deg_ = 1.0;
    DocStereoProjection_.ViewAngle_deg_ = 90.0;
    DocCosZ_.PointCount_ = 1024;
    ListElementRow_.resize(kElementRows);
}

SimulationSettings& GetSimulationSettings()
{
    static SimulationSettings settings;
    return settings;
}

QString SimulationSettings::IniFileName() const
{
    return IniFileName_.isEmpty() ? GetIniFileName(".ini") : IniFileName_;
}

void SimulationSettings::ReadIni()
{
    qDebug() << "Read from ini";
    LwQBarnFile file(IniFileName(), "r");
    LoadSave(file, kIniRack);
}

void SimulationSettings::WriteIni()
{
    LwQBarnFile file(IniFileName(), "w");
    LoadSave(file, kIniRack);
    qDebug() << "Write to ini";
    file.Save();
}

bool SimulationSettings::LoadSave(LwBarnXml& document, const std::string& rackName)
{
    if (!document.OpenRack(rackName))
        return false;
    const bool writing = document.IsWriteMode();
    if (!writing)
        UnusedIniEntries_.clear();
    std::string tabText = std::to_string(CurrentMapTabIndex_);
    document.ValueRawString("CurrentMapTabIndex_", tabText, tabText);
    if (!writing) {
        // A text that is no whole number keeps the tab, rather than the
        // number a stream would make of it.
        double tab = 0;
        if (ParseFiniteNumber(tabText, tab) && tab >= 0 && tab == std::trunc(tab) &&
            tab <= std::numeric_limits<std::int32_t>::max())
            CurrentMapTabIndex_ = static_cast<std::int32_t>(tab);
        else
            UnusedIniEntries_.push_back("CurrentMapTabIndex_ \"" + tabText +
                                        "\" is not a tab number (a whole number from 0)");
    }
    // A number that cannot be used costs only its own field, which keeps its
    // value (0 in an element row): never the rest of the record or the row.
    if (writing) {
        document.ValueDouble("Temperature_K_", Temperature_K_, Temperature_K_);
    } else {
        std::string problem;
        ReadNumber(document, "Temperature_K_", Temperature_K_, false, problem);
        if (!problem.empty())
            UnusedIniEntries_.push_back(problem);
    }
    document.ValueBool("IsUseAnomalous_", IsUseAnomalous_, IsUseAnomalous_);
    document.ValueBool("IsUseDebye_", IsUseDebye_, IsUseDebye_);
    document.ValueBool("IsUseUiso_", IsUseUiso_, IsUseUiso_);
    if (writing)
        document.ValueVectorDouble("PhotonEnergyList_keV", PhotonEnergyList_keV);
    else
        ReadNumberList(document, "PhotonEnergyList_keV", PhotonEnergyList_keV, UnusedIniEntries_);
    // The rows of "Anormalous" keep their places (those of the form).
    std::vector<std::string> unusable;
    std::vector<ElementRow> rows = ListElementRow_;
    if (LoadSaveListElementRow(document, "Anormalous", "i", rows, &unusable) && !writing) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (!unusable[i].empty())
                UnusedIniEntries_.push_back(EntryText("Anormalous", i, rows[i].Element, unusable[i]));
        ListElementRow_.swap(rows);
    }
    // The rows in use hold the latest values of their elements; in read mode
    // they are the only ones an older file holds.
    if (writing)
        RememberElementValues();
    std::vector<ElementRow> values;
    for (const auto& entry : ElementValues_)
        values.push_back(entry.second);
    if (LoadSaveListElementRow(document, "ElementValues", "i", values, &unusable) && !writing) {
        ElementValues_.clear();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const ElementRow& row = values[i];
            if (ElementValues_.count(row.Element) != 0) {
                UnusedIniEntries_.push_back(
                    EntryText("ElementValues", i, row.Element,
                              "a second entry of " + row.Element + " (the first one is taken)"));
                continue;
            }
            if (!unusable[i].empty())
                UnusedIniEntries_.push_back(EntryText("ElementValues", i, row.Element, unusable[i]));
            if (!row.Element.empty())
                ElementValues_.emplace(row.Element, row);
        }
    }
    if (!writing)
        RememberElementValues();
    document.CloseRack(rackName);
    return true;
}

bool LoadSaveElementRow(LwBarnXml& document, const std::string& rackName, ElementRow& row,
                        std::string* unusable)
{
    if (!document.OpenRack(rackName))
        return false;
    const std::string element = row.Element;
    document.ValueString("Element", row.Element, element);
    if (document.IsWriteMode()) {
        document.ValueDouble("F1", row.F1, row.F1);
        document.ValueDouble("F2", row.F2, row.F2);
        document.ValueDouble("Debye_K_", row.Debye_K_, row.Debye_K_);
    } else {
        std::string problem;
        ReadNumber(document, "F1", row.F1, false, problem);
        ReadNumber(document, "F2", row.F2, false, problem);
        ReadNumber(document, "Debye_K_", row.Debye_K_, true, problem);
        if (unusable != nullptr)
            *unusable = problem;
    }
    document.CloseRack(rackName);
    return true;
}

bool LoadSaveListElementRow(LwBarnXml& document, const std::string& listName, const std::string& itemName,
                            std::vector<ElementRow>& list, std::vector<std::string>* unusable)
{
    // Read into lists of their own, so that a document that fails part-way
    // leaves the rows held before.
    std::vector<ElementRow> rows;
    std::vector<std::string> problems;
    if (!document.IsWriteMode()) {
        if (!LoadSaveList(document, listName, itemName, rows,
                          [&problems](ElementRow& row, LwBarnXml& doc, const std::string& name) {
                              std::string problem;
                              if (!LoadSaveElementRow(doc, name, row, &problem))
                                  return false;
                              problems.push_back(problem);
                              return true;
                          }))
            return false;
        list.swap(rows);
        if (unusable != nullptr)
            unusable->swap(problems);
        return true;
    }
    return LoadSaveList(document, listName, itemName, list,
                        [](ElementRow& row, LwBarnXml& doc, const std::string& name) {
                            return LoadSaveElementRow(doc, name, row);
                        });
}

void SimulationSettings::RememberElementValues()
{
    RememberElementValues(ListElementRow_);
}

void SimulationSettings::RememberElementValues(const std::vector<ElementRow>& rows)
{
    std::set<std::string> seen;
    for (const ElementRow& row : rows)
        if (!row.Element.empty() && seen.insert(row.Element).second)
            ElementValues_[row.Element] = row;
}

ElementRow SimulationSettings::ElementValues(const std::string& symbol, int atomicNumber) const
{
    const auto remembered = ElementValues_.find(symbol);
    if (remembered != ElementValues_.end())
        return remembered->second;
    ElementRow row;
    row.Element = symbol;
    const auto listed = Calculation_.DebyeTemperatures.find(atomicNumber);
    if (listed != Calculation_.DebyeTemperatures.end())
        row.Debye_K_ = listed->second;
    return row;
}

void SimulationSettings::BuildElementMap()
{
    HologramCalculation& c = Calculation_;
    c.ElementMap.clear();
    for (const ElementRow& source : ListElementRow_) {
        ElementRow row = source;
        if (row.Element.empty())
            continue;
        if (!IsUseAnomalous_)
            row.F1 = row.F2 = 0;
        if (!IsUseDebye_)
            row.Debye_K_ = 0;
        c.ElementMap.emplace(row.Element, row);
    }
    c.Temperature_K = Temperature_K_;
    c.IsDrawDampingFunction = IsDrawDampingFunction_;
    c.IsNotUseEmitterVibration = IsNotUseEmitterVibration_;
    c.IsUseUiso = IsUseUiso_;
}

LwDocPattern& SimulationSettings::Document(LwProjection projection)
{
    switch (projection.GetKind()) {
    case LwProjection::AzimuthalEquidistant: return DocAzimuthalEquidistant_;
    case LwProjection::EquidistantCylindrical: return DocEquidistantCylindrical_;
    case LwProjection::Gnomonic: return DocDiana_;
    case LwProjection::Stereographic: return DocStereoProjection_;
    case LwProjection::Orthographic: return DocOrthographic_;
    }
    throw LwError("Undefined mapping method");
}
