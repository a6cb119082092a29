/*
 * Counts each report, then writes the same text to stderr and to a log file whose folder is worked
 * out anew on every call.
 */
#include "crash_reporter.h"

#include "versions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

#include <atomic>
#include <cstdio>

namespace {
std::atomic<int> g_reports{0};
}

QString CrashLogPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("crash-reports.log"));
}

int CrashReportCount()
{
    return g_reports.load();
}

void ReportCrash(const QString& context, const QString& message)
{
    // Counted before any output, so a report whose log cannot be opened still counts.
    ++g_reports;
    // All four values go in through one arg call, so a "%1" inside a message stays as text.
    const QString report = QStringLiteral("[%1] Kalvuna %2\ncontext: %3\nerror: %4\n")
                               .arg(QDateTime::currentDateTime().toString(Qt::ISODate),
                                    QString::fromStdString(ProgramVersion()), context, message);
    std::fputs(report.toLocal8Bit().constData(), stderr);
    const QString path = CrashLogPath();
    // Opening for append creates a missing file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile log(path);
    if (log.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream out(&log);
        out << report << '\n';
    }
}
