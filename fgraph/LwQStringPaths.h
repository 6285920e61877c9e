#pragma once
// The path rules of core/TextUtilities.h (ReplaceExtension, GetFileName,
// GetDirectoryPart, FileNameExtension, FileNameDirectory) on QString paths,
// applied to their UTF-8 bytes, and the name of a program's ini file. (The
// two text splitters, SplitByDelimiter and SplitTextLines, live in
// core/TextUtilities.h, so that the table readers without windows share
// them.)

#include <QString>

QString ReplaceExtensionQString(const QString& path, const QString& extension);
QString GetFileNameQString(const QString& path);
QString GetDirectoryPartQString(const QString& path);
QString FileNameExtensionQString(const QString& path);
// The directory part with its last separator.
QString FileNameDirectoryQString(const QString& path);

// The program file's path with its extension replaced by `extension`. Sets
// the file-name locale first (SetGlobalLocaleJapanese).
QString GetIniFileName(const QString& extension);
