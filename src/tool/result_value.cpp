#include "result_value.h"

#include <charconv>
#include <string>

namespace {

// The blanks around a result: ASCII white space, as a spreadsheet cell or a
// typed value carries them.
bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

// Scanned by hand: export splits every cell of hundreds of files, where a
// regular expression per cell cost more than reading the files.
TResultValue SplitResultValue(QStringView typed)
{
    TResultValue value;
    const qsizetype size = typed.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && IsBlank(typed[i]))
            ++i;
    };
    const auto skipDigits = [&] {
        const qsizetype from = i;
        while (i < size && IsDigit(typed[i]))
            ++i;
        return i - from;
    };

    skipBlanks();
    if (i < size && typed[i] == QLatin1Char('<')) {
        const bool twice = i + 1 < size && typed[i + 1] == QLatin1Char('<');
        value.Qualifier = twice ? QStringLiteral("<<") : QStringLiteral("<");
        i += twice ? 2 : 1;
    } else if (i < size && typed[i] == QLatin1Char('>')) {
        value.Qualifier = QStringLiteral(">");
        ++i;
    }
    skipBlanks();

    // [+-]? (digits ([.,] digits*)? | [.,] digits)
    const qsizetype start = i;
    if (i < size && (typed[i] == QLatin1Char('+') || typed[i] == QLatin1Char('-')))
        ++i;
    const qsizetype whole = skipDigits();
    qsizetype fraction = 0;
    bool point = false;
    if (i < size && (typed[i] == QLatin1Char('.') || typed[i] == QLatin1Char(','))) {
        point = true;
        ++i;
        fraction = skipDigits();
    }
    const qsizetype end = i;
    skipBlanks();
    if (i != size || (whole == 0 && !(point && fraction > 0)))
        return value;

    // What was scanned is ASCII; from_chars takes no leading '+'.
    std::string number;
    number.reserve(static_cast<std::size_t>(end - start));
    for (qsizetype k = start; k < end; ++k) {
        const char c = static_cast<char>(typed[k].unicode());
        if (!(k == start && c == '+'))
            number += c == ',' ? '.' : c;
    }
    double parsed = 0;
    const auto [last, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (error == std::errc() && last == number.data() + number.size())
        value.Number = parsed;
    return value;
}
