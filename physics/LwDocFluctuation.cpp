#include "physics/LwDocFluctuation.h"

#include "core/LwBarnXml.h"
#include "core/LwTypes.h"

#include <string>
#include <utility>
#include <vector>

void LwDocFluctuation::ReadDebyeTemperatures(LwBarnXml& document)
{
    const std::string list = "DebyeTemperature_K_";
    if (!document.OpenRack(list))
        return;
    std::vector<double> temperatures;
    LDouble value = 0;
    while (document.ValueWholeNumber("i", value, 0, [&] {
        return "Debye temperature " + std::to_string(temperatures.size() + 1) + " in " + list;
    }))
        temperatures.push_back(static_cast<double>(value));
    DebyeTemperature_K_ = std::move(temperatures);
    document.CloseRack(list);
}

bool LwDocFluctuation::LoadSave(LwBarnXml& document)
{
    return LoadSaveRack(document, "DocFluctuation");
}

bool LwDocFluctuation::LoadSaveRack(LwBarnXml& document, const std::string& rackName)
{
    if (!document.OpenRack(rackName))
        return false;
    // The temperature is stored as a long double element (six significant digits).
    // In read mode each number is one whole number as written (cmd_drev
    // checks the values themselves).
    LDouble temperature = Temperature_K_;
    document.ValueWholeNumber("Temperature_K_", temperature, temperature,
                              [] { return std::string("Temperature_K_"); });
    Temperature_K_ = static_cast<double>(temperature);
    document.ValueVectorString("DebyeElement_", DebyeElement_);
    if (document.IsWriteMode())
        document.ValueVectorDouble("DebyeTemperature_K_", DebyeTemperature_K_);
    else
        ReadDebyeTemperatures(document);
    // A switch is "true" or "false": a typed "True" is refused rather than
    // read as the switch left as it was.
    for (auto [name, flag] : {std::pair<const char*, bool*>{"IsUseUisoInCluster_", &IsUseUisoInCluster_},
                              {"IsUseUisoEinsteinModel_", &IsUseUisoEinsteinModel_},
                              {"IsUseUisoDebyeModel_", &IsUseUisoDebyeModel_}})
        document.ValueFlag(name, *flag, [name = name] { return std::string(name); });
    document.CloseRack(rackName);
    return true;
}
