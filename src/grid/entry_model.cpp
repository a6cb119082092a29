/*
 * Stores a table of typed text column by column and feeds it to Qt views, together with a proxy
 * that sorts it. Each distinct text of a column is kept once and the records hold its id, with a
 * number beside it in columns that are not plain text. Writes through setData, EditCells or Replay
 * are converted to the column's value type, then stored and marked. Marks gather in an update
 * bracket, and the outermost EndUpdate turns them into Qt's insert, remove and change signals. A
 * sort runs from the proxy to PrepareSort for ranks and then to CompareRecords.
 */
#include "entry_model.h"

#include "natural_compare.h"
#include "value_rules.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <QHashFunctions>

#include <cmath>

#include <algorithm>
#include <numeric>

namespace {
// Keeps the update bracket of one operation done outside a caller's bracket.
class TBracket {
public:
    // Closing the bracket in the destructor keeps the lock count balanced on early returns, such
    // as the one in SetColumnValueType when the type stays the same. Inside a caller's bracket it
    // only raises and lowers the count.
    explicit TBracket(TEntryTableModel& m) : m_model(m) { m_model.BeginUpdate(); }
    ~TBracket() { m_model.EndUpdate(); }
    TBracket(const TBracket&) = delete;
    TBracket& operator=(const TBracket&) = delete;
private:
    TEntryTableModel& m_model;
};

// Number shown with the system's decimal separator and no group separators;
// lab values stay in fixed notation unless they are extreme.
QString FormatNumber(double v)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double magnitude = std::fabs(v);
    // Zero needs its own test because its magnitude lies below the lower limit. 999999999999999 is
    // still written out, while 1e15 and above switch to an exponent.
    const bool plain = v == 0 || (magnitude >= 1e-6 && magnitude < 1e15);
    // The shortest form takes the fewest digits that read back as the same double, so 0.1 shows no
    // rounding tail.
    return locale.toString(v, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Reads "1,5" and "1.5" alike as 1.5, and "1,234" as 1.234, not as a thousand. "1.234,5" has two
// marks and is refused, as is blank text. On failure `out` is left untouched.
bool ParseNumberText(const QString& text, double& out)
{
    QString t = text.trimmed();
    // The first "." or "," is the decimal mark, whatever the locale; a second
    // one would be a group separator, which is not read.
    bool marked = false;
    for (QChar& ch : t) {
        if (ch != QLatin1Char('.') && ch != QLatin1Char(','))
            continue;
        if (marked)
            return false;
        ch = QLatin1Char('.');
        marked = true;
    }
    bool ok = false;
    // After the loop "." is the only possible mark, so the C locale reads the text the same way on
    // every system.
    const double v = QLocale::c().toDouble(t, &ok);
    // The finite test also turns away texts such as "inf" or "nan", which would upset formatting
    // and the order of a sort.
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// New records get id 0, the empty text, and value 0.
void TColumnCells::Resize(std::size_t records)
{
    if (records == 0) {
        // Nothing refers to the texts any more: a new table starts afresh.
        const bool keepsValues = m_keepsValues;
        *this = TColumnCells{};
        // The fresh object has lost the column's setting, and without it a number column would
        // stop storing values after being emptied.
        m_keepsValues = keepsValues;
    }
    m_idBytes.resize(records * m_idWidth, 0);
    if (m_keepsValues)
        m_values.resize(records, 0);
}

// Removes the record's id bytes and its value together, since both are addressed by record number.
// The text itself stays in the store, where other records may use it.
void TColumnCells::Erase(std::size_t record)
{
    const auto at = m_idBytes.begin() + static_cast<std::ptrdiff_t>(record * m_idWidth);
    m_idBytes.erase(at, at + static_cast<std::ptrdiff_t>(m_idWidth));
    if (m_keepsValues)
        m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(record));
}

// Switching values on gives every record 0 until its cell is set again. Switching them off swaps
// with an empty vector, because clear() alone would keep the memory.
void TColumnCells::SetKeepsValues(bool keep)
{
    m_keepsValues = keep;
    if (keep)
        m_values.resize(Size(), 0);
    else
        std::vector<double>().swap(m_values);
}

// A text runs from its own start to the start of the next id, so m_starts needs one entry more
// than there are texts. The view points into m_chars and may dangle once a new text is added.
QStringView TColumnCells::TextOf(TTextId id) const
{
    const std::uint32_t start = m_starts[id];
    return QStringView(m_chars.data() + start, static_cast<qsizetype>(m_starts[id + 1] - start));
}

void TColumnCells::Set(std::size_t record, QStringView text, double value)
{
    SetId(record, Intern(text));
    if (m_keepsValues)
        m_values[record] = value;
}

// Ids take 1, 2 or 4 bytes, lowest byte first, with one width for the whole column. Id 300 is
// 0x012C and is stored as 2C 01. The first id above 255 therefore rewrites all records at two
// bytes, and the width never shrinks again while the column has records.
void TColumnCells::SetId(std::size_t record, TTextId id)
{
    const std::size_t width = id <= 0xFF ? 1 : (id <= 0xFFFF ? 2 : 4);
    if (width > m_idWidth) {
        const std::size_t records = Size();
        std::vector<std::uint8_t> wider(records * width, 0);
        for (std::size_t r = 0; r < records; ++r) {
            // Id() must still read with the old width here, so m_idWidth changes only after the
            // copy is complete.
            const TTextId old = Id(r);
            for (std::size_t b = 0; b < m_idWidth; ++b)
                wider[r * width + b] = static_cast<std::uint8_t>(old >> (8 * b));
        }
        m_idBytes.swap(wider);
        m_idWidth = width;
    }
    std::uint8_t* at = m_idBytes.data() + record * m_idWidth;
    for (std::size_t b = 0; b < m_idWidth; ++b)
        at[b] = static_cast<std::uint8_t>(id >> (8 * b));
}

void TColumnCells::Trim()
{
    // After a load, not after each edit: copying the store must stay rare
    // next to the texts added.
    if (m_addedSinceTrim * 8 < DistinctCount())
        return;
    m_addedSinceTrim = 0;
    // Spare room of up to an eighth is tolerated: 8000 characters keep a capacity of 9000 but give
    // up one of 9001.
    if (m_chars.capacity() > m_chars.size() + m_chars.size() / 8)
        m_chars.shrink_to_fit();
    if (m_starts.capacity() > m_starts.size() + m_starts.size() / 8)
        m_starts.shrink_to_fit();
}

// Returns the id of a text, adding it if the column does not have it yet. The empty text is always
// id 0 and never enters the hash table, which lets 0 mark a free slot there.
TColumnCells::TTextId TColumnCells::Intern(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // Loading stores a column's value above again and again.
    if (TextOf(m_lastId) == text)
        return m_lastId;
    // Growing before the table is half full keeps a free slot available, which is what ends the
    // probing loop below. The first text finds no slots at all and gets 64; with 32 texts the
    // table goes to 128.
    if (DistinctCount() * 2 >= m_slots.size())
        Rehash(std::max<std::size_t>(64, m_slots.size() * 2));
    const std::size_t mask = m_slots.size() - 1;
    // Masking works as a remainder only because the slot count is a power of two. A collision
    // moves on to the next slot and wraps at the end.
    for (std::size_t slot = qHash(text) & mask;; slot = (slot + 1) & mask) {
        const TTextId id = m_slots[slot];
        if (id == 0) {
            const auto added = static_cast<TTextId>(DistinctCount());
            m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + text.size());
            // The end of the new text becomes the start of the next one.
            m_starts.push_back(static_cast<std::uint32_t>(m_chars.size()));
            m_slots[slot] = added;
            ++m_addedSinceTrim;
            return m_lastId = added;
        }
        if (TextOf(id) == text)
            return m_lastId = id;
    }
}

// Rebuilds all slots from the stored texts, as a slot depends on the capacity. `capacity` must be
// a power of two and larger than the number of texts. Ids do not change, so the records stay as
// they are.
void TColumnCells::Rehash(std::size_t capacity)
{
    m_slots.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (TTextId id = 1; id < DistinctCount(); ++id) {
        std::size_t slot = qHash(TextOf(id)) & mask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = id;
    }
}

// Gives each distinct text its place in natural order, so that sorting compares integers instead
// of texts. The cost depends on the number of distinct texts, not of records.
void TColumnCells::PrepareRanks() const
{
    if (RanksValid())
        return;
    std::vector<TTextId> order(DistinctCount());
    std::iota(order.begin(), order.end(), TTextId{0});
    const auto less = [this](TTextId a, TTextId b) { return NaturalCompare(TextOf(a), TextOf(b)) < 0; };
    // Stable: safe whatever the comparison, like the proxy's own sort.
    std::stable_sort(order.begin(), order.end(), less);
    m_ranks.assign(order.size(), 0);
    std::uint32_t rank = 0;
    // The rank rises only where a text is really greater than its predecessor, so texts that
    // compare equal share one. If ids 3, 1, 2 come out in that order and 1 equals 2, their ranks
    // are 0, 1, 1.
    for (std::size_t i = 1; i < order.size(); ++i) {
        if (less(order[i - 1], order[i]))
            ++rank;
        m_ranks[order[i]] = rank;
    }
}

TEntryTableModel::TEntryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int TEntryTableModel::rowCount(const QModelIndex& parent) const
{
    // Reports what the views have been told, not RecordCount(), which may already differ inside an
    // update bracket.
    return parent.isValid() ? 0 : m_shownRows;
}

int TEntryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shownColumns;
}

QVariant TEntryTableModel::data(const QModelIndex& index, int role) const
{
    const int r = index.row(), c = index.column();
    // Checked against the records that exist now: inside a bracket a view may still ask for a row
    // that is already gone.
    if (r < 0 || c < 0 || r >= RecordCount() || c >= ColumnCountRaw())
        return {};
    const TColumnCells& cells = m_cells[static_cast<size_t>(c)];
    const auto record = static_cast<size_t>(r);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cells.Text(record).toString();
    case RawValueRole:
        // An empty number or date cell gives an invalid variant, so that it is not taken for a
        // real value of 0.
        if (cells.Id(record) == 0 && m_columns[static_cast<size_t>(c)].ValueType != TColumnValueType::Text)
            return {};
        switch (m_columns[static_cast<size_t>(c)].ValueType) {
        case TColumnValueType::Number: return cells.Value(record);
        case TColumnValueType::Date:
        case TColumnValueType::DateText: return QDate::fromJulianDay(static_cast<qint64>(cells.Value(record)));
        case TColumnValueType::Text: return cells.Text(record).toString();
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[static_cast<size_t>(c)].Alignment);
    case Qt::BackgroundRole:
        if (OnGetContentStyle) {
            const QColor color = OnGetContentStyle(r, c);
            if (color.isValid())
                return color;
        }
        return {};
    default:
        return {};
    }
}

QVariant TEntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= ColumnCountRaw())
            return {};
        if (role == Qt::TextAlignmentRole) {
            const Qt::Alignment alignment = m_columns[static_cast<size_t>(section)].HeaderAlignment;
            return alignment ? QVariant::fromValue(alignment) : QVariant();
        }
        if (role != Qt::DisplayRole)
            return {};
        const QString& caption = m_columns[static_cast<size_t>(section)].Caption;
        if (!caption.contains(QLatin1Char('\r')))
            return caption;
        // A caption broken with CR LF (or CR alone) shows its lines.
        QString shown = caption;
        // The pair has to go first; replacing a lone CR before it would turn one break into two.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return shown;
    }
    if (role == Qt::DisplayRole)
        return section + 1;
    return {};
}

Qt::ItemFlags TEntryTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= ColumnCountRaw())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_columns[static_cast<size_t>(index.column())].Editable)
        f |= Qt::ItemIsEditable;
    return f;
}

// Entry point for edits from the views. It returns false, with the cell unchanged, for other
// roles, for an index out of range and for a number that cannot be read.
bool TEntryTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= RecordCount() || index.column() >= ColumnCountRaw())
        return false;
    const TEntryColumn& column = m_columns[static_cast<size_t>(index.column())];
    const QString before = CellText(index.row(), index.column());
    QString text;
    // A date from an editor becomes text in the column's own format, so that it passes through the
    // same conversion as a typed one.
    if (value.typeId() == QMetaType::QDate)
        text = value.toDate().isValid() ? value.toDate().toString(column.DateFormat) : QString();
    else
        text = value.toString();
    // Blank input clears number and date cells. Text and DateText columns keep the blanks as they
    // were typed.
    if (text.trimmed().isEmpty() && column.ValueType != TColumnValueType::Text &&
        column.ValueType != TColumnValueType::DateText) {
        SetNull(index.row(), index.column());
    } else if (!StoreText(index.row(), index.column(), text)) {
        // A typed date that cannot be read leaves the cell empty; a number
        // column refuses, and its editor says so before it gets here.
        if (column.ValueType != TColumnValueType::Date)
            return false;
        SetNull(index.row(), index.column());
    }
    // Sent for every accepted edit, even one that leaves the text the same; CellsEdited below
    // reports real changes only.
    emit CellEdited(index.row(), index.column());
    QString after = CellText(index.row(), index.column());
    if (after != before) {
        m_pendingEdits.push_back({index.row(), index.column(), before, std::move(after)});
        if (m_editLock == 0) {
            std::vector<TCellChange> edits;
            edits.swap(m_pendingEdits);
            emit CellsEdited(edits, false);
        }
    }
    return true;
}

// Groups the edits made through setData into one CellsEdited, sent by the last EndEdit. This count
// is separate from the update bracket and does not hold back CellEdited.
void TEntryTableModel::BeginEdit()
{
    ++m_editLock;
}

void TEntryTableModel::EndEdit()
{
    if (m_editLock == 0 || --m_editLock > 0 || m_pendingEdits.empty())
        return;
    std::vector<TCellChange> edits;
    // The list is emptied before the signal goes out, so edits made by a receiver start a new
    // list.
    edits.swap(m_pendingEdits);
    emit CellsEdited(edits, false);
}

// Applies a batch of changes, using only the After of each. Cells out of range and texts the
// column cannot take are skipped, and the rest still go in.
void TEntryTableModel::EditCells(const std::vector<TCellChange>& changes)
{
    std::vector<TCellChange> done;
    TBracket bracket(*this);
    for (const TCellChange& change : changes) {
        if (!ValidCell(change.Record, change.Column))
            continue;
        QString before = CellText(change.Record, change.Column);
        if (change.After.isEmpty())
            SetNull(change.Record, change.Column);
        else if (!StoreText(change.Record, change.Column, change.After))
            continue;
        // Read back from the cell because conversion may have rewritten the text: "1,50" in a
        // number column comes back as 1.5 in the system's notation.
        QString after = CellText(change.Record, change.Column);
        if (after != before)
            done.push_back({change.Record, change.Column, std::move(before), std::move(after)});
    }
    if (!done.empty())
        emit CellsEdited(done, false);
}

// Puts recorded changes back (undo) or in again (redo). The `true` sent with CellsEdited lets
// receivers tell this from a new edit. A cell changed from A to B to C is undone in the order B,
// A.
void TEntryTableModel::Replay(const std::vector<TCellChange>& changes, bool undo)
{
    std::vector<TCellChange> done;
    {
        TBracket bracket(*this);
        // Backwards for an undo, so that a cell changed twice in one step ends as it began.
        const auto put = [&](const TCellChange& change) {
            if (!ValidCell(change.Record, change.Column))
                return;
            const QString& text = undo ? change.Before : change.After;
            if (text.isEmpty())
                SetNull(change.Record, change.Column);
            else
                StoreText(change.Record, change.Column, text);
            done.push_back(change);
        };
        if (undo)
            std::for_each(changes.rbegin(), changes.rend(), put);
        else
            std::for_each(changes.begin(), changes.end(), put);
    }
    for (const TCellChange& change : done)
        emit CellEdited(change.Record, change.Column);
    if (!done.empty())
        emit CellsEdited(done, true);
}

// Only the outermost call notes the shown size and clears the marks; nested calls just count, so
// they cannot lose what was marked before them.
void TEntryTableModel::BeginUpdate()
{
    if (m_updateLock++ == 0) {
        m_keptRows = m_shownRows;
        m_keptColumns = m_shownColumns;
        m_dirtyTop = m_dirtyBottom = m_dirtyLeft = m_dirtyRight = -1;
        m_captionLeft = m_captionRight = -1;
    }
}

void TEntryTableModel::EndUpdate()
{
    if (m_updateLock > 0 && --m_updateLock == 0) {
        for (TColumnCells& cells : m_cells)
            cells.Trim();
        Announce();
    }
}

// Tells the views the difference between what they were shown and what is there now. Each shown
// count changes between its begin and end call, as Qt requires, since rowCount and columnCount
// read it. With 10 rows shown, a cut to 4 and then growth to 6 is sent as removal of rows 4 to 9
// and insertion of 4 and 5.
void TEntryTableModel::Announce()
{
    const int rows = RecordCount(), columns = ColumnCountRaw();
    // What was removed inside the bracket goes, what is there now comes, so
    // that a column made anew does not inherit the state of the one before.
    const int keptColumns = std::min(m_keptColumns, m_shownColumns);
    if (m_shownColumns > keptColumns) {
        beginRemoveColumns({}, keptColumns, m_shownColumns - 1);
        m_shownColumns = keptColumns;
        endRemoveColumns();
    }
    if (columns > m_shownColumns) {
        beginInsertColumns({}, m_shownColumns, columns - 1);
        m_shownColumns = columns;
        endInsertColumns();
    }
    const int keptRows = std::min(m_keptRows, m_shownRows);
    if (m_shownRows > keptRows) {
        beginRemoveRows({}, keptRows, m_shownRows - 1);
        m_shownRows = keptRows;
        endRemoveRows();
    }
    if (rows > m_shownRows) {
        beginInsertRows({}, m_shownRows, rows - 1);
        m_shownRows = rows;
        endInsertRows();
    }
    const int oldRows = keptRows;
    // Changes are reported only for rows that survived the bracket; inserted rows are read afresh
    // by the views anyway.
    const int bottom = std::min({m_dirtyBottom, oldRows - 1, rows - 1});
    const int right = std::min(m_dirtyRight, columns - 1);
    if (m_dirtyTop >= 0 && m_dirtyTop <= bottom && m_dirtyLeft <= right)
        emit dataChanged(index(m_dirtyTop, m_dirtyLeft), index(bottom, right));
    const int captionRight = std::min(m_captionRight, columns - 1);
    if (m_captionLeft >= 0 && m_captionLeft <= captionRight)
        emit headerDataChanged(Qt::Horizontal, m_captionLeft, captionRight);
    m_dirtyTop = m_dirtyBottom = m_dirtyLeft = m_dirtyRight = -1;
    m_captionLeft = m_captionRight = -1;
}

// Keeps one rectangle around all changed cells: marking (2, 1) and (5, 3) reports records 2 to 5
// in columns 1 to 3. A top of -1 means nothing is marked.
void TEntryTableModel::MarkCell(int record, int column)
{
    if (m_dirtyTop < 0) {
        m_dirtyTop = m_dirtyBottom = record;
        m_dirtyLeft = m_dirtyRight = column;
        return;
    }
    m_dirtyTop = std::min(m_dirtyTop, record);
    m_dirtyBottom = std::max(m_dirtyBottom, record);
    m_dirtyLeft = std::min(m_dirtyLeft, column);
    m_dirtyRight = std::max(m_dirtyRight, column);
}

void TEntryTableModel::MarkCaption(int column)
{
    m_captionLeft = m_captionLeft < 0 ? column : std::min(m_captionLeft, column);
    m_captionRight = std::max(m_captionRight, column);
}

void TEntryTableModel::SetRecordCount(int count)
{
    TBracket bracket(*this);
    count = std::max(0, count);
    // Remembers the lowest count reached, so that rows cut off and added again within a bracket
    // count as new.
    if (count < m_recordCount)
        m_keptRows = std::min(m_keptRows, count);
    for (TColumnCells& cells : m_cells)
        cells.Resize(static_cast<size_t>(count));
    m_recordCount = count;
}

// Removes the given records; duplicates and numbers out of range do no harm.
void TEntryTableModel::RemoveRecords(std::vector<int> records)
{
    // Working from the highest number down keeps the remaining numbers correct. A duplicate would
    // otherwise erase the record that had moved up into the gap.
    std::sort(records.begin(), records.end(), std::greater<int>());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    const auto erase = [this](int r) {
        for (TColumnCells& cells : m_cells)
            cells.Erase(static_cast<size_t>(r));
        --m_recordCount;
    };
    for (int r : records) {
        if (r < 0 || r >= RecordCount())
            continue;
        if (IsUpdating()) {
            erase(r);
            // Rows from the lowest removed one on count as replaced. Of 10 rows without 7 and 3,
            // rows 3 to 9 are announced as removed and 3 to 7 as inserted.
            m_keptRows = std::min(m_keptRows, r);
            continue;
        }
        // Outside a bracket each removal is announced by itself, so the views keep the rows below
        // it.
        beginRemoveRows({}, r, r);
        erase(r);
        m_shownRows = RecordCount();
        endRemoveRows();
    }
}

// Adds a column with an empty cell for every record and returns its number. The cells must reach
// the current record count, because other methods index them by record unchecked.
int TEntryTableModel::AppendColumn(const TEntryColumn& column)
{
    TBracket bracket(*this);
    m_columns.push_back(column);
    m_cells.emplace_back();
    m_cells.back().SetKeepsValues(column.ValueType != TColumnValueType::Text);
    m_cells.back().Resize(static_cast<size_t>(m_recordCount));
    return ColumnCountRaw() - 1;
}

void TEntryTableModel::RemoveLastColumn()
{
    if (m_columns.empty())
        return;
    TBracket bracket(*this);
    m_columns.pop_back();
    m_cells.pop_back();
    // A column appended later in the same bracket then counts as new, even if the total is the
    // same again.
    m_keptColumns = std::min(m_keptColumns, ColumnCountRaw());
}

void TEntryTableModel::SetCaption(int column, const QString& caption)
{
    TBracket bracket(*this);
    m_columns[static_cast<size_t>(column)].Caption = caption;
    MarkCaption(column);
}

void TEntryTableModel::SetColumnValueType(int column, TColumnValueType type)
{
    TBracket bracket(*this);
    TEntryColumn& col = m_columns[static_cast<size_t>(column)];
    if (col.ValueType == type)
        return;
    col.ValueType = type;
    // Existing texts are converted again; those that are no value of the new
    // type become empty.
    TColumnCells& cells = m_cells[static_cast<size_t>(column)];
    // Has to come before the loop, as Set stores a value only while the column keeps values.
    cells.SetKeepsValues(type != TColumnValueType::Text);
    for (size_t r = 0; r < cells.Size(); ++r) {
        if (cells.Id(r) == 0)
            continue;
        TEntryCell converted;
        if (!Convert(type, col.DateFormat, cells.Text(r).toString(), converted))
            converted = TEntryCell{};
        cells.Set(r, converted.Text, converted.Value);
    }
    // Marking the first and last record stretches the changed rectangle over the whole column.
    if (RecordCount() > 0) {
        MarkCell(0, column);
        MarkCell(RecordCount() - 1, column);
    }
}

void TEntryTableModel::SetColumnName(int column, const QString& name)
{
    m_columns[static_cast<size_t>(column)].Name = name;
}

void TEntryTableModel::SetColumnHidden(int column, bool hidden)
{
    m_columns[static_cast<size_t>(column)].Hidden = hidden;
}

void TEntryTableModel::SetColumnEditable(int column, bool editable)
{
    m_columns[static_cast<size_t>(column)].Editable = editable;
}

void TEntryTableModel::SetColumnBestFitMaxWidth(int column, int width)
{
    m_columns[static_cast<size_t>(column)].BestFitMaxWidth = width;
}

void TEntryTableModel::SetColumnAlignment(int column, Qt::Alignment alignment)
{
    TBracket bracket(*this);
    m_columns[static_cast<size_t>(column)].Alignment = alignment;
    if (RecordCount() > 0) {
        MarkCell(0, column);
        MarkCell(RecordCount() - 1, column);
    }
}

void TEntryTableModel::SetColumnHeaderAlignment(int column, Qt::Alignment alignment)
{
    TBracket bracket(*this);
    m_columns[static_cast<size_t>(column)].HeaderAlignment = alignment;
    MarkCaption(column);
}

// Applies to later conversions only. Texts already stored keep their form, and the views are not
// notified.
void TEntryTableModel::SetColumnDateFormat(int column, const QString& format)
{
    m_columns[static_cast<size_t>(column)].DateFormat = format;
}

bool TEntryTableModel::ValidCell(int record, int column) const
{
    return record >= 0 && column >= 0 && record < RecordCount() && column < ColumnCountRaw();
}

QString TEntryTableModel::CellText(int record, int column) const
{
    if (!ValidCell(record, column))
        return {};
    return m_cells[static_cast<size_t>(column)].Text(static_cast<size_t>(record)).toString();
}

TEntryCell TEntryTableModel::Cell(int record, int column) const
{
    if (!ValidCell(record, column))
        return {};
    const TColumnCells& cells = m_cells[static_cast<size_t>(column)];
    return {cells.Text(static_cast<size_t>(record)).toString(), cells.Value(static_cast<size_t>(record))};
}

bool TEntryTableModel::IsCellEmpty(int record, int column) const
{
    return !ValidCell(record, column) || m_cells[static_cast<size_t>(column)].Id(static_cast<size_t>(record)) == 0;
}

// Returns -1, 0 or 1 for values, and the sign of the order for texts. Empty cells come before all
// others; in number and date columns this needs a test of its own, since their value 0 could be a
// real one.
int TEntryTableModel::CompareRecords(int recordA, int recordB, int column) const
{
    if (!ValidCell(recordA, column) || !ValidCell(recordB, column))
        return 0;
    const TColumnCells& cells = m_cells[static_cast<size_t>(column)];
    const auto a = static_cast<size_t>(recordA), b = static_cast<size_t>(recordB);
    const TColumnCells::TTextId idA = cells.Id(a), idB = cells.Id(b);
    if (m_columns[static_cast<size_t>(column)].ValueType == TColumnValueType::Text) {
        // Equal ids mean the same text, so repeated entries cost no comparison.
        if (idA == idB)
            return 0;
        if (cells.RanksValid())
            return cells.Rank(idA) < cells.Rank(idB) ? -1 : (cells.Rank(idA) > cells.Rank(idB) ? 1 : 0);
        return NaturalCompare(cells.TextOf(idA), cells.TextOf(idB));
    }
    if (idA == 0 || idB == 0)
        return idA == idB ? 0 : (idA == 0 ? -1 : 1);
    const double va = cells.Value(a), vb = cells.Value(b);
    return va < vb ? -1 : (vb < va ? 1 : 0);
}

std::vector<int> TEntryTableModel::RecordsWithLongestTexts(int column, int count) const
{
    if (column < 0 || column >= ColumnCountRaw() || count <= 0)
        return {};
    const TColumnCells& cells = m_cells[static_cast<size_t>(column)];
    std::vector<TColumnCells::TTextId> ids;
    for (TColumnCells::TTextId id = 1; id <= cells.DistinctCount(); ++id)
        ids.push_back(id);
    const auto longer = [&cells](TColumnCells::TTextId a, TColumnCells::TTextId b) {
        return cells.TextOf(a).size() > cells.TextOf(b).size();
    };
    // Only the choice of the longest texts matters here, not their order, so a partial selection
    // is enough.
    if (ids.size() > static_cast<size_t>(count)) {
        std::nth_element(ids.begin(), ids.begin() + count, ids.end(), longer);
        ids.resize(static_cast<size_t>(count));
    }
    std::vector<bool> wanted(cells.DistinctCount() + 1, false);
    for (const TColumnCells::TTextId id : ids)
        wanted[id] = true;
    std::vector<int> records;
    // Takes the first record that shows each chosen text. Texts replaced by edits stay in the
    // store without a record, so fewer than `count` records may come back.
    for (size_t r = 0; r < cells.Size() && records.size() < ids.size(); ++r) {
        const TColumnCells::TTextId id = cells.Id(r);
        if (!wanted[id])
            continue;
        wanted[id] = false;
        records.push_back(static_cast<int>(r));
    }
    return records;
}

// Number and date columns need no ranks, as their values compare directly. A column of -1, which
// Qt uses for no sorting, is accepted and ignored.
void TEntryTableModel::PrepareSort(int column) const
{
    if (column >= 0 && column < ColumnCountRaw() &&
        m_columns[static_cast<size_t>(column)].ValueType == TColumnValueType::Text)
        m_cells[static_cast<size_t>(column)].PrepareRanks();
}

// Cell writes end here, so storing and marking cannot get separated. Record and column must exist;
// they are not checked.
void TEntryTableModel::StoreCell(int record, int column, const TEntryCell& cell)
{
    TBracket bracket(*this);
    m_cells[static_cast<size_t>(column)].Set(static_cast<size_t>(record), cell.Text, cell.Value);
    MarkCell(record, column);
}

void TEntryTableModel::SetNull(int record, int column)
{
    StoreCell(record, column, TEntryCell{});
}

// Turns typed text into the stored pair of text and value, without touching the model. False means
// that the text is no value of the type; plain Text and DateText take anything.
bool TEntryTableModel::Convert(TColumnValueType type, const QString& dateFormat, const QString& text, TEntryCell& out)
{
    switch (type) {
    case TColumnValueType::Text:
        out.Text = text;
        out.Value = 0;
        return true;
    case TColumnValueType::Number: {
        double v = 0;
        if (!ParseNumberText(text, v))
            return false;
        out.Value = v;
        // The text is made from the number, so "1,50" and "1.5" become the same stored text and
        // share one id.
        out.Text = FormatNumber(v);
        return true;
    }
    case TColumnValueType::Date: {
        const QDate d = ParseTypedDate(text, dateFormat);
        if (!d.isValid())
            return false;
        // Dates are kept as Julian day numbers, which a double holds exactly: 1 January 2000 is
        // 2451545.
        out.Value = static_cast<double>(d.toJulianDay());
        out.Text = d.toString(dateFormat);
        return true;
    }
    case TColumnValueType::DateText: {
        const QDate d = ParseTypedDate(text, dateFormat);
        // The text stays as typed even if it is no date; its value is then 0.
        out.Text = text;
        out.Value = d.isValid() ? static_cast<double>(d.toJulianDay()) : 0;
        return true;
    }
    }
    return false;
}

// Lets an editor ask before setData whether a text will be refused. Only number columns refuse;
// blank is allowed because it clears the cell.
bool TEntryTableModel::CanStore(int column, const QString& text) const
{
    if (column < 0 || column >= ColumnCountRaw() || m_columns[static_cast<size_t>(column)].ValueType != TColumnValueType::Number)
        return true;
    double v = 0;
    return text.trimmed().isEmpty() || ParseNumberText(text, v);
}

// On failure nothing is written and the old content remains. Blank text fails in number columns,
// so callers that want to clear a cell use SetNull.
bool TEntryTableModel::StoreText(int record, int column, const QString& text)
{
    const TEntryColumn& col = m_columns[static_cast<size_t>(column)];
    TEntryCell converted;
    if (!Convert(col.ValueType, col.DateFormat, text, converted))
        return false;
    StoreCell(record, column, converted);
    return true;
}

TNaturalSortProxy::TNaturalSortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(RawValueRole);
    // As in a spreadsheet, an edit does not move its row away: the rows stay
    // where they are until the user sorts again.
    setDynamicSortFilter(false);
}

void TNaturalSortProxy::setSourceModel(QAbstractItemModel* model)
{
    // Null for any other kind of model; sort then skips the ranks and lessThan compares the values
    // of the sort role.
    m_entries = qobject_cast<const TEntryTableModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void TNaturalSortProxy::sort(int column, Qt::SortOrder order)
{
    // Ranks are made only for a full sort; re-sorting a few edited rows
    // compares their texts.
    if (m_entries)
        m_entries->PrepareSort(column);
    QSortFilterProxyModel::sort(column, order);
}

// Qt passes indexes of the source model here, so their rows are record numbers and can go straight
// to CompareRecords.
bool TNaturalSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (!m_entries)
        return NaturalCompareValues(left.data(RawValueRole), right.data(RawValueRole)) < 0;
    // Straight from the cells: sorting 100,000 rows must not build variants.
    return m_entries->CompareRecords(left.row(), right.row(), left.column()) < 0;
}
