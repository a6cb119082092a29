#include "qt_text.h"
#include "win1252.h"

#include <gtest/gtest.h>

TEST(Win1252Test, EveryByteSurvivesTheRoundTripThroughQtText)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = FromWin1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToWin1252(text), all);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(Win1252Test, MapsTheSpecialCharactersOfTheCodePage)
{
    EXPECT_EQ(FromWin1252("\x80\xE4\xF6\xFC\xDF\x96"), QString::fromUtf8("€äöüß–"));
    EXPECT_EQ(ToWin1252(QString::fromUtf8("Maßeinheit €")), std::string("Ma\xDF" "einheit \x80"));
}

TEST(Win1252Test, UnrepresentableCharactersBecomeTheReplacement)
{
    EXPECT_EQ(ToWin1252(QString::fromUtf8("a\u4E2Db")), "a?b");
    EXPECT_EQ(Utf8ToWin1252("x\xFFy"), "x?y");
}
