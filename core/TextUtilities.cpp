/*
 * Converts numbers to and from text, and splits and trims text, lines, tags and file names. The
 * writers go through StreamText, which uses to_chars to produce what a default classic-locale
 * stream would write. The readers come in two kinds. The lenient StringToInt and StringToFloat
 * families take a leading number, give 0 when there is none and clamp overflows. ParseWholeNumber
 * instead requires the whole trimmed text to be a number; ParseWrittenNumber, ReadWholeNumber and
 * ReadFiniteNumber build on it, adding a D exponent and a refusal text.
 */
#include "core/TextUtilities.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

// The text a classic-locale stream writes for `value` with its default
// settings: integers in decimal, floating-point values as printf's "%.6g" in
// the "C" locale (a float is widened to double, as the stream does). Made
// without a stream: documents write thousands of numbers, and building a
// stream for each costs more than the conversion.
template <typename T>
std::string StreamText(T value)
{
    // 64 bytes hold any 64-bit integer and any six-digit general form such as "-1.79769e+308".
    char text[64];
    std::to_chars_result r;
    // Floating values use the general format with six significant digits, as %g does: 1234567.0
    // gives "1.23457e+06".
    if constexpr (std::is_integral_v<T>)
        r = std::to_chars(text, text + sizeof text, value);
    else if constexpr (std::is_same_v<T, float>)
        r = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general,
                          6);
    else
        r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    // to_chars writes no NUL; r.ptr marks the end of the written text.
    return std::string(text, r.ptr);
}

bool IsStreamSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

// Copies the longest leading decimal floating-point number of `text` (after
// white space) into `number`: [sign] digits [. digits] [e [sign] digits], at
// least one mantissa digit, the exponent only when it has a digit. Unlike
// std::strtod this accepts no "inf", "nan" or hexadecimal forms, and unlike
// stream extraction it stops before an incomplete exponent ("5eV" -> "5").
bool FloatPrefix(const std::string& text, std::string& number)
{
    // Trace: "  -12.5e+3x" gives "-12.5e+3", "5e+" gives "5", and ".5" is taken. "." and "-" give
    // false, since they lack a mantissa digit.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsStreamSpace(text[i]))
        ++i;
    const size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // The exponent is taken only when a digit follows its optional sign; otherwise i stays on the
    // 'e' and the number ends before it.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    // The copy starts at the sign, past any leading white space.
    number.assign(text, start, i - start);
    return true;
}

// strtod/strtof in the classic locale on a prefix validated above. The "C"
// locale is the only one the suite runs in, so the decimal point is '.'.
template <typename T>
T ParseFloat(const std::string& text)
{
    std::string number;
    if (!FloatPrefix(text, number))
        return T(0);
    errno = 0;
    T v;
    if constexpr (std::is_same_v<T, float>)
        v = std::strtof(number.c_str(), nullptr);
    else
        v = std::strtod(number.c_str(), nullptr);
    // An overflow gives plus or minus infinity with ERANGE, which is clamped to the largest finite
    // value: "1e999" reads as the largest value and "-1e999" as the lowest. An underflow also sets
    // ERANGE but gives a finite small value, which is kept.
    if (errno == ERANGE && std::isinf(v))
        v = std::signbit(v) ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
    return v;
}

}  // namespace

std::string IntToString(int value)
{
    return StreamText(value);
}
std::string LongToString(LwLong value)
{
    return StreamText(value);
}
std::string FloatToString(float value)
{
    return StreamText(value);
}
std::string DoubleToString(double value)
{
    return StreamText(value);
}
std::string LDoubleToString(LDouble value)
{
    return StreamText(value);
}

// Zeros go in front only when the text is shorter than width: 7 with width 3 gives "007". A width
// of 0 or below leaves the text as it is.
std::string IntToStringZeroFill(int value, int width)
{
    std::string s = IntToString(value);
    if (width > 0 && s.size() < static_cast<size_t>(width))
        s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

int StringToInt(const std::string& text)
{
    // Reads the leading integer after white space and an optional sign, and ignores what follows:
    // "12abc" gives 12, while "abc" and "+" give 0.
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && IsStreamSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= n || !IsDigit(text[i]))
        return 0;
    long long v = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        // Clamping at INT_MAX + 1 keeps v from overflowing on long runs of digits while still
        // letting a negative number reach INT_MIN. So "-2147483648" gives INT_MIN and
        // "99999999999" gives INT_MAX.
        if (v > static_cast<long long>(INT_MAX) + 1) {
            v = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative)
        return v > INT_MAX ? INT_MIN : -static_cast<int>(v);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

float StringToFloat(const std::string& text)
{
    return ParseFloat<float>(text);
}
double StringToDouble(const std::string& text)
{
    return ParseFloat<double>(text);
}
LDouble StringToLDouble(const std::string& text)
{
    // The text is parsed as a double, so digits beyond double precision are lost even where
    // LDouble is wider.
    return static_cast<LDouble>(ParseFloat<double>(text));
}

namespace {

// The power of ten of the first nonzero digit of a decimal number without
// its sign ("123.4e5" gives 7, "0.012" gives -2), the exponent held within
// a bound far beyond any floating-point range; a number of zeros gives 0.
long long DecimalMagnitude(const char* begin, const char* end)
{
    constexpr long long kBound = 1000000;
    const char* p = begin;
    while (p < end && IsDigit(*p))
        ++p;
    const char* const point = p;
    bool found = false;
    long long first = 0;
    for (const char* d = begin; d < point && !found; ++d)
        if (*d != '0') {
            found = true;
            first = point - d - 1;
        }
    if (p < end && *p == '.')
        for (++p; p < end && IsDigit(*p); ++p)
            if (!found && *p != '0') {
                found = true;
                first = -(p - point);
            }
    if (!found)
        return 0;
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        for (; p < end && IsDigit(*p); ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), kBound);
        if (negative)
            exponent = -exponent;
    }
    return first + exponent;
}

}  // namespace

bool ParseWholeNumber(const std::string& text, double& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && IsStreamSpace(*begin))
        ++begin;
    while (end > begin && IsStreamSpace(end[-1]))
        --end;
    // from_chars takes a '-' but no '+'.
    if (end - begin > 1 && *begin == '+' && begin[1] != '-')
        ++begin;
    double parsed = 0;
    const std::from_chars_result r = std::from_chars(begin, end, parsed);
    // The whole trimmed text must be consumed, so "12 x" and an empty or blank text are refused.
    // from_chars also accepts "inf" and "nan", which ReadFiniteNumber refuses later.
    if (r.ptr != end || begin == end)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the power of ten of its first
        // digit tells which, as strtod gives it (no wider type holds every
        // such number: 1e-5000 is beyond the long double range too).
        const bool negative = *begin == '-';
        // Trace: "1e400" has magnitude 400 and gives HUGE_VAL, "1e-400" gives 0, and "-1e400"
        // gives -HUGE_VAL.
        parsed = DecimalMagnitude(negative ? begin + 1 : begin, end) < 0 ? 0.0 : HUGE_VAL;
        if (negative)
            parsed = -parsed;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = parsed;
    return true;
}

bool ParseWrittenNumber(const std::string& text, double& value)
{
    // Accepts a D or d exponent: "1.5D3" reads as 1500. Only the first D or d is replaced; any
    // other one stays, and the parse then fails.
    const std::size_t exponent = text.find_first_of("Dd");
    if (exponent == std::string::npos)
        return ParseWholeNumber(text, value);
    std::string number = text;
    number[exponent] = 'e';
    return ParseWholeNumber(number, value);
}

bool IsDecimalCommaNumber(const std::string& word)
{
    // True only for exactly one comma, with a digit on each side, whose form with a point is a
    // number. "1,5" and "1,5e3" pass; "1,234,5", ",5" and "a,5" do not.
    const std::size_t comma = word.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == word.size() ||
        word.find(',', comma + 1) != std::string::npos || !IsDigit(word[comma - 1]) ||
        !IsDigit(word[comma + 1]))
        return false;
    std::string pointed = word;
    pointed[comma] = '.';
    double value = 0;
    return ParseWrittenNumber(pointed, value);
}

bool ReadWholeNumber(const std::string& text, double& value, std::string& refusal)
{
    if (ParseWrittenNumber(text, value))
        return true;
    // refusal is written only on failure, and value is written only on success.
    refusal = "\"" + text + "\" is not a number";
    if (IsDecimalCommaNumber(text))
        refusal += " (the decimal separator is a point)";
    return false;
}

bool ReadFiniteNumber(const std::string& text, double& value, std::string& refusal)
{
    double parsed = 0;
    if (!ReadWholeNumber(text, parsed, refusal))
        return false;
    // Refuses infinities and NaN, including out-of-range text such as "1e400" that
    // ParseWholeNumber turns into HUGE_VAL. value stays untouched on any refusal.
    if (!std::isfinite(parsed)) {
        refusal = "\"" + text + "\" is not a finite number";
        return false;
    }
    value = parsed;
    return true;
}

// end is where a line stops. A run of CRs followed by an LF ends with that LF: "a\r\r\nb" with end
// 1 gives 4. A CR run not followed by an LF moves only one byte: "a\r\rb" gives 2, so the next CR
// ends an empty line. At the end of the text, end itself is returned.
std::size_t NextLineStart(const std::string& text, std::size_t end)
{
    std::size_t next = end;
    while (next < text.size() && text[next] == '\r')
        ++next;
    if (next < text.size() && text[next] == '\n')
        return next + 1;
    return next > end ? end + 1 : next;  // a lone CR
}

std::string TrimLeft(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

std::string TrimRight(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::string Trim(const std::string& text)
{
    return TrimLeft(TrimRight(text));
}
std::string TrimText(const std::string& text)
{
    return Trim(text);
}

void SplitLines(std::vector<std::string>& lines, const std::string& text)
{
    // CR, LF and CRLF each end a line, and lines ended that way are kept as they are, empty ones
    // included. Only the unterminated last piece is trimmed, and it is dropped when blank.
    // "a\r\n\n c " gives "a", "" and "c", and "\r\r\n" gives two empty lines.
    lines.clear();
    const size_t n = text.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        lines.emplace_back(text, start, i - start);
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n) {
        std::string last = TrimText(text.substr(start));
        if (!last.empty())
            lines.push_back(std::move(last));
    }
}

void SplitFields(std::vector<std::string>& fields, const std::string& line)
{
    fields.clear();
    // Runs of tabs, newlines, CRs, spaces and commas all act as one separator, so "1,,2" and " 1,
    // 2 " both give "1" and "2". No field is ever empty.
    auto isSeparator = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ','; };
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && isSeparator(line[i]))
            ++i;
        const size_t start = i;
        while (i < n && !isSeparator(line[i]))
            ++i;
        if (i > start)
            fields.emplace_back(line, start, i - start);
    }
}

void SplitByDelimiter(std::vector<std::string>& pieces, const std::string& text, const std::string& delimiter)
{
    pieces.clear();
    // An empty delimiter comes back as the whole text in one piece.
    if (delimiter.empty()) {
        pieces.push_back(text);
        return;
    }
    // Empty pieces are kept: "a,,b" split on "," gives "a", "" and "b"; "a," ends with ""; and an
    // empty text gives one empty piece.
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(delimiter, pos);
        if (hit == std::string::npos) {
            pieces.push_back(text.substr(pos));
            return;
        }
        pieces.push_back(text.substr(pos, hit - pos));
        pos = hit + delimiter.size();
    }
}

void SplitTextLines(std::vector<std::string>& lines, const std::string& text)
{
    lines.clear();
    std::string line;
    // Unlike SplitLines, nothing is trimmed, and a line is pushed only at a CR, LF or CRLF:
    // "a\nb\n" gives "a" and "b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
}

bool ExtractTag(const std::string& text, const std::string& tag, std::string& before, std::string& attributes,
                std::string& content, std::string& after)
{
    const size_t plain = text.find("<" + tag + ">");
    const size_t withAttributes = text.find("<" + tag + " ");
    // Both spellings are searched and the earlier one wins. Because npos is the largest size_t,
    // min picks whichever was found.
    const size_t open = std::min(plain, withAttributes);
    attributes.clear();
    content.clear();
    after.clear();
    if (open == std::string::npos) {
        before = text;
        return false;
    }
    before = text.substr(0, open);
    // rest starts right after "<tag", so attributes are empty for "<tag>" and begin with the space
    // otherwise.
    const std::string rest = text.substr(open + 1 + tag.size());

    size_t close = std::string::npos;
    bool quoted = false;
    // A '>' inside double quotes does not close the tag. Trace: x<b a="1>2">hi</b>y gives before
    // "x", attributes ` a="1>2"`, content "hi" and after "y".
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"')
            quoted = !quoted;
        else if (rest[i] == '>' && !quoted) {
            close = i;
            break;
        }
    }
    // An unclosed tag still counts as found, with all the rest as attributes and no content.
    if (close == std::string::npos) {
        attributes = rest;
        return true;
    }
    attributes = rest.substr(0, close);
    const std::string inner = rest.substr(close + 1);
    // The first closing tag ends the content, so tags of the same name do not nest. Without a
    // closing tag, the content runs to the end of the text.
    const size_t end = inner.find("</" + tag + ">");
    if (end == std::string::npos) {
        content = inner;
    } else {
        content = inner.substr(0, end);
        // tag.size() + 3 skips "</", the tag and ">".
        after = inner.substr(end + tag.size() + 3);
    }
    return true;
}

void GetTagInt(const std::string& text, const std::string& tag, int& value, int defaultValue)
{
    std::string before, attributes, content, after;
    ExtractTag(text, tag, before, attributes, content, after);
    // A missing tag or empty content gives the default. Any other content goes through
    // StringToInt, so "abc" gives 0, not the default.
    value = content.empty() ? defaultValue : StringToInt(content);
}

std::string FileNameExtension(const std::string& name)
{
    // Scanning back stops at the first separator, so a dot in a directory name is never taken:
    // "dir.x/file" gives "". A dot at the very start or at the end gives none: ".bashrc" and "a."
    // give "".
    for (size_t i = name.size(); i-- > 0;) {
        const char c = name[i];
        if (c == '/' || c == '\\')
            return std::string();
        if (c == '.') {
            if (i == 0 || i + 1 == name.size())
                return std::string();
            return name.substr(i + 1);
        }
    }
    return std::string();
}

std::string FileNameDirectory(const std::string& name)
{
    const size_t pos = name.find_last_of("/\\");
    // The directory keeps its trailing separator: "a/b.txt" gives "a/". A separator only at index
    // 0, as in "/b", gives "".
    if (pos == std::string::npos || pos == 0)
        return std::string();
    return name.substr(0, pos + 1);
}

std::string GetFileExtension(const std::string& name)
{
    return FileNameExtension(name);
}
std::string GetFileDirectory(const std::string& name)
{
    return FileNameDirectory(name);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension)
{
    std::string result = path;
    // The extension is appended as given, so it carries its own dot. "a/b.txt" with ".csv" gives
    // "a/b.csv", and "a/b" also gives "a/b.csv". A dot at index 0 is kept, so ".x" gives ".x.csv".
    for (std::size_t i = path.size(); i-- > 0;) {
        if (path[i] == '/' || path[i] == '\\')
            break;
        if (path[i] == '.') {
            if (i >= 1)
                result = path.substr(0, i);
            break;
        }
    }
    return result + extension;
}

std::string GetFileName(const std::string& path)
{
    const std::size_t s = path.find_last_of("/\\");
    // A last separator at index 0 or 1 leaves the path whole: "/x" and "a/x" come back unchanged,
    // while "ab/x" gives "x".
    if (s == std::string::npos || s < 2)
        return path;
    return path.substr(s + 1);  // empty when the separator is the last byte
}

std::string GetDirectoryPart(const std::string& path)
{
    const std::size_t s = path.find_last_of("/\\");
    if (s == std::string::npos || s < 2)
        return std::string();
    // A path ending in a separator comes back whole: "ab/c/" stays "ab/c/", while "ab/c" gives
    // "ab". A last separator below index 2 gives "".
    if (s + 1 == path.size())
        return path;
    return path.substr(0, s);
}

std::string QuotedName(const std::string& name)
{
    std::string text;
    // Appends each piece that PutOneLineText passes to the callback, building one string.
    PutOneLineText(name.c_str(), true,
                   [&](const char* piece, std::size_t length) { text.append(piece, length); });
    return text;
}
