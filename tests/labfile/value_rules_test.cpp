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
    const QString american = EntryDateFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(american.contains(QStringLiteral("yyyy"))) << american.toStdString();
}

struct TDateCase {
    const char* Typed;
    const char* Stored;
};

class DateCell : public testing::TestWithParam<TDateCase> {};

TEST_P(DateCell, InvalidDateBecomesEmpty)
{
    EXPECT_EQ(DateCellText(QString::fromLatin1(GetParam().Typed), QStringLiteral("dd.MM.yyyy")),
              QString::fromLatin1(GetParam().Stored));
}

INSTANTIATE_TEST_SUITE_P(Dates, DateCell,
                         testing::Values(TDateCase{"16.12.2026", "16.12.2026"}, TDateCase{"29.02.2024", "29.02.2024"},
                                         TDateCase{"1.2.2026", "01.02.2026"}, TDateCase{"1.12.2026", "01.12.2026"},
                                         TDateCase{"31.02.2026", ""}, TDateCase{"29.02.2026", ""},
                                         TDateCase{"16.13.2026", ""}, TDateCase{"16.12.26", ""},
                                         TDateCase{"2026-12-16", ""}, TDateCase{"heute", ""}, TDateCase{"", ""}));

} // namespace
