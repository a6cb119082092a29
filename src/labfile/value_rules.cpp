/*
 * Checks typed results against a mask and turns date text into dates that a lab file can hold.
 * Dates pass through two stages: the given format is tried first, and only typed text goes on to a
 * looser reading of digits and separators. DateCellText and DateRefusal both rest on
 * ParseTypedDate, so what one stores and what the other refuses stay in step. Nothing here keeps
 * state beyond the compiled mask.
 */
#include "value_rules.h"

#include <algorithm>


QString ResultMaskPattern()
{
    return QStringLiteral("[\\<]{0,2}[\\>]{0,1}[\\+\\-]?[\\d]*[\\.\\,]?[\\d]*");
}

const QRegularExpression& ResultMask()
{
    // Compiled on the first call and shared from then on, as the mask is matched again while the
    // user types.
    static const QRegularExpression mask(QRegularExpression::anchoredPattern(ResultMaskPattern()));
    return mask;
}

bool IsAcceptableResultText(QStringView text)
{
    // The empty text and a lone "<" match, as does "<<0,05"; "1.2.3" fails at its second decimal
    // mark.
    return ResultMask().match(text).hasMatch();
}

QString WidenShortDatePattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar ch = pattern[i];
        // A doubled quote toggles twice and so leaves the state as it was.
        if (ch == u'\'') {
            quoted = !quoted;
            out += ch;
            ++i;
            continue;
        }
        if (quoted || ch != u'y') {
            out += ch;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < pattern.size() && pattern[i + run] == u'y')
            ++run;
        // Only a run of exactly two is widened: "dd.MM.yy" gains two letters, while "yyyy" and a
        // single "y" are copied.
        out += run == 2 ? QStringLiteral("yyyy") : pattern.mid(i, run);
        i += run;
    }
    return out;
}

QString EntryDateFormat(const QLocale& locale)
{
    return WidenShortDatePattern(locale.dateFormat(QLocale::ShortFormat));
}

QDate ParseStoredDate(QStringView text, const QString& format)
{
    if (text.isEmpty())
        return {};
    const QString typed = text.toString();
    const QDate date = QDate::fromString(typed, format);
    if (date.isValid())
        return date;
    // Day and month may come without their leading zero ("1.2.2026").
    QString relaxed = format;
    relaxed.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    // Equal patterns would only repeat the attempt that has just failed.
    return relaxed == format ? QDate() : QDate::fromString(typed, relaxed);
}

namespace {

// Positions (0, 1, 2) of day, month and year in a date format.
struct TDateOrder {
    int Day = 0, Month = 1, Year = 2;
};

TDateOrder DateOrderOf(const QString& format)
{
    const qsizetype d = format.indexOf(u'd'), m = format.indexOf(u'M'), y = format.indexOf(u'y');
    // A format lacking one of the letters falls back to day, month, year.
    if (d < 0 || m < 0 || y < 0)
        return {};
    TDateOrder order;
    // Each position is the number of letters that stand before it: in "M/d/yyyy" M is at 0, d at 2
    // and y at 4, which gives day 1, month 0 and year 2.
    order.Day = int(d > m) + int(d > y);
    order.Month = int(m > d) + int(m > y);
    order.Year = int(y > d) + int(y > m);
    return order;
}

QDate DateOfParts(const QStringView (&parts)[3], const TDateOrder& order)
{
    const QStringView day = parts[order.Day], month = parts[order.Month], year = parts[order.Year];
    if (day.isEmpty() || month.isEmpty() || day.size() > 2 || month.size() > 2 ||
        (year.size() != 2 && year.size() != 4))
        return {};
    int y = year.toInt();
    if (year.size() == 2)
        y += 2000;   // a typed two-digit year is in this century
    return QDate(y, month.toInt(), day.toInt());
}

bool IsAsciiDigit(QChar ch)
{
    return ch >= u'0' && ch <= u'9';
}

} // namespace

QDate ParseTypedDate(QStringView text, const QString& format)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return {};
    if (const QDate date = ParseStoredDate(t, format); date.isValid())
        return date;
    const TDateOrder order = DateOrderOf(format);
    if (std::all_of(t.begin(), t.end(), IsAsciiDigit)) {
        // Typed without separators: ddMMyy or ddMMyyyy, in the format's order.
        if (t.size() != 6 && t.size() != 8)
            return {};
        const qsizetype yearLength = t.size() == 8 ? 4 : 2;
        QStringView parts[3];
        qsizetype at = 0;
        for (int position = 0; position < 3; ++position) {
            // With the day first, "030426" is cut into "03", "04" and "26"; the two extra digits
            // of an eight-digit text go to the year, wherever it stands.
            const qsizetype length = position == order.Year ? yearLength : 2;
            parts[position] = t.mid(at, length);
            at += length;
        }
        return DateOfParts(parts, order);
    }
    // Three runs of digits with separators between them; one separator may end the text ("3.4.26.").
    QStringView parts[3];
    int count = 0;
    qsizetype i = 0;
    while (i < t.size()) {
        if (!IsAsciiDigit(t[i]))
            return {};
        const qsizetype start = i;
        while (i < t.size() && IsAsciiDigit(t[i]))
            ++i;
        if (count == 3)
            return {};
        parts[count++] = t.mid(start, i - start);
        const qsizetype separators = i;
        while (i < t.size() && (t[i] == u'.' || t[i] == u'/' || t[i] == u'-' || t[i] == u' '))
            ++i;
        // The run stopped at a character that is neither digit nor separator, as in "3x4".
        if (i == separators && i < t.size())
            return {};
        if (count == 3 && i < t.size())
            return {};
        if (count == 3 && i - separators > 1)
            return {};
    }
    if (count != 3)
        return {};
    // Four leading digits can only be a year, so the format's own order is set aside.
    if (parts[0].size() == 4)   // year first, as in 2026-04-03
        return DateOfParts(parts, TDateOrder{2, 1, 0});
    return DateOfParts(parts, order);
}

QString DateCellText(QStringView typed, const QString& format)
{
    const QDate date = ParseTypedDate(typed, format);
    return date.isValid() ? date.toString(format) : QString();
}

QString DateRefusal(QStringView typed, const QString& format)
{
    if (typed.trimmed().isEmpty() || ParseTypedDate(typed, format).isValid())
        return {};
    return QStringLiteral("Der Text kann nicht als Datum gelesen werden (Beispiel: %1).")
        .arg(QDate(2026, 4, 3).toString(format));
}
