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
    if (error.Message().find(fileName) != std::string::npos ||
        error.Message().find(name) != std::string::npos)
        return error;
    return LwError(error.Message() + ": " + name);
}
