/*
 * Formats text from a format string and a list of variants, and falls back to the bare format when
 * the two do not fit. Format walks the string once, reading argument index, alignment, width,
 * precision and type letter of each directive in that order, then converts one argument and pads
 * it. Mismatches leave it as EConvertError, which SafeFormat turns into a report and the fallback
 * text.
 */
#include "safe_format.h"

#include "crash_reporter.h"

#include <QLocale>
#include <QSet>

#include <optional>
#include <stdexcept>

namespace {

// SafeFormat catches only this type, so other exceptions pass through to its caller.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bool and char variants are not listed, so giving one to %d is a conversion error.
bool IsIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Whole numbers are welcome where a float is expected: %f with 3 gives "3.00".
bool IsFloat(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || IsIntegral(v);
}

bool IsText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QChar || v.typeId() == QMetaType::QByteArray;
}

// Fills with blanks but never cuts, so a text longer than the width stays whole.
QString Pad(const QString& text, int width, bool left)
{
    if (text.size() >= width)
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return left ? text + fill : fill + text;
}

QString Exponent(double value, int precision)
{
    // Platform form: d.dddE+ddd with `precision` significant digits.
    QString s = QString::number(value, 'E', std::max(0, precision - 1));
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    // Infinity and NaN have no exponent and stay as they are. 1500 with precision 3 first gives
    // "1.50E+03" and leaves as "1.50E+003".
    if (e >= 0) {
        QString exp = s.mid(e + 2);
        while (exp.size() < 3)
            exp.prepend(QLatin1Char('0'));
        s = s.left(e + 2) + exp;
    }
    return s;
}

QString Format(const QString& format, const QVariantList& args)
{
    QString out;
    // Shared by all directives: each value, and each * for a width or precision, takes the next
    // argument. "%*.*f" uses three, in the order width, precision, value.
    qsizetype argIndex = 0;
    const auto next = [&]() -> const QVariant& {
        if (argIndex >= args.size())
            throw EConvertError("No argument for format '" + format.toStdString() + "'");
        return args[argIndex++];
    };
    const auto invalid = [&](const QString& directive) {
        return EConvertError("Format '" + directive.toStdString() + "' invalid or incompatible with argument");
    };
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // start stays on the percent sign so that errors can quote the directive, while i moves on
        // through its parts.
        const qsizetype start = i++;
        if (i < format.size() && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Returns nothing when neither * nor a digit stands at i, so the callers can tell a
        // missing number from 0.
        const auto readNumber = [&]() -> std::optional<int> {
            if (i < format.size() && format[i] == QLatin1Char('*')) {
                ++i;
                const QVariant& v = next();
                if (!IsIntegral(v))
                    throw invalid(format.mid(start, i - start));
                return v.toInt();
            }
            qsizetype j = i;
            while (j < format.size() && format[j].isDigit())
                ++j;
            if (j == i)
                return std::nullopt;
            const int n = format.mid(i, j - i).toInt();
            i = j;
            return n;
        };
        // The first number is an argument index if a colon follows, otherwise the width. Indexes
        // start at 0 and later directives go on from there: "%1:s %s" with a, b, c gives "b c".
        std::optional<int> number = readNumber();
        if (number && i < format.size() && format[i] == QLatin1Char(':')) {
            argIndex = *number;
            ++i;
            number.reset();
        }
        bool left = false;
        // A number already read here is the width, so a minus sign is accepted only in front of
        // it, as in "%-5d".
        if (!number && i < format.size() && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        const int width = number ? *number : readNumber().value_or(0);
        std::optional<int> precision;
        if (i < format.size() && format[i] == QLatin1Char('.')) {
            ++i;
            // A dot without digits means precision 0, not the default of the type.
            precision = readNumber().value_or(0);
        }
        // The string ended before a type letter, as in "50%".
        if (i >= format.size())
            throw invalid(format.mid(start));
        const QChar type = format[i].toLower();
        const QString directive = format.mid(start, i - start + 1);
        const QVariant& v = next();
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u':
            if (!IsIntegral(v))
                throw invalid(directive);
            text = QString::number(v.toLongLong());
            if (precision && text.size() < *precision) {
                // The sign comes off first so that the zeros go behind it: -5 with precision 3
                // becomes "-005".
                const bool negative = text.startsWith(QLatin1Char('-'));
                const QString digits = negative ? text.mid(1) : text;
                text = (negative ? QStringLiteral("-") : QString()) + QString(*precision - digits.size(), QLatin1Char('0')) + digits;
            }
            break;
        case 'x':
            if (!IsIntegral(v))
                throw invalid(directive);
            // Precision is the least number of digits: 255 with precision 4 gives "00FF".
            text = QString::number(v.toULongLong(), 16).toUpper();
            if (precision && text.size() < *precision)
                text.prepend(QString(*precision - text.size(), QLatin1Char('0')));
            break;
        case 'f':
            if (!IsFloat(v))
                throw invalid(directive);
            text = QString::number(v.toDouble(), 'f', precision.value_or(2));
            break;
        case 'n':
        case 'm':
            if (!IsFloat(v))
                throw invalid(directive);
            // Unlike 'f', which always writes a plain decimal point, this follows the default
            // locale: 1234.5 is "1234.50" there and "1.234,50" here under a German locale.
            text = QLocale().toString(v.toDouble(), 'f', precision.value_or(2));
            break;
        case 'e':
            if (!IsFloat(v))
                throw invalid(directive);
            text = Exponent(v.toDouble(), precision.value_or(15));
            break;
        case 'g':
            if (!IsFloat(v))
                throw invalid(directive);
            text = QString::number(v.toDouble(), 'g', precision.value_or(15));
            break;
        case 's':
            if (!IsText(v))
                throw invalid(directive);
            // Precision cuts the text before Pad sees it, so "%5.3s" with "abcdef" gives two
            // blanks and "abc".
            text = v.toString();
            if (precision)
                text.truncate(*precision);
            break;
        default:
            throw invalid(directive);
        }
        out += Pad(text, width, left);
    }
    return out;
}

} // namespace

QString SafeFormat(const QString& format, const QVariantList& args)
{
    try {
        return Format(format, args);
    } catch (const EConvertError& e) {
        // Keyed by the format alone, so the same format with other unsuitable arguments is not
        // reported again while the program runs.
        static QSet<QString> reported;
        if (!reported.contains(format)) {
            // Entered before reporting, so a failure with the same format during the report does
            // not start another one.
            reported.insert(format);
            ReportCrash(QStringLiteral("SafeFormat"),
                        QString::fromStdString(e.what()) + QStringLiteral(" (") + format + QLatin1Char(')'));
        }
        return format;
    }
}
