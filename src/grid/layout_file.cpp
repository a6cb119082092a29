/*
 * Turns stored grid layouts into a versioned byte stream and back, and works out where a grid's
 * layout file lies. ParseLayout and FormatLayout walk the same fields in the same order, so a
 * change to one needs the same change in the other and a new kLayoutVersion. The path functions
 * read a process-wide folder setting at call time, so SetLayoutFolder affects only paths built
 * after it.
 */
#include "layout_file.h"

#include "file_io.h"
#include "program_paths.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

QString& FolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

std::vector<TStoredView> ParseLayout(const QByteArray& bytes)
{
    if (bytes.size() > 16 * 1024 * 1024)
        throw std::runtime_error("layout file too large");
    QDataStream in(bytes);
    // Fixes how QString and the integers are encoded, whichever Qt runs; FormatLayout must set the
    // same version.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0, views = 0;
    in >> magic >> version >> views;
    // The view count is checked before the vector below is sized from it.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || version != kLayoutVersion || views > 64)
        throw std::runtime_error("not a layout file");
    std::vector<TStoredView> result(views);
    for (TStoredView& view : result) {
        quint32 count = 0;
        in >> count;
        if (in.status() != QDataStream::Ok || count > kMaxLayoutColumns)
            throw std::runtime_error("bad column count");
        for (quint32 i = 0; i < count; ++i) {
            TStoredColumn column;
            in >> column.Name >> column.Position >> column.Width >> column.Hidden;
            // Positions run from 0 to count - 1: with 3 columns, 2 passes and 3 is refused.
            if (in.status() != QDataStream::Ok || column.Position < 0 ||
                column.Position >= static_cast<qint32>(count) || column.Width < 0 || column.Width > 100000)
                throw std::runtime_error("bad column");
            view.Columns.push_back(std::move(column));
        }
        in >> view.SortColumn >> view.SortOrder;
        if (in.status() != QDataStream::Ok || view.SortOrder < 0 || view.SortOrder > 1)
            throw std::runtime_error("bad sorting");
    }
    // A file cut short fails the status checks above; this one refuses bytes left over after the
    // last view.
    if (!in.atEnd())
        throw std::runtime_error("trailing data");
    return result;
}

QByteArray FormatLayout(const std::vector<TStoredView>& views)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kLayoutMagic << kLayoutVersion << quint16(views.size());
    for (const TStoredView& view : views) {
        out << quint32(view.Columns.size());
        for (const TStoredColumn& column : view.Columns)
            out << column.Name << column.Position << column.Width << column.Hidden;
        out << view.SortColumn << view.SortOrder;
    }
    return bytes;
}

void WriteLayoutFile(const QString& file, const std::vector<TStoredView>& views)
{
    const QByteArray bytes = FormatLayout(views);
    // The view only borrows the bytes, so the local array has to live until the call returns.
    ReplaceFileContents(FileSystemPath(file), std::string_view(bytes.constData(), bytes.size()));
}

QString LayoutFolder()
{
    if (!FolderOverride().isEmpty())
        return FolderOverride();
    return ProgramDirectory() + QStringLiteral("TableSettings");
}

void SetLayoutFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString LayoutFilePath(const QString& ownerClass, const QString& gridName, const QString& path)
{
    // Only the file name counts, not its folders, and case matters: "defaultgrids.ini" gives
    // "T_Measurements.stgInputdefault.cxts" for the measurements grid, "grids.ini" the same
    // without "default".
    return QDir(LayoutFolder())
        .filePath(ownerClass + QLatin1Char('.') + gridName +
                  (QFileInfo(path).fileName().contains(QStringLiteral("default")) ? QStringLiteral("default")
                                                                                  : QString()) +
                  QStringLiteral(".cxts"));
}

QString MeasurementsLayoutFile()
{
    return LayoutFilePath(QLatin1String(kMeasurementsOwner), QLatin1String(kMeasurementsGrid),
                          QLatin1String(kUserLayouts));
}
