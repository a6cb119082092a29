#pragma once

// The stored layout of a grid's views, read and written here only, and where
// the layout files are kept. Qt Core only, so that the reader can be fuzzed on
// its own and kalvuna-tool finds the window's layouts without widgets.

#include <QByteArray>
#include <QString>

#include <vector>

// Layout file: magic, version, number of views, then per view its columns
// (name, position, width, hidden) and the sort column with its order.
inline constexpr quint32 kLayoutMagic = 0x4B4C4159; // "KLAY"
inline constexpr quint16 kLayoutVersion = 1;
inline constexpr quint32 kMaxLayoutColumns = 100000;

struct TStoredColumn {
    QString Name;
    qint32 Position = 0;
    qint32 Width = 0;
    bool Hidden = false;
    friend bool operator==(const TStoredColumn&, const TStoredColumn&) = default;
};

struct TStoredView {
    std::vector<TStoredColumn> Columns;
    QString SortColumn;
    qint8 SortOrder = 0;
    friend bool operator==(const TStoredView&, const TStoredView&) = default;
};

// Reads a layout file; raises std::runtime_error for anything that is not a
// complete, sane layout.
std::vector<TStoredView> ParseLayout(const QByteArray& bytes);

// The bytes of a layout file holding `views`.
QByteArray FormatLayout(const std::vector<TStoredView>& views);

// Replaces `file` with the layout through the safe file replace; throws
// EFileWriteError (the old file untouched) when it cannot be written.
void WriteLayoutFile(const QString& file, const std::vector<TStoredView>& views);

// The folder of the layout files: "TableSettings" in the program's folder.
// Tests point it elsewhere; empty restores the default.
QString LayoutFolder();
void SetLayoutFolder(const QString& folder);

// What the window hands its grids to mark the user's and the defaults' layouts.
inline constexpr char kUserLayouts[] = "grids.ini";
inline constexpr char kDefaultLayouts[] = "defaultgrids.ini";

// The layout file of the grid `gridName` on a form of class `ownerClass`:
// "<ownerClass>.<gridName>.cxts" in LayoutFolder(), with "default" before
// the extension when the file name of `path` says "default".
QString LayoutFilePath(const QString& ownerClass, const QString& gridName, const QString& path);

// The measurements page's input grid, whose user layout the protocol
// follows; named here so that readers without the page find the layout.
inline constexpr char kMeasurementsOwner[] = "T_Measurements";
inline constexpr char kMeasurementsGrid[] = "stgInput";
QString MeasurementsLayoutFile();
