/*
 * Makes a program the current user's handler for two file types. On Windows this takes a few
 * registry values. Elsewhere RegisterFileTypes writes a desktop entry and a MIME package, has
 * update-mime-database rebuild the type database when needed and then lets xdg-mime set the
 * default handler. That order matters, since each tool works on what the step before it left
 * behind. One ok flag runs through the steps, and the tools are skipped once it is false.
 */
#include "file_types.h"

#include "file_io.h"
#include "program_paths.h"
#include "user_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <filesystem>

namespace {

#ifdef Q_OS_WIN
const QString kFileTypeName = QStringLiteral("Kalvuna_auto_file");
#else

// Applies to starting and to finishing separately, so one tool can block the caller for about
// twice this time.
constexpr int kToolTimeoutMs = 10000;

// The XDG base directory rules tell programs to ignore a relative path in this variable, so it
// falls back to the default like an empty one.
QString DataHome()
{
    const QString value = qEnvironmentVariable("XDG_DATA_HOME");
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Writes only when the content differs; true when it was written.
bool WriteIfChanged(const QString& path, const QByteArray& content, bool& ok)
{
    // The result is also true after a failed write; only ok tells the difference. ok is never set
    // back to true here, so one flag can collect several calls.
    QFile existing(path);
    // The sizes are compared first, so a file of another length is not read.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == content.size() && existing.readAll() == content)
        return false;
    existing.close();
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw std::runtime_error("cannot create the folder");
        ReplaceFileContents(std::filesystem::path(path.toStdU16String()),
                            std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    } catch (const std::exception& error) {
        qWarning().noquote() << "File types:" << path << error.what();
        ok = false;
    }
    return true;
}

// Blocks until the tool ends or the time is up. Only a normal exit with code 0 counts as success.
bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Error output joins the normal output, so the readAll below puts both into the log.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs)) {
        qWarning().noquote() << "File types:" << program << "could not be started";
        return false;
    }
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        // Gives the killed process a moment to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        qWarning().noquote() << "File types:" << program << "did not finish";
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "File types:" << program << arguments.join(QLatin1Char(' ')) << "failed:"
                             << QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

QByteArray DesktopEntry(const QString& programFile)
{
    // The arg call belongs to the last literal alone, so a % in the program path is not taken for
    // a place marker. NoDisplay keeps the entry out of the menus but leaves it usable as a
    // handler.
    return (QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Kalvuna\n"
                           "Comment=Eingabe der Laborwerte\n"
                           "Exec=") +
            DesktopExecLine(programFile) +
            QStringLiteral("\n"
                           "MimeType=%1;%2;\n"
                           "NoDisplay=true\n"
                           "Terminal=false\n")
                .arg(QLatin1String(kContainerMimeType), QLatin1String(kSettingsMimeType)))
        .toUtf8();
}

// Matched by extension only: the container's header is that of any LHA
// archive, so its bytes must never claim a file.
QByteArray MimePackage()
{
    // Glob patterns ignore case unless marked otherwise, so the lower-case forms also match
    // ".Kalvuna" and ".LA2".
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"%1\">\n"
                          "    <comment>Kalvuna lab file</comment>\n"
                          "    <glob pattern=\"*.kalvuna\"/>\n"
                          "  </mime-type>\n"
                          "  <mime-type type=\"%2\">\n"
                          "    <comment>Kalvuna organizer settings</comment>\n"
                          "    <glob pattern=\"*.la2\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n")
        .arg(QLatin1String(kContainerMimeType), QLatin1String(kSettingsMimeType))
        .toUtf8();
}

#endif

} // namespace

QString DesktopExecLine(const QString& programFile)
{
    // Quoted argument with ", `, $ and \ escaped; then the backslashes once
    // more for the string value, and % doubled for the field codes.
    QString quoted;
    for (QChar c : programFile) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Has to follow the loop, so that the backslashes added there are doubled too: a$b becomes
    // a\$b and then a\\$b, and a single backslash in the path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The field code is added after % was doubled; otherwise it would become a literal %%f.
    return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

#ifdef Q_OS_WIN

bool RegisterFileTypes(const QString& programFile)
{
    bool ok = true;
    const QString classes = QStringLiteral("Software\\Classes\\");
    // Both extensions point to one type name, so a single open command serves them. The write
    // stands before "&& ok", so an earlier failure does not skip it.
    for (const QString& extension : {QStringLiteral(".Kalvuna"), QStringLiteral(".LA2")})
        ok = UserStore::WriteString(classes + extension, QString(), kFileTypeName) && ok;
    // The quotes keep a program path or a file name with blanks together as one argument.
    ok = UserStore::WriteString(classes + kFileTypeName + QStringLiteral("\\shell\\open\\command"), QString(),
                                QLatin1Char('"') + QDir::toNativeSeparators(programFile) +
                                    QStringLiteral("\" \"%1\"")) &&
         ok;
    if (!ok)
        qWarning() << "File types: the registry could not be written";
    return ok;
}

#else

bool RegisterFileTypes(const QString& programFile)
{
    // The package registered the types system-wide; a user-level entry would hide its desktop file.
    if (IsSystemProgramFolder(QFileInfo(programFile).absolutePath()))
        return true;
    bool ok = true;
    const QString dataHome = DataHome();
    // The result is ignored because only a changed MIME package calls for a rebuild; a failure
    // still arrives through ok. The path is made absolute because the desktop does not start
    // programs from this working folder.
    WriteIfChanged(dataHome + QStringLiteral("/applications/") + QLatin1String(kDesktopFileName),
                   DesktopEntry(QFileInfo(programFile).absoluteFilePath()), ok);
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const bool packageChanged =
        WriteIfChanged(mimeFolder + QStringLiteral("/packages/kalvuna.xml"), MimePackage(), ok);
    // The missing cache also triggers a rebuild when the package is unchanged, for example after
    // an earlier run in which the tool failed.
    if (ok && (packageChanged || !QFileInfo::exists(mimeFolder + QStringLiteral("/mime.cache"))))
        ok = RunTool(QStringLiteral("update-mime-database"), {mimeFolder});
    // Runs even when nothing was written, because another program may have become the default
    // since.
    if (ok)
        ok = RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QLatin1String(kDesktopFileName),
                                                  QLatin1String(kContainerMimeType),
                                                  QLatin1String(kSettingsMimeType)});
    return ok;
}

#endif
