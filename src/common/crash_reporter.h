#pragma once

#include <QString>

// Records an unexpected error without ending the program: message, context,
// time and program version go to stderr and are appended to the crash log in
// the user's data folder.
void ReportCrash(const QString& context, const QString& message);

// Path of the crash log (for the user and for tests).
QString CrashLogPath();

// Number of reports made in this run.
int CrashReportCount();
