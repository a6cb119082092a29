#include "export_table.h"

#include "errors.h"
#include "file_io.h"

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

// The lines go out in pieces of about a megabyte, into the replacement of
// the target or to stdout, so that the table is never held whole.
class TCsvExport final : public TExportTable {
public:
    explicit TCsvExport(const std::string& path)
    {
        if (!path.empty())
            FFile = std::make_unique<TFileReplacement>(path);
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
        if (FFile) {
            FFile->Commit();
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
            FBytes += ',';
        AppendCsvField(FBytes, text);
    }

    void EndLine()
    {
        FBytes += "\r\n";
        if (FBytes.size() >= kCsvPiece)
            Flush();
    }

    void Flush()
    {
        if (FFile) {
            FFile->Write(FBytes);
        } else {
            std::cout.write(FBytes.data(), static_cast<std::streamsize>(FBytes.size()));
            if (!std::cout)
                throw EKalvunaError("The table could not be written to the standard output.");
        }
        FBytes.clear();
    }

    std::unique_ptr<TFileReplacement> FFile;
    std::string FBytes;
};

} // namespace

std::unique_ptr<TExportTable> MakeCsvExport(const std::string& path) { return std::make_unique<TCsvExport>(path); }
