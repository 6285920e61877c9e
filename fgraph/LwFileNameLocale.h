#pragma once
// The locale whose character classification the file-name work uses.

// The UTF-8 classification, since Linux file names are UTF-8 bytes.
extern const char* const kFileNameCtypeLocale;
// Makes the process-wide C++ locale a copy of the current one with the
// character classification of kFileNameCtypeLocale. The locale library's
// exception passes when that locale is missing.
void SetGlobalLocaleJapanese();
