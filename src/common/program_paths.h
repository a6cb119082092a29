#pragma once

#include <QString>

#include <filesystem>

// The file system's form of a path: the locale's bytes on POSIX systems,
// UTF-16 on Windows, where a narrow path would go through the ANSI code page
// and lose every character outside it.
std::filesystem::path FileSystemPath(const QString& path);

// The folder the program keeps its files in (settings, translations, help
// page, logo, layouts), with a trailing separator: the folder of the program
// file, or, when the program is installed system-wide (see below), the
// user's data folder "$XDG_DATA_HOME/kalvuna/" (created on first use), since
// a normal user cannot write the program's folder.
QString ProgramDirectory();

// The settings file: ProgramDirectory() + the program file's base name +
// ".ini"; installed system-wide, "$XDG_CONFIG_HOME/kalvuna/" + that name.
QString ProgramIniFile();

// Full path of the running program file.
QString ProgramFilePath();

// Whether a program folder is one the package manager owns (/usr/bin,
// /usr/games, /bin and the like, /usr/local/bin excluded: an administrator's
// copy there is updated by hand).
bool IsSystemProgramFolder(const QString& folder);
// The running program was installed by the package: it keeps its files in
// the user's folders and never replaces its own program file; updates come
// from the package manager.
bool InstalledSystemWide();
bool ProgramMayReplaceItself();

// Finds `name` inside `folder` without regard to case (case-sensitive file
// systems); returns the path of the existing entry as it is named on disk,
// or folder/name when there is none.
QString FindFileNoCase(const QString& folder, const QString& name);
