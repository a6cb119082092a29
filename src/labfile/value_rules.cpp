#include "value_rules.h"


QString ResultMaskPattern()
{
    return QStringLiteral("[\\<]{0,2}[\\>]{0,1}[\\+\\-]?[\\d]*[\\.\\,]?[\\d]*");
}

const QRegularExpression& ResultMask()
{
    static const QRegularExpression mask(QRegularExpression::anchoredPattern(ResultMaskPattern()));
    return mask;
}

bool IsAcceptableResultText(QStringView text)
{
    return ResultMask().match(text).hasMatch();
}

QString WidenShortDatePattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar ch = pattern[i];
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
        out += run == 2 ? QStringLiteral("yyyy") : pattern.mid(i, run);
        i += run;
    }
    return out;
}

QString EntryDateFormat(const QLocale& locale)
{
    return WidenShortDatePattern(locale.dateFormat(QLocale::ShortFormat));
}

QDate ParseDateText(QStringView text, const QString& format)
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
    return relaxed == format ? QDate() : QDate::fromString(typed, relaxed);
}

QString DateCellText(QStringView typed, const QString& format)
{
    const QDate date = ParseDateText(typed, format);
    return date.isValid() ? date.toString(format) : QString();
}
