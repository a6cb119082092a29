#include "natural_compare.h"

#include <QVariant>

namespace {

inline QChar At(const QString& s, qsizetype i)
{
    return i < s.size() ? s.at(i) : QChar(0);
}

inline bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Fractional parts: compared digit by digit from the left.
int CompareLeft(const QString& a, qsizetype ia, const QString& b, qsizetype ib)
{
    for (;; ++ia, ++ib) {
        const QChar ca = At(a, ia), cb = At(b, ib);
        const bool da = IsDigit(ca), db = IsDigit(cb);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (ca < cb)
            return -1;
        if (ca > cb)
            return 1;
    }
}

// Whole numbers: the longer run is larger; on equal length the first
// differing digit decides.
int CompareRight(const QString& a, qsizetype ia, const QString& b, qsizetype ib)
{
    int bias = 0;
    for (;; ++ia, ++ib) {
        const QChar ca = At(a, ia), cb = At(b, ib);
        const bool da = IsDigit(ca), db = IsDigit(cb);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (bias == 0) {
            if (ca < cb)
                bias = -1;
            else if (ca > cb)
                bias = 1;
        }
    }
}

} // namespace

int NaturalCompare(const QString& a, const QString& b)
{
    qsizetype ia = 0, ib = 0;
    for (;;) {
        QChar ca = At(a, ia), cb = At(b, ib);
        while (ca.unicode() >= 1 && ca.unicode() <= 32)
            ca = At(a, ++ia);
        while (cb.unicode() >= 1 && cb.unicode() <= 32)
            cb = At(b, ++ib);

        if (IsDigit(ca) && IsDigit(cb)) {
            const bool fractional = ca == QLatin1Char('0') || cb == QLatin1Char('0');
            const int r = fractional ? CompareLeft(a, ia, b, ib) : CompareRight(a, ia, b, ib);
            if (r != 0)
                return r;
        }
        if (ca.isNull() && cb.isNull())
            return 0;

        const QChar ua = ca.toUpper(), ub = cb.toUpper();
        if (ua < ub)
            return -1;
        if (ua > ub)
            return 1;
        ++ia;
        ++ib;
    }
}

int NaturalCompareValues(const QVariant& a, const QVariant& b)
{
    const bool na = !a.isValid() || a.isNull(), nb = !b.isValid() || b.isNull();
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return NaturalCompare(a.toString(), b.toString());
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}
