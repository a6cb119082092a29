/*
 * Keeps the icon table, the TKalvunaIcon values and the bundled files in step, and checks that the
 * icons really draw something. Rendering is judged by counting pixels, because a QIcon made from a
 * missing file reports no error by itself.
 */
#include "bundled_icons.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Counts pixels that are not fully transparent: a missing file or a missing
// SVG engine gives an empty or null picture.
int PaintedPixels(const QIcon& icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                ++painted;
        }
    }
    return painted;
}

} // namespace

TEST(BundledIcons, EveryIconIsDrawnAtMenuToolbarAndWindowSizes)
{
    for (const auto& entry : kKalvunaIconFiles) {
        SCOPED_TRACE(entry.file);
        const QString path = KalvunaIconPath(entry.id);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        const QIcon icon = KalvunaIcon(entry.id);
        for (int size : {16, 22, 48}) {
            const QPixmap pixmap = icon.pixmap(size, size);
            EXPECT_EQ(pixmap.width(), size);
            // Asks for more than one row's worth of pixels: at size 16, at least 17 of the 256
            // must be painted.
            EXPECT_GT(PaintedPixels(icon, size), size) << "size " << size;
        }
    }
}

TEST(BundledIcons, TableAndBundledFilesAgree)
{
    QSet<QString> inTable;
    QSet<int> ids;
    for (const auto& entry : kKalvunaIconFiles) {
        inTable.insert(QString::fromLatin1(entry.file));
        ids.insert(static_cast<int>(entry.id));
    }
    // The set drops duplicates, so an id used twice makes it smaller than the table.
    EXPECT_EQ(ids.size(), static_cast<int>(std::size(kKalvunaIconFiles))) << "an icon listed twice";
    // Relies on Program being the last enumerator and on values counting up from 0; keep it last
    // when adding an icon.
    EXPECT_EQ(ids.size(), static_cast<int>(TKalvunaIcon::Program) + 1) << "an icon without a picture";
    const QStringList bundled = QDir(KalvunaIconFolder()).entryList(QDir::Files);
    // Fails both for a listed file that is not bundled and for a bundled file that is not listed.
    EXPECT_EQ(QSet<QString>(bundled.begin(), bundled.end()), inTable);
}

TEST(BundledIcons, DistinctIconsShowDistinctPictures)
{
    const QImage open = KalvunaIcon(TKalvunaIcon::Open).pixmap(22, 22).toImage();
    const QImage lock = KalvunaIcon(TKalvunaIcon::Finalize).pixmap(22, 22).toImage();
    EXPECT_NE(open, lock);
}
