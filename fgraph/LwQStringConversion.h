#pragma once
// Texts between QString and std::string: UTF-8, up to the first NUL byte.

#include <QString>

#include <string>

// The UTF-8 bytes of `text` up to its first NUL byte.
std::string QStringToStdString(const QString& text);
// `text` read as UTF-8 up to its first NUL byte.
QString StdStringToQString(const std::string& text);
