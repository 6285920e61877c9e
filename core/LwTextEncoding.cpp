/*
 * Rejects text that is plainly not UTF-8: a UTF-16 or UTF-32 byte-order mark, or a NUL byte, whose
 * line the error names.
 */
#include "core/LwTextEncoding.h"

#include "core/LwError.h"
#include "core/TextUtilities.h"

namespace {

// The line of the byte at `position`, counted from 1, lines ending as the
// header says.
int LineOf(const std::string& text, std::size_t position)
{
    int line = 1;
    std::size_t at = text.find_first_of("\r\n");
    // Each line end found before `position` adds one line; the search resumes where NextLineStart
    // puts it.
    while (at < position) {
        ++line;
        at = text.find_first_of("\r\n", NextLineStart(text, at));
    }
    return line;
}

}  // namespace

void CheckUtf8Text(const std::string& text)
{
    const auto begins = [&](const char* mark, std::size_t size) {
        return text.compare(0, size, mark, size) == 0;
    };
    // UTF-32 is tested first, because its little-endian mark FF FE 00 00 also begins with the
    // UTF-16 little-endian mark FF FE.
    const char* utf = begins("\xFF\xFE\0\0", 4) || begins("\0\0\xFE\xFF", 4) ? "32"
                      : begins("\xFF\xFE", 2) || begins("\xFE\xFF", 2)       ? "16"
                                                                             : nullptr;
    if (utf != nullptr)
        throw LwError(std::string("The file is UTF-") + utf + " text (it begins with a UTF-" + utf +
                      " byte-order mark), not UTF-8 or ASCII text");
    // Text without a mark may still be UTF-16, whose ASCII characters carry NUL bytes.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        throw LwError("The file is not UTF-8 or ASCII text: line " + IntToString(LineOf(text, nul)) +
                      " holds a NUL byte, as UTF-16 text does");
}
