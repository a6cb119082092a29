#include "program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProgramFilePath()
{
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        path = QDir::currentPath() + QStringLiteral("/kalvuna");
    return path;
}

QString ProgramDirectory()
{
    QString dir = QFileInfo(ProgramFilePath()).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ProgramIniFile()
{
    return ProgramDirectory() + QFileInfo(ProgramFilePath()).completeBaseName() + QStringLiteral(".ini");
}

QString FindFileNoCase(const QString& folder, const QString& name)
{
    QDir dir(folder);
    if (dir.exists(name))
        return dir.filePath(name);
    const auto entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(name);
}
