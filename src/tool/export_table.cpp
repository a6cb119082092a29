#include "export_table.h"

#include "errors.h"
#include "file_io.h"

#include <iostream>

namespace {

// An optional sign, at least one digit and at most one decimal mark: no
// spreadsheet runs it as a formula, and a "-5" must stay a number.
bool IsPlainNumber(const QString& text)
{
    qsizetype i = text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')) ? 1 : 0;
    int digits = 0;
    int marks = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else if (c == QLatin1Char(',') || c == QLatin1Char('.'))
            ++marks;
        else
            return false;
    }
    return digits > 0 && marks <= 1;
}

// Spreadsheets take a field that starts with one of these as a formula (a tab
// or a carriage return before one as well); a leading apostrophe keeps it a
// text, as is common practice.
bool StartsLikeAFormula(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front()) && !IsPlainNumber(text);
}

void AppendCsvField(std::string& out, const QString& text, bool raw)
{
    std::string utf8 = text.toStdString();
    if (!raw && StartsLikeAFormula(text))
        utf8.insert(0, 1, '\'');
    if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// The lines go out in pieces of about a megabyte, into the replacement of
// the target or to stdout, so that the table is never held whole.
class TCsvExport final : public TExportTable {
public:
    TCsvExport(const std::string& path, bool raw) : m_raw(raw)
    {
        if (!path.empty())
            m_file = std::make_unique<TFileReplacement>(PathFromText(path));
    }

    void Header(const std::vector<QString>& names) override
    {
        for (std::size_t i = 0; i < names.size(); ++i)
            Field(i, names[i]);
        EndLine();
    }

    void Row(const std::vector<TExportField>& fields) override
    {
        for (std::size_t i = 0; i < fields.size(); ++i)
            Field(i, fields[i].Text);
        EndLine();
    }

    void Finish() override
    {
        Flush();
        if (m_file) {
            m_file->Commit();
            return;
        }
        std::cout.flush();
        if (!std::cout)
            throw EKalvunaError("The table could not be written to the standard output.");
    }

private:
    static constexpr std::size_t kCsvPiece = 1 << 20;

    void Field(std::size_t index, const QString& text)
    {
        if (index > 0)
            m_bytes += ',';
        AppendCsvField(m_bytes, text, m_raw);
    }

    void EndLine()
    {
        m_bytes += "\r\n";
        if (m_bytes.size() >= kCsvPiece)
            Flush();
    }

    void Flush()
    {
        if (m_file) {
            m_file->Write(m_bytes);
        } else {
            std::cout.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
            if (!std::cout)
                throw EKalvunaError("The table could not be written to the standard output.");
        }
        m_bytes.clear();
    }

    bool m_raw;
    std::unique_ptr<TFileReplacement> m_file;
    std::string m_bytes;
};

} // namespace

std::unique_ptr<TExportTable> MakeCsvExport(const std::string& path, bool raw)
{
    return std::make_unique<TCsvExport>(path, raw);
}
