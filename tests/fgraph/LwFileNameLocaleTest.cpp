#include "fgraph/LwFileNameLocale.h"
#include "GlobalLocaleGuard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <locale>

namespace {
namespace LwFileNameLocaleTestFile {

TEST(LwFileNameLocale, GlobalLocaleTakesTheUtf8ClassificationOnly)
{
    const GlobalLocaleGuard restore;
    const std::locale before = std::locale();
    SetGlobalLocaleJapanese();
    const std::locale now = std::locale();
    EXPECT_NE(now.name(), before.name());
    // The ctype facet is the UTF-8 one, the other categories stay classic.
    EXPECT_EQ(std::locale(now, std::locale::classic(), std::locale::ctype).name(), before.name());
    EXPECT_TRUE(std::isalpha(L'\u00E9', now));
    EXPECT_FALSE(std::isalpha(L'\u00E9', std::locale::classic()));
}

}  // namespace LwFileNameLocaleTestFile
}  // namespace
