/*
 * Turns the raw bytes of a list into a header and numbered rows. The bytes are decoded to text,
 * the separator is picked from the first line, and one pass over the characters then gathers
 * fields into records. The first record that is not blank becomes the header, the others the rows.
 */
#include "participants_csv.h"

#include "win1252_text.h"

#include <QStringDecoder>

namespace {

QString DecodeText(const std::string& bytes)
{
    std::string_view view(bytes);
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    // Stateless makes a sequence cut off at the end of the bytes an error too, so such a file is
    // read by the fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(view.data(), static_cast<qsizetype>(view.size())));
    if (!utf8.hasError())
        return text;
    return LabText(view);
}

// A first line with neither character gives ';'.
QChar Separator(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(';') || c == QLatin1Char(','))
            return c;
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
    }
    return QLatin1Char(';');
}

} // namespace

TParticipantsCsv ParseParticipantsCsv(const std::string& bytes)
{
    const QString text = DecodeText(bytes);
    const QChar separator = Separator(text);
    std::vector<TParticipantsCsv::TRow> records;
    TParticipantsCsv::TRow record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    int quoteLine = 0;
    record.Line = line;
    auto endField = [&] {
        record.Fields.push_back(field);
        field.clear();
        fieldStarted = false;
    };
    // Both callers at a line end advance the line count first, so the next record gets its own
    // starting line. A line of blanks is dropped, but ";" has two empty fields and stays a row.
    auto endRecord = [&] {
        endField();
        const bool blank = record.Fields.size() == 1 && record.Fields[0].trimmed().isEmpty();
        if (!blank)
            records.push_back(std::move(record));
        record = {};
        record.Line = line;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one: "a""b" in quotes reads a"b.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            quoteLine = line;
            // Stays set after the closing quote, so a later quote in the same field is an ordinary
            // character.
            fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // Takes in a last record without a line end; after a final line end both are empty and no
    // extra row arises.
    if (!field.isEmpty() || !record.Fields.empty())
        endRecord();

    TParticipantsCsv csv;
    if (quoted)
        csv.UnclosedQuoteLine = quoteLine;
    if (records.empty())
        return csv;
    // Names are trimmed here; row fields keep their blanks.
    for (const QString& name : records.front().Fields)
        csv.Header.push_back(name.trimmed());
    csv.Rows.assign(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    return csv;
}
