#include "export_table.h"

#include "errors.h"
#include "file_io.h"

#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <iostream>

namespace {

void AppendCsvField(std::string& out, const QString& text)
{
    const std::string utf8 = text.toStdString();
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

class TCsvExport final : public TExportTable {
public:
    explicit TCsvExport(std::string path) : FPath(std::move(path)) {}

    void Header(const std::vector<QString>& names) override { Line(names); }

    void Row(const std::vector<TExportField>& fields) override
    {
        std::vector<QString> texts;
        texts.reserve(fields.size());
        for (const TExportField& field : fields)
            texts.push_back(field.Text);
        Line(texts);
    }

    void Finish() override
    {
        if (FPath.empty()) {
            std::cout << FBytes;
            std::cout.flush();
            if (!std::cout)
                throw EKalvunaError("The table could not be written to the standard output.");
            return;
        }
        ReplaceFileContents(FPath, FBytes);
    }

private:
    void Line(const std::vector<QString>& texts)
    {
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i > 0)
                FBytes += ',';
            AppendCsvField(FBytes, texts[i]);
        }
        FBytes += "\r\n";
    }

    std::string FPath;
    std::string FBytes;
};

// libxlsxwriter writes to a named file; it writes into a private temporary
// folder, and the finished workbook replaces the target by the safe replace.
class TXlsxExport final : public TExportTable {
public:
    explicit TXlsxExport(std::string path) : FPath(std::move(path))
    {
        if (!FFolder.isValid())
            throw EKalvunaError("No temporary folder for the workbook: " + FFolder.errorString().toStdString());
        FWorkFile = FFolder.filePath(QStringLiteral("export.xlsx")).toLocal8Bit().toStdString();
        FTempDir = FFolder.path().toLocal8Bit().toStdString();
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = FTempDir.data();
        FBook = workbook_new_opt(FWorkFile.c_str(), &options);
        if (FBook == nullptr)
            throw EKalvunaError("The workbook could not be created.");
        FSheet = workbook_add_worksheet(FBook, "Ergebnisse");
        if (FSheet == nullptr)
            throw EKalvunaError("The workbook could not be created.");
        // The rows go one by one into a temporary file of 100 MB and more; a
        // large buffer saves most of the writes.
        if (FSheet->optimize_tmpfile != nullptr)
            std::setvbuf(FSheet->optimize_tmpfile, nullptr, _IOFBF, 1 << 20);
        FBold = workbook_add_format(FBook);
        format_set_bold(FBold);
        FDateFormat = workbook_add_format(FBook);
        format_set_num_format(FDateFormat, "yyyy-mm-dd");
    }

    ~TXlsxExport() override
    {
        if (FBook != nullptr)
            workbook_close(FBook);
    }

    void Header(const std::vector<QString>& names) override
    {
        FColumns = static_cast<lxw_col_t>(names.size());
        for (lxw_col_t col = 0; col < FColumns; ++col)
            Check(worksheet_write_string(FSheet, 0, col, names[col].toUtf8().constData(), FBold));
        worksheet_freeze_panes(FSheet, 1, 0);
        FRow = 1;
    }

    void Row(const std::vector<TExportField>& fields) override
    {
        if (FRow >= LXW_ROW_MAX)
            throw EKalvunaError("The table has more rows than a worksheet holds.");
        for (lxw_col_t col = 0; col < static_cast<lxw_col_t>(fields.size()); ++col) {
            const TExportField& field = fields[col];
            if (field.Number) {
                Check(worksheet_write_number(FSheet, FRow, col, *field.Number, nullptr));
            } else if (field.Date.isValid() && field.Date.year() >= 1900) {
                lxw_datetime when{field.Date.year(), field.Date.month(), field.Date.day(), 0, 0, 0};
                Check(worksheet_write_datetime(FSheet, FRow, col, &when, FDateFormat));
            } else if (!field.Text.isEmpty()) {
                Check(worksheet_write_string(FSheet, FRow, col, field.Text.toUtf8().constData(), nullptr));
            }
        }
        ++FRow;
    }

    void Finish() override
    {
        if (FColumns > 0)
            worksheet_autofilter(FSheet, 0, 0, FRow - 1, FColumns - 1);
        lxw_workbook* book = FBook;
        FBook = nullptr;
        const lxw_error error = workbook_close(book);
        if (error != LXW_NO_ERROR)
            throw EKalvunaError(std::string("The workbook could not be written: ") + lxw_strerror(error));
        std::string bytes;
        if (!TryReadWholeFile(FWorkFile, bytes))
            throw EKalvunaError("The written workbook could not be read back.");
        ReplaceFileContents(FPath, bytes);
    }

private:
    static void Check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw EKalvunaError(std::string("The workbook could not be written: ") + lxw_strerror(error));
    }

    std::string FPath;
    QTemporaryDir FFolder;
    std::string FWorkFile;
    std::string FTempDir;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
    lxw_format* FBold = nullptr;
    lxw_format* FDateFormat = nullptr;
    lxw_row_t FRow = 0;
    lxw_col_t FColumns = 0;
};

} // namespace

std::unique_ptr<TExportTable> MakeCsvExport(const std::string& path) { return std::make_unique<TCsvExport>(path); }

std::unique_ptr<TExportTable> MakeXlsxExport(const std::string& path) { return std::make_unique<TXlsxExport>(path); }
