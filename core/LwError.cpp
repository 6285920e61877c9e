#include "core/LwError.h"

void LwError::AddFunction(const std::string& context)
{
    message_ += '/';
    message_ += context;
}

LwError NamingFile(const LwError& error, const std::string& fileName)
{
    if (error.Message().find(fileName) != std::string::npos)
        return error;
    return LwError(error.Message() + ": " + fileName);
}
