/*
 * Words a failed write for the user. ErrorText recognizes an EFileWriteError and passes it to
 * WriteFailureText, which puts the file name into the sentence and appends the reason
 * WriteFailureReason derives from the error number and the state of the disk. Other exceptions
 * contribute just their own what() text.
 */
#include "write_failure.h"

#include "file_io.h"
#include "translate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool MayWrite(const QString& path)
{
#ifdef Q_OS_WIN
    // The read-only attribute, which is what a Windows user sets.
    return QFileInfo(path).isWritable();
#else
    // AT_EACCESS checks the effective user and group; without it the real ones would be checked,
    // which can differ from those a write is judged by.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
#endif
}

} // namespace

QString WriteFailedSentence()
{
    return TranslateText(QStringLiteral("Die Datei '%s' konnte nicht gespeichert werden."));
}

QString WriteFailureReason(const std::exception& error)
{
    const auto* failure = dynamic_cast<const EFileWriteError*>(&error);
    if (failure == nullptr)
        return QString::fromUtf8(error.what());
    const QFileInfo target(QString::fromStdString(failure->Path()));
    switch (failure->Error()) {
    case 0:
        return TranslateText(QStringLiteral("Unter diesem Namen steht keine gewöhnliche Datei."));
    case EISDIR:
        return TranslateText(QStringLiteral("Unter diesem Namen gibt es bereits einen Ordner."));
    case ENOENT:
        // If the folder does exist, the missing name has another cause, and the system's wording
        // below is used.
        if (!QFileInfo(target.absolutePath()).isDir())
            return TranslateText(QStringLiteral("Der Ordner existiert nicht."));
        break;
    case EACCES:
    case EPERM:
#ifdef Q_OS_WIN
        // Who may write a folder is in its access rules, which no attribute
        // shows: a file not there yet was refused by its folder.
        if (!target.exists())
            return TranslateText(QStringLiteral("Sie haben keine Schreibberechtigung für diesen Ordner."));
#endif
        // Asked as the user the program runs as, like the write itself.
        if (!MayWrite(target.absolutePath()))
            return TranslateText(QStringLiteral("Sie haben keine Schreibberechtigung für diesen Ordner."));
        if (target.exists() && !MayWrite(target.absoluteFilePath()))
            return TranslateText(QStringLiteral("Die Datei ist schreibgeschützt."));
        break;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    // A size limit shares the sentence with a full disk, which is why that sentence says
    // "vielleicht".
    case EFBIG:
        return TranslateText(
            QStringLiteral("Beim Schreiben ist ein Fehler aufgetreten, vielleicht ist der Datenträger voll."));
    default:
        break;
    }
    return QString::fromLocal8Bit(failure->Reason());
}

QString WriteFailureText(const QString& fileName, const std::exception& error, const QString& separator,
                         const QString& sentence)
{
    // Works on a copy, because replace() changes the string it is called on.
    return QString(sentence).replace(QStringLiteral("%s"), QDir::toNativeSeparators(fileName)) + separator +
           WriteFailureReason(error);
}

QString ErrorText(const std::exception& error)
{
    if (const auto* failure = dynamic_cast<const EFileWriteError*>(&error))
        return WriteFailureText(QString::fromStdString(failure->Path()), error, QStringLiteral("\r\r"));
    return QString::fromUtf8(error.what());
}
