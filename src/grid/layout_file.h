#pragma once

// The stored layout of a grid's views, read and written here only. Qt Core
// only, so that the reader can be fuzzed on its own.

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
