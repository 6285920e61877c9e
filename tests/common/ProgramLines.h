#pragma once
// The lines a program said on standard error, picked from what a test
// captured there beside what the platform says (Qt's warnings).
#include <algorithm>
#include <string>

// The lines of `text` that begin with "<program>: ", each with its newline.
inline std::string ProgramLines(const std::string& text, const std::string& program)
{
    const std::string prefix = program + ": ";
    std::string lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        if (text.compare(from, prefix.size(), prefix) == 0)
            lines += text.substr(from, end - from) + "\n";
        from = end + 1;
    }
    return lines;
}
