#pragma once

#include <QString>

// Folder of the program file, with a trailing separator.
QString ProgramDirectory();

// ProgramDirectory() + the program file's base name + ".ini".
QString ProgramIniFile();

// Full path of the running program file.
QString ProgramFilePath();

// Finds `name` inside `folder` without regard to case (case-sensitive file
// systems); returns the path of the existing entry, or folder/name when none.
QString FindFileNoCase(const QString& folder, const QString& name);
