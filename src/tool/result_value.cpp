#include "result_value.h"

#include <QRegularExpression>

TResultValue SplitResultValue(QStringView typed)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(<<|<|>)?\\s*([+-]?(?:[0-9]+(?:[.,][0-9]*)?|[.,][0-9]+))\\s*$"));
    TResultValue value;
    const QRegularExpressionMatch match = pattern.match(typed);
    if (!match.hasMatch()) {
        static const QRegularExpression qualifier(QStringLiteral("^\\s*(<<|<|>)"));
        const QRegularExpressionMatch lead = qualifier.match(typed);
        if (lead.hasMatch())
            value.Qualifier = lead.captured(1);
        return value;
    }
    value.Qualifier = match.captured(1);
    QString number = match.captured(2);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double parsed = number.toDouble(&ok);
    if (ok)
        value.Number = parsed;
    return value;
}
