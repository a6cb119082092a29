#pragma once

#include "errors.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One field of an exported row: the text, and where the field is a number or
// a date, that value for formats that keep types.
struct TExportField {
    QString Text;
    std::optional<double> Number;
    QDate Date;
};

// A field's text is longer than the format holds in a cell. The table stays
// unwritten; the caller knows which file and record the row came from.
class EExportTextTooLong : public EKalvunaError {
public:
    EExportTextTooLong(const std::string& message, std::size_t field, qsizetype length)
        : EKalvunaError(message), m_field(field), m_length(length)
    {
    }
    std::size_t Field() const { return m_field; }
    qsizetype Length() const { return m_length; }

private:
    std::size_t m_field;
    qsizetype m_length;
};

// Where export writes its long-format table, row by row.
class TExportTable {
public:
    virtual ~TExportTable() = default;
    virtual void Header(const std::vector<QString>& names) = 0;
    virtual void Row(const std::vector<TExportField>& fields) = 0;
    // Puts the finished table in its place; nothing is written before.
    virtual void Finish() = 0;
};

// CSV: UTF-8 without byte order mark, "," between fields, CR LF after each
// row, a field quoted (quotes doubled) when it holds a comma, a quote or a
// line break. Every field is its text; an empty path writes to stdout. A
// field that a spreadsheet would run as a formula (it starts with "=", "+",
// "-", "@", a tab or a carriage return, and is no plain number such as "-5")
// gets a leading apostrophe, unless `raw` asks for every field unchanged.
std::unique_ptr<TExportTable> MakeCsvExport(const std::string& path, bool raw = false);

// An .xlsx workbook: one sheet, numbers stored as numbers, dates as dates,
// the header row frozen and filtered.
std::unique_ptr<TExportTable> MakeXlsxExport(const std::string& path);
