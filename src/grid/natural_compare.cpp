/*
 * Orders texts by walking both at once, one pair of characters per step, and compares whole digit
 * runs where both sides stand at a digit. Equal runs give 0 and the walk simply goes on through
 * their digits. Grid values take this path only when both are strings; other pairs use QVariant's
 * own order.
 */
#include "natural_compare.h"

#include <QVariant>

namespace {

// Past the end reads as 0, which ends every run of digits.
inline char16_t At(QStringView s, qsizetype i)
{
    return i < s.size() ? s[i].unicode() : char16_t(0);
}

inline bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Sorting compares each text many times: plain ASCII skips the Unicode tables.
inline char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
    return QChar(c).toUpper().unicode();
}

// Fractional parts: compared digit by digit from the left.
int CompareLeft(QStringView a, qsizetype ia, QStringView b, qsizetype ib)
{
    for (;; ++ia, ++ib) {
        const char16_t ca = At(a, ia), cb = At(b, ib);
        const bool da = IsDigit(ca), db = IsDigit(cb);
        if (!da && !db)
            return 0;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

// Whole numbers: the longer run is larger; on equal length the first
// differing digit decides.
int CompareRight(QStringView a, qsizetype ia, QStringView b, qsizetype ib)
{
    // Holds the first difference until both runs end together. "19" against "21" ends with -1; for
    // "9" against "10" it becomes 1, but the shorter run ends first and -1 is returned.
    int bias = 0;
    for (;; ++ia, ++ib) {
        const char16_t ca = At(a, ia), cb = At(b, ib);
        const bool da = IsDigit(ca), db = IsDigit(cb);
        if (!da && !db)
            return bias;
        if (!da)
            return -1;
        if (!db)
            return 1;
        if (bias == 0 && ca != cb)
            bias = ca < cb ? -1 : 1;
    }
}

} // namespace

int NaturalCompare(QStringView a, QStringView b)
{
    qsizetype ia = 0, ib = 0;
    for (;;) {
        char16_t ca = At(a, ia), cb = At(b, ib);
        while (ca >= 1 && ca <= 32)
            ca = At(a, ++ia);
        while (cb >= 1 && cb <= 32)
            cb = At(b, ++ib);

        if (IsDigit(ca) && IsDigit(cb)) {
            // A leading zero on either side marks a fraction: in "1.05" against "1.5" the runs
            // "05" and "5" compare from the left, 0 before 5, so "1.05" comes first.
            const bool fractional = ca == u'0' || cb == u'0';
            const int r = fractional ? CompareLeft(a, ia, b, ib) : CompareRight(a, ia, b, ib);
            if (r != 0)
                return r;
        }
        if (ca == 0 && cb == 0)
            return 0;

        // A text that has ended gives 0 here, below any character left in the other, so "abc"
        // sorts before "abcd".
        if (ca != cb) {
            const char16_t ua = Upper(ca), ub = Upper(cb);
            if (ua != ub)
                return ua < ub ? -1 : 1;
        }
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
    // Pairs that QVariant cannot order count as equal, like equal ones.
    return 0;
}
