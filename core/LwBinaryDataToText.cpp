/*
 * Converts byte blocks to one of three printable text forms and back. Encoding goes through ToText
 * to either the header form (a hex count, then little-endian 6-bit groups) or RFC 4648 base64.
 * Decoding goes through ToBinary, ToBinaryInto or DecodedCount. Each path first validates the text
 * with DecodedCount, then writes the groups through DecodeGroups. The constructor fills the two
 * alphabets and their reverse tables once; every method only reads them, so one object can be
 * shared by const calls.
 */
#include "core/LwBinaryDataToText.h"

#include "core/LwError.h"
#include "core/LwMemoryError.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

namespace {

constexpr char kCustomAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-";
constexpr char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof kCustomAlphabet == 65, "the custom alphabet has 64 characters");
static_assert(sizeof kStandardAlphabet == 65, "the standard alphabet has 64 characters");

constexpr size_t kCountDigits = 8;  // "%08lx" count field of the header form

template <typename Alphabet, typename Table>
void BuildAlphabet(const char (&letters)[65], Alphabet& alphabet, Table& decode)
{
    // Zeroing the table first means any character outside the alphabet, '=' included, decodes as
    // 0, the alphabet's zero character.
    decode.fill(0);
    for (size_t i = 0; i < 64; ++i) {
        alphabet[i] = letters[i];
        // The cast to unsigned char keeps bytes above 127 from indexing the table with a negative
        // value.
        decode[static_cast<unsigned char>(letters[i])] = static_cast<unsigned char>(i);
    }
}

// Groups of three bytes that hold `count` bytes; an empty block still has one
// (all-zero) group in the header form.
std::int64_t HeaderGroups(std::int64_t count)
{
    // Rounds up to whole groups: 4 bytes give (4 - 1) / 3 + 1 = 2 groups, and 3 bytes give 1.
    return count == 0 ? 1 : (count - 1) / 3 + 1;
}

// Accepts upper-case digits as well, although ToTextHeader writes only lower case.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Turns both allocation failures into LwMemoryError, so callers meet one error type. The caller
// fills a local vector and swaps it in only on success, which leaves its outputs unchanged on
// failure.
void ObtainBuffer(std::vector<unsigned char>& buffer, size_t size)
{
    try {
        buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        throw LwMemoryError("Memory cannot allocate");
    } catch (const std::length_error&) {
        throw LwMemoryError("Memory cannot allocate");
    }
}

// Writes the first `size` bytes of the groups of a checked text into `out`
// (at most 3 per group of four characters; the last group may be cut short).
// RFC 4648 groups put the first character in the high bits, the header
// form's in the low bits; '=' is outside the alphabets and decodes as 0.
template <bool StandardBase64>
void DecodeGroupsOf(const unsigned char* in, unsigned char* out, std::uint64_t size,
                    const std::array<unsigned char, 256>& d)
{
    // Each group of four characters yields a 24-bit value v. The RFC form reads it big-endian and
    // the header form little-endian, mirroring the two encoders.
    const auto group = [&d](const unsigned char* g, unsigned char* b) {
        if constexpr (StandardBase64) {
            const std::uint32_t v = (std::uint32_t(d[g[0]]) << 18) | (std::uint32_t(d[g[1]]) << 12) |
                                    (std::uint32_t(d[g[2]]) << 6) | d[g[3]];
            b[0] = static_cast<unsigned char>(v >> 16);
            b[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            b[2] = static_cast<unsigned char>(v & 0xFF);
        } else {
            const std::uint32_t v = d[g[0]] | (std::uint32_t(d[g[1]]) << 6) | (std::uint32_t(d[g[2]]) << 12) |
                                    (std::uint32_t(d[g[3]]) << 18);
            b[0] = static_cast<unsigned char>(v & 0xFF);
            b[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
            b[2] = static_cast<unsigned char>(v >> 16);
        }
    };
    const std::uint64_t whole = size / 3;
    for (std::uint64_t g = 0; g < whole; ++g, in += 4, out += 3)
        group(in, out);
    const std::uint64_t rest = size - 3 * whole;
    if (rest > 0) {
        // The tail group is decoded into scratch space and only `rest` bytes are copied. This lets
        // `out` hold exactly `size` bytes, which ToBinaryInto relies on.
        unsigned char last[3];
        group(in, last);
        std::copy(last, last + rest, out);
    }
}

// DecodeGroupsOf for a whole text of either form (the header form's groups
// follow its count field).
void DecodeGroups(std::string_view text, unsigned char* out, std::uint64_t size, bool standardBase64,
                  const std::array<unsigned char, 256>& d)
{
    // The text has already passed DecodedCount, so a header text is at least kCountDigits long and
    // holds enough groups for `size`.
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    if (standardBase64)
        DecodeGroupsOf<true>(in, out, size, d);
    else
        DecodeGroupsOf<false>(in + kCountDigits, out, size, d);
}

}  // namespace

LwBinaryDataToText::LwBinaryDataToText()
{
    BuildAlphabet(kCustomAlphabet, customAlphabet_, customDecode_);
    BuildAlphabet(kStandardAlphabet, standardAlphabet_, standardDecode_);
}

void LwBinaryDataToText::ToText(const void* bytes, int count, std::string& text, bool useStandardAlphabet,
                                bool standardBase64) const
{
    if (standardBase64) {
        ToTextBase64(bytes, count, text);
        return;
    }
    // The header encoder takes the alphabet as a parameter, so both header variants share one
    // routine.
    ToTextHeader(static_cast<const unsigned char*>(bytes), count, text,
                 useStandardAlphabet ? standardAlphabet_ : customAlphabet_);
}

void LwBinaryDataToText::ToTextHeader(const unsigned char* b, int count, std::string& text,
                                      const Alphabet& a) const
{
    if (count < 0)
        throw LwError("Size Error");
    assert(b != nullptr || count == 0);
    const std::int64_t groups = HeaderGroups(count);
    // For example, 4 bytes give 8 + 4 * 2 = 16 characters, and 0 bytes give 12.
    text.assign(kCountDigits + 4 * static_cast<size_t>(groups), '\0');
    char* out = &text[0];

    static const char kHex[] = "0123456789abcdef";
    // The count field is written most significant digit first: 255 becomes "000000ff".
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    for (size_t i = 0; i < kCountDigits; ++i)
        out[i] = kHex[(n >> (4 * (kCountDigits - 1 - i))) & 0xF];
    out += kCountDigits;

    // Whole groups straight from the input, then the last one zero-filled.
    const size_t whole = static_cast<size_t>(count) / 3;
    for (size_t g = 0; g < whole; ++g, b += 3, out += 4) {
        // b0 fills the low bits, and out[0] takes the low six of them. This is the reverse of
        // base64's digit order.
        const std::uint32_t v = b[0] | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16);
        out[0] = a[v & 63];
        out[1] = a[(v >> 6) & 63];
        out[2] = a[(v >> 12) & 63];
        out[3] = a[v >> 18];
    }
    const size_t rest = static_cast<size_t>(count) - 3 * whole;
    // An empty block still gets one group of four alphabet zero characters, matching
    // HeaderGroups(0) == 1.
    if (rest > 0 || count == 0) {
        std::uint32_t v = 0;
        for (size_t k = 0; k < rest; ++k)
            v |= std::uint32_t(b[k]) << (8 * k);
        out[0] = a[v & 63];
        out[1] = a[(v >> 6) & 63];
        out[2] = a[(v >> 12) & 63];
        out[3] = a[v >> 18];
    }
}

void LwBinaryDataToText::ToTextBase64(const void* bytes, int count, std::string& text) const
{
    if (count < 0)
        throw LwError("Size Error");
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    assert(b != nullptr || count == 0);
    const Alphabet& a = standardAlphabet_;
    const size_t n = static_cast<size_t>(count);
    // Rounds up to whole groups: 1 byte gives 4 characters and 0 bytes give none. For 0 bytes
    // `out` stays null and neither branch touches it.
    text.assign(4 * ((n + 2) / 3), '\0');
    char* out = text.empty() ? nullptr : &text[0];

    const size_t whole = n / 3;
    for (size_t g = 0; g < whole; ++g, b += 3, out += 4) {
        const std::uint32_t v = (std::uint32_t(b[0]) << 16) | (std::uint32_t(b[1]) << 8) | b[2];
        out[0] = a[v >> 18];
        out[1] = a[(v >> 12) & 63];
        out[2] = a[(v >> 6) & 63];
        out[3] = a[v & 63];
    }
    const size_t rest = n - 3 * whole;
    if (rest > 0) {
        // `rest` is 1 or 2 here. For example, the single byte 0 encodes as "AA==".
        const std::uint32_t v = (std::uint32_t(b[0]) << 16) | (rest > 1 ? std::uint32_t(b[1]) << 8 : 0);
        out[0] = a[v >> 18];
        out[1] = a[(v >> 12) & 63];
        out[2] = rest > 1 ? a[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
}

void LwBinaryDataToText::ToBinary(std::string_view text, std::vector<unsigned char>& bytes, int& count,
                                  bool useStandardAlphabet, bool standardBase64) const
{
    if (standardBase64) {
        ToBinaryBase64(text, bytes, count);
        return;
    }
    ToBinaryHeader(text, bytes, count, useStandardAlphabet ? standardDecode_ : customDecode_);
}

std::int64_t LwBinaryDataToText::DecodedCount(std::string_view text, bool standardBase64) const
{
    const size_t length = text.size();
    // Every accepted text, header form included (8 + 4 * groups), is a multiple of four long.
    if (length % 4 != 0)
        throw LwError("Illigal Data");
    if (standardBase64) {
        std::uint64_t n = length / 4 * 3;
        // Guards the look-back into the last group against the empty text, which decodes to 0
        // bytes.
        if (length >= 4) {
            if (text[length - 2] == '=')
                n -= 2;
            else if (text[length - 1] == '=')
                n -= 1;
        }
        // The limit is INT_MAX because ToBinary reports the count through an int.
        if (n > static_cast<std::uint64_t>(INT_MAX))
            throw LwError("Size Error");
        return static_cast<std::int64_t>(n);
    }
    // The count field must be complete before anything is believed of it.
    if (length < kCountDigits)
        throw LwError("Size Error");
    // The hex digits are read most significant first. "00000004" gives 4, which needs
    // HeaderGroups(4) = 2 groups, so the text must be 16 characters long.
    std::uint64_t n = 0;
    for (size_t i = 0; i < kCountDigits; ++i) {
        const int h = HexValue(text[i]);
        if (h < 0)
            throw LwError("Illigal Data");
        n = n * 16 + static_cast<std::uint64_t>(h);
    }
    // The header count must match the groups the text really holds; all in
    // 64-bit so that no count can wrap into agreement.
    const std::uint64_t groupsInText = (length - kCountDigits) / 4;
    if (n > static_cast<std::uint64_t>(INT_MAX) ||
        static_cast<std::uint64_t>(HeaderGroups(static_cast<std::int64_t>(n))) != groupsInText)
        throw LwError("Size Error");
    return static_cast<std::int64_t>(n);
}

std::int64_t LwBinaryDataToText::HeldCount(std::string_view text, bool standardBase64) const noexcept
{
    if (standardBase64) {
        // Drops a trailing partial group, so a cut-off text counts only its complete groups.
        const size_t whole = text.size() / 4 * 4;
        std::int64_t n = static_cast<std::int64_t>(whole / 4 * 3);
        if (whole >= 4) {
            if (text[whole - 2] == '=')
                n -= 2;
            else if (text[whole - 1] == '=')
                n -= 1;
        }
        return n;
    }
    if (text.size() < kCountDigits)
        return 0;
    const std::int64_t groups = static_cast<std::int64_t>((text.size() - kCountDigits) / 4);
    std::int64_t declared = 0;
    for (size_t i = 0; i < kCountDigits; ++i) {
        const int h = HexValue(text[i]);
        // When the count field is unreadable, the held groups alone decide the count.
        if (h < 0)
            return 3 * groups;
        declared = declared * 16 + h;
    }
    // The smaller of the two: a text cut short reports what it still holds, and a whole text
    // reports its declared count.
    return std::min<std::int64_t>(3 * groups, declared);
}

void LwBinaryDataToText::ToBinaryHeader(std::string_view text, std::vector<unsigned char>& bytes, int& count,
                                        const DecodeTable& d) const
{
    const std::int64_t n = DecodedCount(text, false);
    // DecodedCount has ensured the text is at least kCountDigits long. The buffer takes every
    // group, so it can exceed `n` by up to two fill bytes.
    const std::uint64_t total = 3 * ((text.size() - kCountDigits) / 4);

    std::vector<unsigned char> buffer;
    ObtainBuffer(buffer, total);
    DecodeGroups(text, buffer.data(), total, false, d);
    bytes.swap(buffer);
    count = static_cast<int>(n);
}

void LwBinaryDataToText::ToBinaryBase64(std::string_view text, std::vector<unsigned char>& bytes,
                                        int& count) const
{
    const std::int64_t n = DecodedCount(text, true);
    // Padding is included here, so "AA==" gives a 3-byte buffer with a count of 1.
    const std::uint64_t total = text.size() / 4 * 3;

    std::vector<unsigned char> buffer;
    ObtainBuffer(buffer, total);
    DecodeGroups(text, buffer.data(), total, true, standardDecode_);
    bytes.swap(buffer);
    count = static_cast<int>(n);
}

void LwBinaryDataToText::ToBinaryInto(std::string_view text, void* out, std::int64_t size,
                                      bool useStandardAlphabet, bool standardBase64) const
{
    const std::int64_t n = DecodedCount(text, standardBase64);
    // Keeping `size` within the real bytes is what lets DecodeGroups read only groups the text
    // holds.
    if (size < 0 || size > n)
        throw LwError("Size Error");
    assert(out != nullptr || size == 0);
    // Base64b always uses the standard table, whatever `useStandardAlphabet` says.
    DecodeGroups(text, static_cast<unsigned char*>(out), static_cast<std::uint64_t>(size), standardBase64,
                 standardBase64 || useStandardAlphabet ? standardDecode_ : customDecode_);
}
