/*
 * Applies the byte-based path rules of core/TextUtilities.h to QString paths by converting them to
 * UTF-8 and back. It also derives a program's ini file name from its executable path.
 */
#include "fgraph/LwQStringPaths.h"

#include "core/TextUtilities.h"
#include "fgraph/LwFileNameLocale.h"
#include "fgraph/LwQStringConversion.h"

#include <QCoreApplication>

QString ReplaceExtensionQString(const QString& path, const QString& extension)
{
    return StdStringToQString(ReplaceExtension(QStringToStdString(path), QStringToStdString(extension)));
}

QString GetFileNameQString(const QString& path)
{
    return StdStringToQString(GetFileName(QStringToStdString(path)));
}

QString GetDirectoryPartQString(const QString& path)
{
    return StdStringToQString(GetDirectoryPart(QStringToStdString(path)));
}

QString FileNameExtensionQString(const QString& path)
{
    return StdStringToQString(FileNameExtension(QStringToStdString(path)));
}

QString FileNameDirectoryQString(const QString& path)
{
    return StdStringToQString(FileNameDirectory(QStringToStdString(path)));
}

// "/opt/app/viewer.bin" with ".ini" gives "/opt/app/viewer.ini". An executable name without an
// extension, such as "/opt/app/viewer", gets ".ini" appended.
QString GetIniFileName(const QString& extension)
{
    SetGlobalLocaleJapanese();
    return ReplaceExtensionQString(QCoreApplication::applicationFilePath(), extension);
}
