#pragma once
// The exception of the suite: one English message text, thrown by value and
// caught by reference. A handler that wants to record where the error passed
// catches it, calls AddFunction and throws the same object on.

#include <string>
#include <utility>

class LwError
{
public:
    LwError() = default;
    LwError(std::string message) : message_(std::move(message)) {}
    LwError(const char* message) : message_(message ? message : "") {}

    // The message becomes "<old message>/<context>" (an empty context still
    // adds the separator).
    void AddFunction(const std::string& context);

    const std::string& Message() const { return message_; }
    const char* what() const { return message_.c_str(); }

private:
    std::string message_;
};

// `error` with the name of the file it concerns after its message
// ("<message>: <file>", the name quoted when it holds a control character,
// QuotedName), or `error` itself when its message names the file already
// (where it names it unquoted, the name is quoted in place): how every
// program names the input file a reader refused. The message's own text,
// line breaks included, stays as it is.
LwError NamingFile(const LwError& error, const std::string& fileName);

// Runs `read`; an LwError it throws reaches the caller naming the file
// (NamingFile), so that a run with several inputs says which one failed.
template <class Read>
void NamingTheFile(const std::string& fileName, Read&& read)
{
    try {
        read();
    } catch (const LwError& e) {
        throw NamingFile(e, fileName);
    }
}
