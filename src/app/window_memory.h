#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class ProgramSettingsFile;

// Where the window stood and which lab files were opened last, kept in
// sections of their own of the program's settings file; each write changes
// one key, as every write to that file does.

struct TWindowPlace {
    QRect Geometry;        // the normal (not maximized) geometry
    bool Maximized = false;
};

// The place stored by the last run; none before the first.
std::optional<TWindowPlace> ReadWindowPlace(const ProgramSettingsFile& settings);
// Writes the keys whose values changed; EKalvunaError when the file cannot be written.
void WriteWindowPlace(ProgramSettingsFile& settings, const TWindowPlace& place);

// `wanted` moved and shrunk onto the screen it overlaps most, or onto the
// first screen when it overlaps none; a size that is no size takes `fallback`.
QRect PlaceOnScreens(QRect wanted, const QList<QRect>& screens, QSize fallback);

// The protocol preview's size of the last run; invalid before the first.
QSize ReadPreviewSize(const ProgramSettingsFile& settings);
void WritePreviewSize(ProgramSettingsFile& settings, QSize size);

// The lab files opened last, newest first, that are still regular files.
QStringList RecentLabFiles(const ProgramSettingsFile& settings);
// Puts `path` first (once); at most eight are kept.
void AddRecentLabFile(ProgramSettingsFile& settings, const QString& path);
