/*
 * Builds or reads one viewer message against a numbered command table whose rows carry trait
 * flags. The constructor fills the name and number maps from the table, stopping after 105 for
 * velmora. SetFunctionNumber writes the command's name under "cmd" and records the number.
 * CreatesObject and AsksWindowKind then look that number's traits up again. The other Pack/Unpack
 * helpers read or write elements inside the call element "i0", so they belong between OpenCmd and
 * CloseCmd.
 */
#include "plugin/LwCmdPackUnpack.h"

#include "core/LwError.h"
#include "imageops/LwInt32Matrix.h"
#include "plugin/LwPluginErrors.h"

#include <algorithm>

namespace {

// What the client knows of a command beyond its name, as flags.
enum CommandTrait : std::uint8_t {
    // Each trait is a single bit, so a row may combine them (48 carries kSeries | kAsksKind), and
    // each query tests its own bit with &.
    kPlain = 0,
    // A command of a series window: a viewer that lost the window or the
    // entry says so in "ReturnCode" rather than in a failed exchange.
    kSeries = 1,
    // A command that makes something new in the viewer (a window, a region,
    // a line): sent twice, it makes two.
    kCreates = 2,
    // A command that only asks what kind of window an id is: it reads and
    // writes no window.
    kAsksKind = 4,
    // A write of an image window's pixels, keys or caption: a viewer that
    // cannot take it (a block it cannot attach, a window it lacks) says so in
    // "ReturnCode".
    kWrites = 8,
};

// One table row; a row written with only two fields gets kPlain through the default member value.
struct CommandEntry
{
    std::int32_t number;
    const char* name;
    std::uint8_t traits = kPlain;
};

// The viewer's commands by number; velmora's table is the first 104 rows
// (up to 105).
const CommandEntry kCommandTable[] = {
    {1, "Update"},
    {2, "WindowListIDGet"},
    {3, "WindowClose"},
    {4, "WindowGetFocusedID"},
    {5, "WindowGetIDbyIndex"},
    {6, "WindowSetIsLock"},
    {7, "ImageNewWindow", kCreates},
    {8, "ImageGet"},
    {9, "ImageSet", kWrites},
    {10, "ImageLoad"},
    {11, "ImageSaveAsXml"},
    {12, "ImageSaveAsBMP"},
    {13, "ImageSaveAsJPG"},
    {14, "ImageSaveAsPNG"},
    {15, "SetFileName"},
    {16, "GetFileName"},
    {17, "SetCaption", kWrites},
    {18, "GetCaption"},
    {19, "SetIsSaved"},
    {20, "GetIsSaved"},
    {21, "GetIsModeImage", kAsksKind},
    {22, "ImageDispGetMinMax"},
    {23, "ImageDispSetMinMax"},
    {24, "ImageDispSetErrMinMax"},
    {25, "ImageDispSetErrMin"},
    {26, "ImageDispSetErrMax"},
    {27, "RegionAdd", kCreates},
    {28, "RegionClear"},
    {29, "RegionCopyFrom"},
    {30, "RegionSearchByName"},
    {31, "RegionGetIDFocused"},
    {32, "RegionGetIDList"},
    {33, "RegionGet"},
    {34, "RegionSet"},
    {35, "RegionDrawingAdd", kCreates},
    {37, "RegionPolygonGetVertexList"},
    {38, "RegionPolygonSetVertexList"},
    {39, "RegionDrawingClear"},
    {40, "RegionDrawingAddLine", kCreates},
    {41, "RegionDrawingAddRectangle", kCreates},
    {42, "RegionDrawingAddEllipse", kCreates},
    {43, "RegionGetIMinMaxAverage"},
    {44, "LineAdd", kCreates},
    {45, "LineGetIDList"},
    {46, "LineGetProperty"},
    {47, "LineSetProperty"},
    {48, "GetIsModeSeries", kSeries | kAsksKind},
    {49, "SeriesNewWindow", kSeries | kCreates},
    {50, "SeriesSave", kSeries},
    {51, "SeriesGetCount", kSeries},
    {52, "SeriesListValueGet", kSeries},
    {53, "SeriesListValueSet", kSeries},
    {54, "SeriesListValueClear", kSeries},
    {55, "SeriesImageIndexSetWithLoadImage", kSeries},
    {56, "SeriesImageIndexSet", kSeries},
    {57, "SeriesImageIndexGet", kSeries},
    {58, "SeriesImageSave", kSeries},
    {59, "SeriesGetCurrentIndex", kSeries},
    {60, "SeriesGetFileName", kSeries},
    {61, "ImageKeyDoubleGet"},
    {62, "ImageKeyDoubleSet", kWrites},
    {63, "ImageKeyStringGet"},
    {64, "ImageKeyStringSet", kWrites},
    {65, "SeriesKeyDoubleGet", kSeries},
    {66, "SeriesKeyDoubleSet", kSeries},
    {67, "SeriesKeyStringGet", kSeries},
    {68, "SeriesKeyStringSet", kSeries},
    {69, "SeriesIndexKeyDoubleGet", kSeries},
    {70, "SeriesIndexKeyDoubleSet", kSeries},
    {71, "SeriesIndexKeyStringGet", kSeries},
    {72, "SeriesIndexKeyStringSet", kSeries},
    {73, "PluginOpenDialog"},
    {74, "PluginSetClientName"},
    {75, "ImageBitmapCopyToClipboard"},
    {76, "ImageGetSize"},
    {77, "FIImageGetBySharedMemory"},
    {78, "FIImageSetBySharedMemory", kWrites},
    {79, "FIImage3DNewWindow", kCreates},
    {80, "FIImage3DGetBySharedMemory"},
    {81, "FIImage3DSetBySharedMemory"},
    {82, "FIGetIsModeImage3D"},
    {83, "FIWaveNewWindow", kCreates},
    {84, "FIWaveSet"},
    {85, "FIWaveGet"},
    {86, "FIWaveGetColor"},
    {87, "FIWaveSetColor"},
    {88, "FIGetIsModeWave"},
    {89, "FIImageSetChannel"},
    {90, "FIImageGetCurrentChannel"},
    {91, "FIImageGetChannelCount"},
    {92, "FIImageSetChannelByIndex"},
    {93, "SeriesSaveRenew", kSeries},
    {94, "SeriesIndexKeyStringSetItem", kSeries},
    {95, "SeriesIndexKeyDoubleSetItem", kSeries},
    {96, "SeriesKeyStringSetItem", kSeries},
    {97, "SeriesKeyDoubleSetItem", kSeries},
    {98, "ImageKeyStringSetItem", kWrites},
    {99, "ImageKeyDoubleSetItem", kWrites},
    {100, "WindowListIDAndCaptionGet"},
    {101, "ModeChangeImage"},
    {102, "ModeChangeWave"},
    {103, "ModeChangeImage3D"},
    {104, "GetIsLoaded"},
    {105, "SetIsLoaded"},
    {106, "FIWaveSetWithColor"},
    {107, "ImageLoadInWindow"},
    {108, "ImageFlipVertical"},
    {109, "RegionGetListIdIMinMaxAverageColor"},
};

// InitFunctionTable stops at the first row above this number, so velmora gets rows 1 to 105
// without 36.
constexpr std::int32_t kLastVelmoraCommand = 105;

// Clamps to 0..255, for example -5 to 0, 300 to 255, 128 unchanged.
std::int32_t Clamp255(std::int32_t v)
{
    return std::min<std::int32_t>(255, std::max<std::int32_t>(0, v));
}

// The traits of command `number`; kPlain for a number the table lacks.
std::uint8_t TraitsOf(std::int32_t number)
{
    // Linear search of the whole table on every query; a number with no row falls through to
    // end().
    const auto* entry = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                                     [number](const CommandEntry& e) { return e.number == number; });
    return entry == std::end(kCommandTable) ? std::uint8_t{kPlain} : entry->traits;
}

}  // namespace

// table_ is set in the initializer list before the body runs, so InitFunctionTable sees the right
// program's table.
LwCmdPackUnpack::LwCmdPackUnpack(const std::string& mode, LwCommandTable table)
    : LwPackUnpack(mode, KindXml), table_(table)
{
    InitFunctionTable();
}

LwCmdPackUnpack::~LwCmdPackUnpack() = default;

void LwCmdPackUnpack::RegisterFunction(std::int32_t number, const std::string& name)
{
    // A later registration of the same name or number replaces the earlier mapping in that map.
    nameToNumber_[name] = number;
    numberToName_[number] = name;
}

void LwCmdPackUnpack::InitFunctionTable()
{
    for (const CommandEntry& entry : kCommandTable) {
        // Using break rather than continue depends on the table rows being in ascending number
        // order.
        if (table_ == LwCommandTable::Velmora && entry.number > kLastVelmoraCommand)
            break;
        RegisterFunction(entry.number, entry.name);
    }
}

std::string LwCmdPackUnpack::FunctionName(std::int32_t number) const
{
    const auto it = numberToName_.find(number);
    return it == numberToName_.end() ? std::string() : it->second;
}

void LwCmdPackUnpack::SetFunctionNumber(std::int32_t number)
{
    const auto it = numberToName_.find(number);
    // The throw comes before anything is packed, so the request and functionNumber_ stay as they
    // were.
    if (it == numberToName_.end())
        throw LwError("Undefiend function number");
    // The packer gets a copy, so nothing it does to the string can alter the table's entry.
    std::string name = it->second;
    Packer().PackUnpackString(cmdKey_, name);
    functionNumber_ = number;
}

bool LwCmdPackUnpack::IsSeriesCommand(std::int32_t number)
{
    return (TraitsOf(number) & kSeries) != 0;
}

bool LwCmdPackUnpack::SaysRefusal(std::int32_t number)
{
    // True when the command carries kSeries or kWrites.
    return (TraitsOf(number) & (kSeries | kWrites)) != 0;
}

bool LwCmdPackUnpack::CreatesObject() const
{
    return (TraitsOf(functionNumber_) & kCreates) != 0;
}

bool LwCmdPackUnpack::OpenCmdIndex(std::int32_t index)
{
    // The element name is "i" followed by the index, so cmdIndex_ 0 gives "i0".
    return LwPluginErrors::Wrap("bool LwCmdPackUnpack::OpenCmdIndex(int32_t)",
                                [&] { return Packer().OpenElement("i" + std::to_string(index)); });
}

void LwCmdPackUnpack::CloseCmdIndex(std::int32_t index)
{
    LwPluginErrors::Wrap("void LwCmdPackUnpack::CloseCmdIndex(int32_t)",
                         [&] { Packer().CloseElement("i" + std::to_string(index)); });
}

bool LwCmdPackUnpack::OpenCmd()
{
    return LwPluginErrors::Wrap("bool LwCmdPackUnpack::OpenCmd()", [&] { return OpenCmdIndex(cmdIndex_); });
}

void LwCmdPackUnpack::CloseCmd()
{
    LwPluginErrors::Wrap("void LwCmdPackUnpack::CloseCmd()", [&] { CloseCmdIndex(cmdIndex_); });
}

bool LwCmdPackUnpack::PackUnpackWindowID(std::int32_t& id)
{
    // namedWindow_ takes the id whatever the packer returned; when reading, that is the reply's
    // id, or the caller's value if the element is absent.
    const bool done = Packer().PackUnpackInt32("IDDocChildWindow", id);
    namedWindow_ = id;
    return done;
}

bool LwCmdPackUnpack::AsksWindowKind() const
{
    return (TraitsOf(functionNumber_) & kAsksKind) != 0;
}

bool LwCmdPackUnpack::PackUnpackIndex(std::int32_t& index)
{
    return Packer().PackUnpackInt32("index", index);
}

bool LwCmdPackUnpack::PackUnpackColor(const std::string& name, LwColorRgb& color)
{
    // Returning false at once when the element is absent leaves every component of the caller's
    // colour untouched.
    LwPackUnpackCustom& p = Packer();
    if (!p.OpenElement(name))
        return false;
    // The copy is packed, so a request carries the caller's raw components; only the stored result
    // is clamped. For example, r = 300 goes out as 300 and the caller's r becomes 255. When
    // reading, a component the reply lacks keeps the caller's value before clamping.
    LwColorRgb c = color;
    p.PackUnpackInt32("r", c.r);
    p.PackUnpackInt32("g", c.g);
    p.PackUnpackInt32("b", c.b);
    color.r = Clamp255(c.r);
    color.g = Clamp255(c.g);
    color.b = Clamp255(c.b);
    p.CloseElement(name);
    return true;
}

bool LwCmdPackUnpack::PackUnpackIDList(LwInt32Matrix& ids, bool base64b)
{
    // Only the format string changes: "bb" when base64b is true, "b" otherwise.
    return Packer().PackUnpackInt32Matrix("IDList", ids, base64b ? "bb" : "b");
}

void LwCmdPackUnpack::PackUnpackRegion(std::string& regionType, float& cx, float& cy, float& w, float& h,
                                       LwColorRgb& color, bool& isMovable, std::string& name)
{
    // The results of the element calls are ignored; when reading, each absent element leaves its
    // argument as it was. The order of the elements is fixed.
    StringValue("regionType", regionType);
    FloatValue("cx", cx);
    FloatValue("cy", cy);
    FloatValue("w", w);
    FloatValue("h", h);
    PackUnpackColor("color", color);
    Packer().PackUnpackBool("isMovable", isMovable);
    StringValue("name", name);
}

bool LwCmdPackUnpack::PutFilenameUtf8(std::string& fileName)
{
    // All three Put helpers pack a single named element and pass on the packer's result.
    return StringValue("filenameUtf8", fileName);
}

bool LwCmdPackUnpack::PutCaption(std::string& caption)
{
    return StringValue("caption", caption);
}

bool LwCmdPackUnpack::PutSeriesIndexKeyDouble(DoubleMap& keys)
{
    return Packer().PackUnpackDoubleMap("SeriesIndexKeyDouble", keys);
}
