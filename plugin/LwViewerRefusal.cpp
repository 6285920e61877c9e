/*
 * Compares through QString so that "OK", "Ok" and "ok" all count as success.
 */
#include "plugin/LwViewerRefusal.h"

#include <QString>

bool LwIsViewerSuccessCode(const std::string& code)
{
    return code.empty() || QString::fromStdString(code).compare("ok", Qt::CaseInsensitive) == 0;
}
