/*
 * Remembers the directory of the last file chosen in a dialog, both in memory and in
 * "filepath.ini", a path relative to the working directory, and opens Qt's open and save dialogs
 * there. GetLastDirectory reads the file only while the value in memory is empty.
 * StoreLastDirectory updates both after a dialog gives a name. Filters with ';' between their
 * patterns are converted to Qt's blank-separated form before each dialog.
 */
#include "fgraph/LwFileDialogs.h"

#include "fgraph/LwFileNameLocale.h"
#include "fgraph/LwQStringConversion.h"
#include "fgraph/LwQStringPaths.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QTextStream>

namespace {

// A function-local static, made on first use and shared by every dialog for the rest of the run.
QString& RememberedDirectory()
{
    static QString directory;
    return directory;
}

}  // namespace

QString LastDirectoryFileName()
{
    return "filepath.ini";
}

// Only the first line is read. The result is empty when the file is missing or cannot be opened.
QString ReadLastDirectoryFile()
{
    QFile file(LastDirectoryFileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    return in.readLine();
}

void WriteLastDirectoryFile(const QString& directory)
{
    QFile file(LastDirectoryFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << directory;
}

QString GetLastDirectory()
{
    QString& directory = RememberedDirectory();
    // An empty value, including the result of a failed read, makes every call try the file again.
    if (directory.isEmpty())
        directory = ReadLastDirectoryFile();
    return directory;
}

void StoreLastDirectory(const QString& filePath)
{
    SetGlobalLocaleJapanese();
    // "/home/a/run1.xml" gives "/home/a", with no final separator.
    RememberedDirectory() = GetDirectoryPartQString(filePath);
    WriteLastDirectoryFile(RememberedDirectory());
}

namespace {

// The patterns of a filter are separated by ';' as Windows writes them
// ("Cluster(*.xml_cl;*.xyz)"); Qt's dialogs separate them by blanks.
QString QtNameFilter(QString filter)
{
    const int open = filter.indexOf('(');
    const int close = filter.lastIndexOf(')');
    // Only the characters between the first '(' and the last ')' change: "Cluster(*.xml_cl;*.xyz)"
    // becomes "Cluster(*.xml_cl *.xyz)". Without a '(' the loop does not run.
    for (int i = open + 1; open >= 0 && i < close; ++i)
        if (filter[i] == ';')
            filter[i] = ' ';
    return filter;
}

}  // namespace

QString GetOpenFileNameQString(QWidget* parent, const QString& caption, const QString& filter)
{
    const QString directory = GetLastDirectory();
    QFileDialog dialog(parent, caption, QString(), QString());
    dialog.setNameFilters(QStringList{QtNameFilter(filter), "All Files (*.*)"});
    dialog.setDirectory(directory);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return QString();
    // Only the first selected file is remembered and returned.
    StoreLastDirectory(files.front());
    return files.front();
}

// Joins the last directory and the name with '/'. An empty name becomes "default", so "/data" and
// "" give "/data/default".
QString SaveStartPath(const std::string& defaultFileName)
{
    QString name = StdStringToQString(defaultFileName);
    const QString directory = GetLastDirectory();
    qDebug() << directory;
    if (name.isEmpty())
        name = "default";
    return directory + "/" + name;
}

std::string SelectSaveFileName(QWidget* parent, const std::string& caption, const std::string& filter,
                               const std::string& defaultFileName)
{
    const QString start = SaveStartPath(defaultFileName);
    qDebug() << start;
    const QString answer = QFileDialog::getSaveFileName(parent, StdStringToQString(caption), start,
                                                        QtNameFilter(StdStringToQString(filter)));
    // A cancelled dialog gives an empty name, and the remembered directory stays as it was.
    if (answer.isEmpty()) {
        qDebug() << answer;
        return std::string();
    }
    StoreLastDirectory(answer);
    return QStringToStdString(answer);
}

// Each part missing from `defaultPath` falls back on its own: the directory to the last directory,
// the name to "default". "run1.csv", which has no separator, gives the last directory joined with
// "run1.csv".
QString SaveStartPathQString(const QString& defaultPath)
{
    QString directory;
    QString name;
    if (!defaultPath.isEmpty()) {
        SetGlobalLocaleJapanese();
        directory = FileNameDirectoryQString(defaultPath);
        name = GetFileNameQString(defaultPath);
    }
    if (directory.isEmpty())
        directory = GetLastDirectory();
    if (name.isEmpty())
        name = "default";
    return directory + "/" + name;
}

QString SelectSaveFileNameQString(QWidget* parent, const QString& caption, const QString& filter,
                                  const QString& defaultPath)
{
    const QString start = SaveStartPathQString(defaultPath);
    const QString answer = QFileDialog::getSaveFileName(parent, caption, start, QtNameFilter(filter));
    if (!answer.isEmpty())
        StoreLastDirectory(answer);
    return answer;
}
