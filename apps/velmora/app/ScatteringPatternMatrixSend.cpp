/*
 * Sends a computed scattering-pattern image to the viewer. It opens or reuses a result window
 * through the mark, then attaches axis ranges, the inputs and the element symbol as named values,
 * along with a caption built from the symbol, the energy and the radial exponent. The X axis is
 * converted from Å to nm, and Y spans -1 to 1. For example, for Fe at 10 keV with exponent 2, the
 * caption is "xfh_spattern_Fe_10000(eV)RadialExponent=2".
 */
#include "apps/velmora/app/ScatteringPatternMatrixSend.h"

#include "core/LwConstants.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerWindow.h"
#include "apps/resultsend/LwResultWindow.h"
#include "apps/resultsend/LwSendResultWhole.h"

#include <QString>

#include <cstdint>

void SendScatteringPatternMatrix(LwPluginFuncZyvra& client, LwViewerWindow& window, LwResultMark& mark,
                                 const LwFloatMatrix& image, const ScatteringMatrixInputs& in)
{
    const int rn = RadialCount(in);
    const int zn = CosZCount(in);
    const std::string symbol = ScatteringMatrixSymbol(in);
    const double energy_eV = in.Energy_keV * 1000.0;
    // The window id comes through the mark, so a retry sends into the window that the first try
    // opened.
    const std::int32_t id = LwResultImageWindow(client, mark, window);
    LwInfoValueMap numbers;
    numbers["__Axis.X.Min"] = {in.RMin_A * LwConst::NanometrePerAngstrom};
    numbers["__Axis.X.Max"] = {in.RMax_A * LwConst::NanometrePerAngstrom};
    numbers["__Axis.Y.Min"] = {-1.0};
    numbers["__Axis.Y.Max"] = {1.0};
    numbers["_spattern_hv_eV"] = {energy_eV};
    numbers["_spattern_rmin"] = {in.RMin_A};
    numbers["_spattern_rn"] = {static_cast<double>(rn)};
    numbers["_spattern_rstep"] = {in.RStep_A};
    numbers["_spattern_zn"] = {static_cast<double>(zn)};
    numbers["_spattern_ek"] = {energy_eV};
    numbers["_radial_exponent"] = {in.RadialExponent};
    LwPluginFuncZyvra::StringMap texts;
    texts["__Axis.X.Name"] = {"Atomic distance"};
    texts["__Axis.X.Unit"] = {"nm"};
    texts["__Axis.Y.Name"] = {"z"};
    texts["__Axis.Y.Unit"] = {""};
    texts["Element"] = {symbol};
    const QString caption = "xfh_spattern_" + QString::fromStdString(symbol) + "_" +
                            QString::number(energy_eV, 'g', 6) + "(eV)" +
                            "RadialExponent=" + QString::number(in.RadialExponent, 'g', 6);
    LwSendMarkedWindow(client, mark, id, numbers, image, texts, caption.toUtf8().toStdString());
    // The views are refreshed only after the image and all of its values have been sent.
    client.UpdateAll();
}
