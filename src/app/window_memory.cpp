/*
 * Remembers the window's place, the preview's size and the recent lab files in the settings file,
 * and fits a remembered rectangle onto the present screens. A missing or non-positive size counts
 * as nothing stored. Writers first compare with the stored value and leave the file alone when
 * nothing changed.
 */
#include "window_memory.h"

#include "program_settings.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace {

const QString kWindowSection = QStringLiteral("Window");
const QString kRecentSection = QStringLiteral("RecentFiles");
const QString kRecentKey = QStringLiteral("Files");
constexpr int kRecentCount = 8;
// Longer paths are no lab file anyone opened; they are dropped unread.
constexpr int kLongestPath = 4096;

int Read(const ProgramSettingsFile& settings, const char* key, int fallback)
{
    return settings.ReadInteger(kWindowSection, QString::fromLatin1(key), fallback);
}

void WriteIfChanged(ProgramSettingsFile& settings, const char* key, int value)
{
    const QString name = QString::fromLatin1(key);
    // Compared as text: a missing key reads as empty and differs from every number, so even a
    // first 0 is written.
    if (settings.ReadString(kWindowSection, name, QString()) != QString::number(value))
        settings.WriteInteger(kWindowSection, name, value);
}

// The list is one key: paths percent-encoded (";" cannot stand in them then), joined by ";".
QStringList StoredRecent(const ProgramSettingsFile& settings)
{
    QStringList paths;
    for (const QString& part : settings.ReadString(kRecentSection, kRecentKey, QString()).split(u';', Qt::SkipEmptyParts)) {
        // Percent-encoding turns one byte into at most three characters, hence the limit of 4096 *
        // 3 = 12288 before decoding.
        if (part.size() > kLongestPath * 3)
            continue;
        const QString path = QUrl::fromPercentEncoding(part.toUtf8());
        if (!path.isEmpty() && !paths.contains(path))
            paths << path;
    }
    return paths;
}

} // namespace

std::optional<TWindowPlace> ReadWindowPlace(const ProgramSettingsFile& settings)
{
    const int width = Read(settings, "Width", 0);
    const int height = Read(settings, "Height", 0);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    TWindowPlace place;
    place.Geometry = QRect(Read(settings, "Left", 0), Read(settings, "Top", 0), width, height);
    place.Maximized = Read(settings, "Maximized", 0) == 1;
    return place;
}

void WriteWindowPlace(ProgramSettingsFile& settings, const TWindowPlace& place)
{
    WriteIfChanged(settings, "Left", place.Geometry.left());
    WriteIfChanged(settings, "Top", place.Geometry.top());
    WriteIfChanged(settings, "Width", place.Geometry.width());
    WriteIfChanged(settings, "Height", place.Geometry.height());
    WriteIfChanged(settings, "Maximized", place.Maximized ? 1 : 0);
}

QSize ReadPreviewSize(const ProgramSettingsFile& settings)
{
    const QSize size(Read(settings, "PreviewWidth", 0), Read(settings, "PreviewHeight", 0));
    // A size larger than any screen is no size the user left the preview at.
    return size.width() > 0 && size.height() > 0 && size.width() <= 32767 && size.height() <= 32767 ? size : QSize();
}

void WritePreviewSize(ProgramSettingsFile& settings, QSize size)
{
    WriteIfChanged(settings, "PreviewWidth", size.width());
    WriteIfChanged(settings, "PreviewHeight", size.height());
}

QRect PlaceOnScreens(QRect wanted, const QList<QRect>& screens, QSize fallback)
{
    // Without screens there is nothing to fit to, and screens.front() below would be invalid.
    if (screens.isEmpty())
        return wanted;
    if (wanted.width() <= 0 || wanted.height() <= 0)
        wanted.setSize(fallback);
    // The screen sharing the largest area with the rectangle wins, the earlier one on a tie.
    // Without any overlap the first screen stays chosen.
    QRect screen = screens.front();
    qint64 best = 0;
    for (const QRect& candidate : screens) {
        const QRect common = candidate.intersected(wanted);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > best) {
            best = area;
            screen = candidate;
        }
    }
    // Shrinking comes before moving, as std::clamp needs a lower bound no greater than the upper.
    // On a screen from 0 to 1919, a window 800 wide at left 1800 moves to 1919 - 800 + 1 = 1120.
    wanted.setWidth(std::min(wanted.width(), screen.width()));
    wanted.setHeight(std::min(wanted.height(), screen.height()));
    wanted.moveLeft(std::clamp(wanted.left(), screen.left(), screen.right() - wanted.width() + 1));
    wanted.moveTop(std::clamp(wanted.top(), screen.top(), screen.bottom() - wanted.height() + 1));
    return wanted;
}

QStringList RecentLabFiles(const ProgramSettingsFile& settings)
{
    // Missing files are left out of the result but stay stored, so a file on a disconnected drive
    // can reappear later.
    QStringList existing;
    for (const QString& path : StoredRecent(settings))
        if (path.size() <= kLongestPath && QFileInfo(path).isFile())
            existing << path;
    return existing;
}

void AddRecentLabFile(ProgramSettingsFile& settings, const QString& path)
{
    // Starts from the stored list, not RecentLabFiles, so entries whose files are currently
    // missing are kept. A path already listed moves to the front; a ninth path pushes out the
    // oldest.
    QStringList paths = StoredRecent(settings);
    paths.removeAll(path);
    paths.prepend(path);
    while (paths.size() > kRecentCount)
        paths.removeLast();
    QStringList encoded;
    for (const QString& entry : paths)
        encoded << QString::fromLatin1(QUrl::toPercentEncoding(entry));
    const QString value = encoded.join(u';');
    if (settings.ReadString(kRecentSection, kRecentKey, QString()) != value)
        settings.WriteString(kRecentSection, kRecentKey, value);
}
