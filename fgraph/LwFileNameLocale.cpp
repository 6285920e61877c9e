/*
 * Sets the C.UTF-8 character classification into the process-wide C++ locale, keeping its other
 * facets.
 */
#include "fgraph/LwFileNameLocale.h"

#include <locale>

const char* const kFileNameCtypeLocale = "C.UTF-8";

void SetGlobalLocaleJapanese()
{
    std::locale::global(std::locale(std::locale(), kFileNameCtypeLocale, std::locale::ctype));
}
