#pragma once
// Puts the process-wide C++ locale (and with it C's) back as it was when
// the guard was made. For tests of code that sets it (the file-name locale
// of the file dialogs, the graph's export, the program's paths): another
// test of the same process expects the locale it started with.

#include <locale>

class GlobalLocaleGuard
{
public:
    GlobalLocaleGuard() = default;
    GlobalLocaleGuard(const GlobalLocaleGuard&) = delete;
    GlobalLocaleGuard& operator=(const GlobalLocaleGuard&) = delete;
    ~GlobalLocaleGuard() { std::locale::global(saved_); }

private:
    std::locale saved_;
};
