#pragma once

#include <QString>

// Registers the program for the current user as the handler of container
// files (".Kalvuna") and organizer's settings files (".LA2"); ".LAB" stays
// unregistered. Run at every start, so the copy started last owns the types.
// On Windows these are the HKCU\Software\Classes keys; elsewhere a desktop
// entry whose Exec is `programFile`, a shared-mime-info package matched by
// extension and the default-handler entry, all below the user's XDG folders.
// Failures are logged and returned, never raised. A program in a system
// program folder (installed by the package, which registers the types
// system-wide) writes nothing.
bool RegisterFileTypes(const QString& programFile);

// The names used off Windows.
inline constexpr char kContainerMimeType[] = "application/x-kalvuna";
inline constexpr char kSettingsMimeType[] = "application/x-kalvuna-settings";
inline constexpr char kDesktopFileName[] = "kalvuna.desktop";

// The Exec value of a desktop entry that starts `programFile` with one file.
QString DesktopExecLine(const QString& programFile);
