#pragma once

#include "shown_table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDate>
#include <QSortFilterProxyModel>
#include <QString>

#include <QStringView>

#include <cstdint>
#include <functional>
#include <vector>

// Reads a typed or pasted number: the first "." or "," is the decimal mark
// under every locale; group separators are not read. False when unreadable.
bool ParseNumberText(const QString& text, double& out);

// Role under which the model hands out the sort value of a cell (QString for
// text columns, double for numbers, QDate for dates, invalid when empty).
inline constexpr int RawValueRole = Qt::UserRole + 1;

struct TEntryColumn {
    QString Name;                   // identifies the column in layout files
    QString Caption;                // may hold line breaks
    TColumnValueType ValueType = TColumnValueType::Text;
    QString DateFormat = QStringLiteral("dd.MM.yyyy");
    bool Hidden = false;            // left out of the search and the column chooser
    bool Editable = true;
    int BestFitMaxWidth = 0;        // 0: no limit
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment HeaderAlignment = {};  // none: the header's own
};

// One cell's text before and after an edit, by record and model column.
struct TCellChange {
    int Record = 0;
    int Column = 0;
    QString Before;
    QString After;
};

struct TEntryCell {
    QString Text;                   // display text; empty = no value
    double Value = 0;               // number, or Julian day of a date
};

// The cells of one column. Lab files repeat most of their values (samples,
// measurands, units, methods), so each distinct text is kept once and a
// record holds only its number, in as few bytes as the count of distinct
// texts needs; the texts stay exactly as stored.
class TColumnCells {
public:
    using TTextId = std::uint32_t;   // 0: the empty text

    std::size_t Size() const { return m_idBytes.size() / m_idWidth; }
    void Resize(std::size_t records);
    void Erase(std::size_t record);
    // Keeps a value per record too (number and date columns).
    void SetKeepsValues(bool keep);

    TTextId Id(std::size_t record) const
    {
        const std::uint8_t* at = m_idBytes.data() + record * m_idWidth;
        switch (m_idWidth) {
        case 1: return at[0];
        case 2: return TTextId(at[0]) | TTextId(at[1]) << 8;
        default: return TTextId(at[0]) | TTextId(at[1]) << 8 | TTextId(at[2]) << 16 | TTextId(at[3]) << 24;
        }
    }
    QStringView Text(std::size_t record) const { return TextOf(Id(record)); }
    double Value(std::size_t record) const { return m_values.empty() ? 0 : m_values[record]; }
    void Set(std::size_t record, QStringView text, double value);
    // Gives back what the growth of the text store reserved beyond its need.
    void Trim();

    std::size_t DistinctCount() const { return m_starts.size() - 1; }
    QStringView TextOf(TTextId id) const;

    // The natural order of the distinct texts as one rank per text (equal
    // texts share a rank). Sorting by ranks orders the records exactly as
    // comparing their texts would, with one comparison of numbers each.
    void PrepareRanks() const;
    bool RanksValid() const { return m_ranks.size() == DistinctCount(); }
    std::uint32_t Rank(TTextId id) const { return m_ranks[id]; }

private:
    TTextId Intern(QStringView text);
    void Rehash(std::size_t capacity);
    void SetId(std::size_t record, TTextId id);

    std::vector<std::uint8_t> m_idBytes;   // per record, little-endian ids of m_idWidth bytes
    std::size_t m_idWidth = 1;
    std::vector<double> m_values;      // per record, only when kept
    std::vector<char16_t> m_chars;     // the distinct texts one after another
    std::vector<std::uint32_t> m_starts{0, 0};   // text i is [m_starts[i], m_starts[i + 1])
    std::vector<TTextId> m_slots;      // open-addressing index of the texts; 0 = free
    bool m_keepsValues = false;
    std::size_t m_addedSinceTrim = 0;
    TTextId m_lastId = 0;
    // Valid while no text was added since they were made.
    mutable std::vector<std::uint32_t> m_ranks;
};

// The grid's data: plain column descriptions and rows of cells. Changes made
// inside an update bracket are announced once when the bracket closes.
class TEntryTableModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TEntryTableModel)
public:
    explicit TEntryTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateLock > 0; }

    int RecordCount() const { return m_recordCount; }
    void SetRecordCount(int count);
    void RemoveRecords(std::vector<int> records);

    int ColumnCountRaw() const { return static_cast<int>(m_columns.size()); }
    const TEntryColumn& Column(int column) const { return m_columns[static_cast<size_t>(column)]; }
    int AppendColumn(const TEntryColumn& column);
    void RemoveLastColumn();
    void SetCaption(int column, const QString& caption);
    void SetColumnValueType(int column, TColumnValueType type);
    void SetColumnName(int column, const QString& name);
    void SetColumnHidden(int column, bool hidden);
    void SetColumnEditable(int column, bool editable);
    void SetColumnBestFitMaxWidth(int column, int width);
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    void SetColumnHeaderAlignment(int column, Qt::Alignment alignment);
    void SetColumnDateFormat(int column, const QString& format);

    QString CellText(int record, int column) const;
    TEntryCell Cell(int record, int column) const;
    // Whether the cell holds no text, without copying it.
    bool IsCellEmpty(int record, int column) const;
    // A record for each of the `count` longest distinct texts of a column, so
    // that a best fit of a large table sees them wherever they stand.
    std::vector<int> RecordsWithLongestTexts(int column, int count) const;
    // The sort order of two records by a column: text columns in natural
    // order, others by value with empty cells first.
    int CompareRecords(int recordA, int recordB, int column) const;
    // Makes sorting by a text column compare ranks instead of texts, until
    // a text is added to it.
    void PrepareSort(int column) const;
    void SetNull(int record, int column);
    // Converts `text` to the column's value type and stores it; false (and the
    // cell unchanged) when the text is not a value of that type.
    bool StoreText(int record, int column, const QString& text);
    // Whether a typed text can go into the column: false only for a number
    // column that cannot read it (a date that cannot be read becomes empty).
    bool CanStore(int column, const QString& text) const;

    // A user's edit of many cells at once (paste, fill, clear): stores each
    // change's After text and announces the cells whose text changed in one
    // CellsEdited. Cells a column cannot read keep their text.
    void EditCells(const std::vector<TCellChange>& changes);
    // Edits through setData (typing, Delete) between these two are announced
    // together, as one edit, when the last bracket ends.
    void BeginEdit();
    void EndEdit();
    // Puts back the Before (undo) or After (redo) texts of an earlier edit and
    // announces them with `replay` set.
    void Replay(const std::vector<TCellChange>& changes, bool undo);

    // Background of a cell, asked for when painting; an invalid colour keeps
    // the view's own.
    std::function<QColor(int record, int column)> OnGetContentStyle;

    // Parses `text` for a column of `type`; false when it is no such value.
    static bool Convert(TColumnValueType type, const QString& dateFormat, const QString& text, TEntryCell& out);

signals:
    // A cell was changed by the user through an editor.
    void CellEdited(int record, int column);
    // Cells whose text a user's edit changed, or that an undo or redo put
    // back (`replay`). Every change of a cell's text by the user comes here.
    void CellsEdited(const std::vector<TCellChange>& changes, bool replay);

private:
    void MarkCell(int record, int column);
    void MarkCaption(int column);
    void Announce();

    bool ValidCell(int record, int column) const;
    void StoreCell(int record, int column, const TEntryCell& cell);

    std::vector<TEntryColumn> m_columns;
    std::vector<TColumnCells> m_cells;   // per column
    int m_recordCount = 0;
    int m_updateLock = 0;
    int m_editLock = 0;
    std::vector<TCellChange> m_pendingEdits;
    int m_shownRows = 0;      // counts the views know about
    int m_shownColumns = 0;
    int m_keptRows = 0;       // rows and columns untouched by removals in the bracket
    int m_keptColumns = 0;
    int m_dirtyTop = -1, m_dirtyBottom = -1, m_dirtyLeft = -1, m_dirtyRight = -1;
    int m_captionLeft = -1, m_captionRight = -1;
};

// Sort proxy: text columns in natural order, others by value.
class TNaturalSortProxy final : public QSortFilterProxyModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNaturalSortProxy)
public:
    explicit TNaturalSortProxy(QObject* parent = nullptr);
    void setSourceModel(QAbstractItemModel* model) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    const TEntryTableModel* m_entries = nullptr;
};
