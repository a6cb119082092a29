#pragma once

#include "bundled_icons.h"
#include "shown_table.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>

enum class TExportFormat { Text, Excel, Xml, Html };

// A file format's bytes for a shown table (captions on one line first, then
// the rows); throws EKalvunaError when the table cannot be written so.
using TExportWriter = QByteArray (*)(const TShownTable& table);

// Tab-separated UTF-8 with a byte-order mark, so spreadsheet programs keep umlauts.
QByteArray TextExportBytes(const TShownTable& table);
// Excel's binary format; number cells as numbers, one sheet per 65535 rows.
QByteArray XlsExportBytes(const TShownTable& table);
QByteArray XmlExportBytes(const TShownTable& table);
QByteArray HtmlExportBytes(const TShownTable& table);

// One export as the popup menu and the save dialog offer it. Texts are the
// untranslated sources; the filter reads "Description (*.ext)|*.ext|...".
struct TExportFormatInfo {
    TExportFormat Id;
    const char* Extension;   // without dot
    const char* MenuText;
    const char* DialogTitle;
    const char* DialogFilter;
    std::optional<TKalvunaIcon> Icon;
    TExportWriter Write;
};

// In the order of TExportFormat, which indexes it.
inline constexpr TExportFormatInfo kExportFormats[] = {
    {TExportFormat::Text, "txt", "Save as text file", "Save grid data as text file",
     "Text files (*.txt)|*.txt|All files (*.*)|*.*", std::nullopt, &TextExportBytes},
    {TExportFormat::Excel, "xls", "Save as Excel file", "Save grid data as an Excel file",
     "Excel files (*.xls)|*.xls|All files (*.*)|*.*", TKalvunaIcon::Spreadsheet, &XlsExportBytes},
    {TExportFormat::Xml, "xml", "Save as XML file", "Save grid data as an XML file",
     "XML files (*.xml)|*.xml|All files (*.*)|*.*", std::nullopt, &XmlExportBytes},
    {TExportFormat::Html, "html", "Save as HTML file", "Save grid data as an HTML file",
     "HTML files (*.html)|*.html|All files (*.*)|*.*", std::nullopt, &HtmlExportBytes},
};
static_assert(
    [] {
        for (std::size_t i = 0; i < std::size(kExportFormats); ++i)
            if (static_cast<std::size_t>(kExportFormats[i].Id) != i)
                return false;
        return true;
    }(),
    "kExportFormats follows TExportFormat");

const TExportFormatInfo& ExportFormatInfo(TExportFormat format);

// "txt", "xls", "xml", "html".
QString ExportExtension(TExportFormat format);

// Writes the table in `format` to `fileName` through a temporary file, so a
// failure leaves no half-written file. Throws EKalvunaError.
void ExportTable(const TShownTable& table, TExportFormat format, const QString& fileName);
