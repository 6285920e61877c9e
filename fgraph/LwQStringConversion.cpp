/*
 * Converts texts between QString and std::string through UTF-8, cutting each text at its first NUL
 * byte.
 */
#include "fgraph/LwQStringConversion.h"

#include <QByteArray>

#include <cstring>

std::string QStringToStdString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // strnlen is bounded by the byte count, so a text without a NUL keeps all its bytes.
    return std::string(bytes.constData(), strnlen(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString StdStringToQString(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(strnlen(text.c_str(), text.size())));
}
