// The line join of LwQBarnFile, its work counted outside it: this binary
// replaces memchr, through which the join and std::string's searches look at
// the text, so it holds only the tests that count those looks.

#include "core/LwQBarnFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <dlfcn.h>
#include <string>

namespace {

bool gCounting = false;
// The bytes the searches looked at while gCounting: up to and with the byte
// found, or all they were given.
std::size_t gLooked = 0;

}  // namespace

// Every memchr of the process passes here: searches by the C library's own,
// and counts the bytes while a test asks for it.
extern "C" void* LwCountingMemchr(const void* bytes, int c, std::size_t n) noexcept __asm__("memchr");
extern "C" void* LwCountingMemchr(const void* bytes, int c, std::size_t n) noexcept
{
    using Memchr = void* (*)(const void*, int, std::size_t);
    static const auto next = reinterpret_cast<Memchr>(dlsym(RTLD_NEXT, "memchr"));
    void* const found = next(bytes, c, n);
    if (gCounting) {
        const auto* const begin = static_cast<const char*>(bytes);
        gLooked +=
            found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) + 1 : n;
    }
    return found;
}

namespace {
namespace LwQBarnFileLineJoinTestFile {

// The lines of a text are joined in one pass over it: however many lines
// there are, the join looks at no byte more than twice, and gives the lines
// without their ends, each cut at its NUL.
TEST(QBarnFile, LineJoinLooksAtEachByteAtMostTwice)
{
    using namespace std::string_literals;
    // The counting itself: a search of 1,001 bytes for its last one.
    const std::string probe = std::string(1000, 'a') + "b";
    gLooked = 0;
    gCounting = true;
    const std::size_t at = probe.find('b');
    gCounting = false;
    ASSERT_EQ(at, 1000u);
    ASSERT_EQ(gLooked, 1001u) << "memchr is not this binary's";

    struct Case
    {
        const char* what;
        std::string line;
        std::string joined;
    };
    const Case cases[] = {
        {"short lines", "<i>7</i>\n", "<i>7</i>"},
        {"CR LF", "<i>7</i>\r\n", "<i>7</i>"},
        {"blank lines", "\n", ""},
        {"a NUL in each line", "<i>7</i>\0junk\n"s, "<i>7</i>"},
    };
    const int lines = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "<l>\n", joined = "<l>";
        for (int k = 0; k < lines; ++k) {
            text += c.line;
            joined += c.joined;
        }
        text += "</l>";
        joined += "</l>";
        const std::size_t size = text.size();
        gLooked = 0;
        gCounting = true;
        JoinStreamLinesInPlace(text);
        gCounting = false;
        EXPECT_EQ(text, joined);
        EXPECT_GT(gLooked, 0u);
        EXPECT_LE(gLooked, 2 * size);
    }
}

}  // namespace LwQBarnFileLineJoinTestFile
}  // namespace
