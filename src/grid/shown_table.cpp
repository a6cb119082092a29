/*
 * Turns a shown table into tab-separated lines, passing captions through OneLineCaption and every
 * field through Field for quoting. The column list sets the number of fields on a line, not the
 * row's own texts.
 */
#include "shown_table.h"

QString ValueTypeName(TColumnValueType type)
{
    switch (type) {
    case TColumnValueType::Number: return QStringLiteral("Number");
    case TColumnValueType::Date: return QStringLiteral("Date");
    case TColumnValueType::Text:
    case TColumnValueType::DateText: break;
    }
    return QStringLiteral("Text");
}

QString OneLineCaption(const QString& caption)
{
    QString s = caption;
    // All breaks become a single CR first, so that one hyphen rule fits them: "Tempe-\nrature"
    // becomes "Temperature". Turning CR into a blank must come after that rule.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    s.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    s.replace(QStringLiteral("-\r"), QString());
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // One pass only halves a run of blanks: four become two, then one.
    while (s.contains(QStringLiteral("  ")))
        s.replace(QStringLiteral("  "), QStringLiteral(" "));
    return s.trimmed();
}

namespace {

QString Field(const QString& text)
{
    if (!text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) &&
        !text.startsWith(QLatin1Char('"')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled only in a field that gets quoted: "A" in quotes becomes """A""",
    // while 5" stays as it is.
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString TabSeparatedText(const TShownTable& table, bool withCaptions)
{
    QString out;
    auto line = [&](auto&& cellText) {
        for (size_t i = 0; i < table.Columns.size(); ++i) {
            if (i > 0)
                out += QLatin1Char('\t');
            out += Field(cellText(i));
        }
        out += QStringLiteral("\r\n");
    };
    if (withCaptions)
        line([&](size_t c) { return OneLineCaption(table.Columns[c].Caption); });
    // Each row needs at least one text per column, as at() requires a valid index.
    for (const TShownRow& row : table.Rows)
        line([&](size_t c) { return row.Texts.at(static_cast<qsizetype>(c)); });
    return out;
}
