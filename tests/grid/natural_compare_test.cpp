/*
 * Checks a text comparison that ranks "x9" before "x10" and ignores case and blanks, together with
 * its counterpart for QVariant values. A table of cases feeds one parameterised test that compares
 * each pair in both directions; two plain tests then cover sorting a list and comparing numbers
 * and empty values.
 */
#include "natural_compare.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    // Compared exactly and not just by sign, so the result has to be -1, 0 or 1.
    int expected;
};

class NaturalCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(NaturalCompareTest, OrdersAndIsAntisymmetric)
{
    const CompareCase& c = GetParam();
    const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
    EXPECT_EQ(NaturalCompare(a, b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(NaturalCompare(b, a), -c.expected) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(Cases, NaturalCompareTest, ::testing::Values(
    CompareCase{"Probe 2", "Probe 10", -1},
    CompareCase{"x9", "x10", -1},
    CompareCase{"X1", "x9", -1},
    CompareCase{"a", "A", 0},
    CompareCase{"", "", 0},
    CompareCase{"", "a", -1},
    CompareCase{"abc", "abd", -1},
    CompareCase{"ab", "abc", -1},
    CompareCase{"Probe  2", "Probe 2", 0},        // blanks are skipped
    CompareCase{" x1", "x1", 0},
    CompareCase{"1.05", "1.5", -1},                // leading zero: digits compared from the left
    CompareCase{"1.50", "1.5", 1},
    CompareCase{"007", "7", -1},
    CompareCase{"x100", "x99", 1},
    CompareCase{"x10y2", "x10y10", -1},
    CompareCase{"ä", "Ä", 0},
    CompareCase{"10", "9a", 1},
    CompareCase{"a\tb", "ab", 0}));

TEST(NaturalSortOrder, SortsMixedCaseNumberedNames)
{
    QStringList values{QStringLiteral("x10"), QStringLiteral("x9"), QStringLiteral("X1")};
    // std::sort needs a strict order, hence < 0: with <= 0, texts that compare equal, such as "a"
    // and "A", would each count as less than the other.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return NaturalCompare(a, b) < 0; });
    EXPECT_EQ(values, (QStringList{QStringLiteral("X1"), QStringLiteral("x9"), QStringLiteral("x10")}));
}

TEST(NaturalCompareValues, TextsNaturallyOthersByValueEmptyFirst)
{
    EXPECT_LT(NaturalCompareValues(QVariant(QStringLiteral("Probe 2")), QVariant(QStringLiteral("Probe 10"))), 0);
    EXPECT_LT(NaturalCompareValues(QVariant(2.5), QVariant(10.0)), 0);
    // An invalid QVariant ranks below even a negative number.
    EXPECT_GT(NaturalCompareValues(QVariant(-1.0), QVariant()), 0);
    EXPECT_EQ(NaturalCompareValues(QVariant(), QVariant()), 0);
}

} // namespace
