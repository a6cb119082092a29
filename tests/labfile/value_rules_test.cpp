/*
 * Checks the rules for what a user may type into a cell: which texts pass as a result, how a short
 * date pattern gets a four-digit year, and how a typed date becomes the stored one. The functions
 * under test are called with plain values and share no state, so most checks are tables of input
 * and expected output. Typed dates are read generously and written back in one format, while
 * stored dates are read by that format alone.
 */
#include "value_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(ResultMask, PatternIsTheDocumentedExpression)
{
    EXPECT_EQ(ResultMaskPattern(), QStringLiteral("[\\<]{0,2}[\\>]{0,1}[\\+\\-]?[\\d]*[\\.\\,]?[\\d]*"));
    EXPECT_TRUE(ResultMask().isValid());
}

struct TMaskCase {
    const char16_t* Text;
    bool Acceptable;
};

class ResultInput : public testing::TestWithParam<TMaskCase> {};

TEST_P(ResultInput, TypedTextIsAcceptedOrRefused)
{
    const QString text = QString::fromUtf16(GetParam().Text);
    EXPECT_EQ(IsAcceptableResultText(text), GetParam().Acceptable) << text.toStdString();
}

// The whole text has to fit the mask, whose parts are all optional but come in a fixed order: up
// to two '<', one '>', a sign, digits, one separator, digits. So "<>5" and even "<<>-" pass, while
// "><" has the signs in the wrong order and "1.5.2" has a second separator. The half-typed "<" and
// "12." must pass, or typing could not go on.
INSTANTIATE_TEST_SUITE_P(
    Texts, ResultInput,
    testing::Values(TMaskCase{u"", true}, TMaskCase{u"0.42", true}, TMaskCase{u"0,42", true},
                    TMaskCase{u"<", true}, TMaskCase{u"<<", true}, TMaskCase{u"<0.42", true},
                    TMaskCase{u"<<0,24", true}, TMaskCase{u">", true}, TMaskCase{u">100", true},
                    TMaskCase{u"<>5", true}, TMaskCase{u"-1", true}, TMaskCase{u"+1,5", true},
                    TMaskCase{u",5", true}, TMaskCase{u"12.", true}, TMaskCase{u"<<>-", true},
                    TMaskCase{u"<<<", false}, TMaskCase{u"><", false}, TMaskCase{u">>", false},
                    TMaskCase{u"1.5.2", false}, TMaskCase{u"1,5.2", false}, TMaskCase{u"1-", false},
                    TMaskCase{u"--1", false}, TMaskCase{u"< 1", false}, TMaskCase{u"1e5", false},
                    TMaskCase{u"abc", false}, TMaskCase{u"n.n.", false},
                    // Digits of other scripts could not be stored in the file's code page.
                    TMaskCase{u"\u0661\u0662", false}, TMaskCase{u"\uFF11", false}));

struct TPatternCase {
    const char* Pattern;
    const char* Widened;
};

class ShortDatePattern : public testing::TestWithParam<TPatternCase> {};

TEST_P(ShortDatePattern, TwoDigitYearIsWidened)
{
    EXPECT_EQ(WidenShortDatePattern(QString::fromLatin1(GetParam().Pattern)), QString::fromLatin1(GetParam().Widened));
}

// Only a year field of exactly two letters grows. In "d 'yy' MM yy" the quoted yy is literal text
// and stays, while the last one becomes yyyy; a pattern that already has yyyy is left alone.
INSTANTIATE_TEST_SUITE_P(Patterns, ShortDatePattern,
                         testing::Values(TPatternCase{"dd.MM.yy", "dd.MM.yyyy"}, TPatternCase{"M/d/yy", "M/d/yyyy"},
                                         TPatternCase{"yy-MM-dd", "yyyy-MM-dd"},
                                         TPatternCase{"dd.MM.yyyy", "dd.MM.yyyy"},
                                         TPatternCase{"yyyy-MM-dd", "yyyy-MM-dd"},
                                         TPatternCase{"d 'yy' MM yy", "d 'yy' MM yyyy"},
                                         TPatternCase{"", ""}));

TEST(ShortDatePattern, GermanAndAmericanLocales)
{
    EXPECT_EQ(EntryDateFormat(QLocale(QLocale::German, QLocale::Germany)), "dd.MM.yyyy");
    // Only the four-digit year is required here; the order and the separators of the American
    // pattern are left open.
    const QString american = EntryDateFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(american.contains(QStringLiteral("yyyy"))) << american.toStdString();
}

struct TDateCase {
    const char* Typed;
    const char* Stored;
};

class DateCell : public testing::TestWithParam<TDateCase> {};

TEST_P(DateCell, TypedDateIsReadInEveryShortForm)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    const QString typed = QString::fromUtf8(GetParam().Typed);
    const QString stored = QString::fromLatin1(GetParam().Stored);
    EXPECT_EQ(DateCellText(typed, format), stored) << GetParam().Typed;
    // A text that names no date is refused with a reason, never stored as empty.
    EXPECT_EQ(DateRefusal(typed, format).isEmpty(), !stored.isEmpty() || typed.trimmed().isEmpty())
        << GetParam().Typed;
}

// Digits without separators are split by length: "030426" gives 03, 04 and 26, and eight digits
// carry the full year, but the seven of "0304261" fit neither. A year has two or four digits, so
// "3.4.026" is refused. Days are not rolled over: 31.02.2026 does not turn into a day in March.
// Blank input is the one case with neither a date nor a refusal.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateCell,
    testing::Values(TDateCase{"16.12.2026", "16.12.2026"}, TDateCase{"29.02.2024", "29.02.2024"},
                    TDateCase{"1.2.2026", "01.02.2026"}, TDateCase{"1.12.2026", "01.12.2026"},
                    TDateCase{"3.4.26", "03.04.2026"}, TDateCase{"03.04.26", "03.04.2026"},
                    TDateCase{" 3.4.26 ", "03.04.2026"}, TDateCase{"3.4.26.", "03.04.2026"},
                    TDateCase{"3/4/2026", "03.04.2026"}, TDateCase{"030426", "03.04.2026"},
                    TDateCase{"03042026", "03.04.2026"}, TDateCase{"2026-12-16", "16.12.2026"},
                    TDateCase{"31.02.2026", ""}, TDateCase{"29.02.2026", ""}, TDateCase{"16.13.2026", ""},
                    TDateCase{"7,777", ""}, TDateCase{"3.4.", ""}, TDateCase{"1.2.3.4", ""},
                    TDateCase{"3.4.026", ""}, TDateCase{"0304261", ""}, TDateCase{"heute", ""},
                    TDateCase{"3..4..26", "03.04.2026"}, TDateCase{"", ""}, TDateCase{"  ", ""}));

TEST(DateCell, TypedDateFollowsTheFormatsOrder)
{
    // Month first where the format puts it first; ISO order is read under every format.
    EXPECT_EQ(ParseTypedDate(u"4/3/26", QStringLiteral("M/d/yyyy")), QDate(2026, 4, 3));
    // Without separators the format alone tells month from day: under MM/dd/yyyy, 040326 is the
    // 3rd of April, while under dd.MM.yyyy it would be the 4th of March.
    EXPECT_EQ(ParseTypedDate(u"040326", QStringLiteral("MM/dd/yyyy")), QDate(2026, 4, 3));
    EXPECT_EQ(ParseTypedDate(u"2026-04-03", QStringLiteral("M/d/yyyy")), QDate(2026, 4, 3));
    // The stored reading is the file's format alone.
    EXPECT_FALSE(ParseStoredDate(u"3.4.26", QStringLiteral("dd.MM.yyyy")).isValid());
    // Missing leading zeros are accepted in a stored date, but a two-digit year is not.
    EXPECT_EQ(ParseStoredDate(u"3.4.2026", QStringLiteral("dd.MM.yyyy")), QDate(2026, 4, 3));
}

} // namespace
