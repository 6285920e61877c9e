#pragma once
// The keys that every halvane result takes over from its source window.

#include "core/LwInfoMap.h"
#include "plugin/LwPluginFuncZyvra.h"

#include <cstdint>

// The number keys and text keys of a viewer window, read once from the
// source and written unchanged (but for the log appended to the text keys)
// to each new window.
struct RfaImageKeys
{
    LwInfoValueMap number;
    LwInfoStringMap text;

    // Two requests each.
    void Read(LwPluginFuncZyvra& client, std::int32_t window);
    void Write(LwPluginFuncZyvra& client, std::int32_t window) const;
};
