/*
 * Works out the program's folders and settings path from the location of the running program file,
 * and finds folder entries without regard to case. One test picks the layout: when the program
 * file's folder is on a short fixed list, data and settings go to two per-user folders, otherwise
 * both stay beside the program file. Only that list is kept between calls, so the paths are worked
 * out anew each time.
 */
#include "program_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString WithSeparator(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString ProgramFileDirectory() { return WithSeparator(QFileInfo(ProgramFilePath()).absolutePath()); }

// "$XDG_..._HOME/kalvuna/", made when missing.
QString UserFolder(QStandardPaths::StandardLocation location)
{
    const QString folder = QStandardPaths::writableLocation(location) + QStringLiteral("/kalvuna");
    // Succeeds when the folder already exists, so this can run at every call.
    QDir().mkpath(folder);
    return WithSeparator(folder);
}

} // namespace

std::filesystem::path FileSystemPath(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString ProgramFilePath()
{
    QString path = QCoreApplication::applicationFilePath();
    // Qt gives an empty path while no QCoreApplication exists; the callers below still need a path
    // to split.
    if (path.isEmpty())
        path = QDir::currentPath() + QStringLiteral("/kalvuna");
    return path;
}

bool IsSystemProgramFolder(const QString& folder)
{
    // Drops a trailing slash and resolves "..", so "/usr/bin/" matches; the whole path is
    // compared, so "/usr/local/bin" does not.
    const QString dir = QDir::cleanPath(folder);
    static const QStringList systemFolders = {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                                              QStringLiteral("/usr/games"), QStringLiteral("/bin"),
                                              QStringLiteral("/sbin")};
    return systemFolders.contains(dir);
}

bool InstalledSystemWide() { return IsSystemProgramFolder(QFileInfo(ProgramFilePath()).absolutePath()); }

bool ProgramMayReplaceItself() { return !InstalledSystemWide(); }

QString ProgramDirectory()
{
    return InstalledSystemWide() ? UserFolder(QStandardPaths::GenericDataLocation) : ProgramFileDirectory();
}

QString ProgramIniFile()
{
    const QString folder =
        InstalledSystemWide() ? UserFolder(QStandardPaths::GenericConfigLocation) : ProgramFileDirectory();
    // Only the last suffix is cut: "kalvuna-2.1.exe" gives "kalvuna-2.1.ini".
    return folder + QFileInfo(ProgramFilePath()).completeBaseName() + QStringLiteral(".ini");
}

QString FindFileNoCase(const QString& folder, const QString& name)
{
    QDir dir(folder);
    // The name as it stands on disk: a case-insensitive file system (Windows)
    // finds "A.LAB" for "a.lab" too, but the user's file is called "a.lab",
    // and that is the name to show and to write back to.
    const auto entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The exact spelling wins, as a case-sensitive folder may hold both "a.lab" and "A.LAB".
    if (entries.contains(name, Qt::CaseSensitive))
        return dir.filePath(name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return dir.filePath(name);
}
