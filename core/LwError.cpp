#include "core/LwError.h"

#include "core/TextUtilities.h"

void LwError::AddFunction(const std::string& context)
{
    message_ += '/';
    message_ += context;
}

LwError NamingFile(const LwError& error, const std::string& fileName)
{
    const std::string name = QuotedName(fileName);
    const std::string& message = error.Message();
    if (message.find(name) != std::string::npos)
        return error;
    if (message.find(fileName) == std::string::npos)
        return LwError(message + ": " + name);
    // Named by a reader that does not quote: the name is quoted in place, so
    // that a line break in it cannot pass for one of the message's own.
    std::string quoted = message;
    for (std::size_t at = quoted.find(fileName); at != std::string::npos;
         at = quoted.find(fileName, at + name.size()))
        quoted.replace(at, fileName.size(), name);
    return LwError(quoted);
}
