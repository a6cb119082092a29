/*
 * Checks the conversions between Windows-1252 bytes, UTF-8 and Qt strings against each other and
 * against literal results. Every byte value goes through LabText and back, first in one long
 * string and then singly, so both directions must agree on a one-to-one mapping. The replacing and
 * the exact overload of LabTextToBytes then run over one table of texts, and where the exact one
 * succeeds its bytes must turn back into the text they came from.
 */
#include "win1252.h"
#include "win1252_text.h"

#include <gtest/gtest.h>

TEST(Win1252Test, EveryByteSurvivesTheRoundTripThroughQtText)
{
    // Byte 0 comes first, so a conversion that took the string as zero-terminated would return an
    // empty text and fail the size check below.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString text = LabText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(LabTextToBytes(text, '?'), all);
    // The old content must be gone afterwards, which shows that the exact overload replaces its
    // output and does not append to it.
    std::string exact = "stale";
    EXPECT_TRUE(LabTextToBytes(text, exact));
    EXPECT_EQ(exact, all);
    EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
    // Byte by byte, so that a fault names its byte.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(LabText(one), QString(QChar(Win1252ToUnicode(static_cast<unsigned char>(b))))) << b;
        EXPECT_EQ(LabTextToBytes(LabText(one), '?'), one) << b;
        EXPECT_EQ(QString::fromUtf8(Win1252ToUtf8(one)), LabText(one)) << b;
    }
}

TEST(Win1252Test, MapsTheSpecialCharactersOfTheCodePage)
{
    EXPECT_EQ(LabText("\x80\xE4\xF6\xFC\xDF\x96"), QString::fromUtf8("€äöüß–"));
    // The literal is split after \xDF because a hex escape swallows every hex digit that follows,
    // and the "e" of "einheit" is one.
    EXPECT_EQ(LabTextToBytes(QString::fromUtf8("Maßeinheit €"), '?'), std::string("Ma\xDF" "einheit \x80"));
}

TEST(Win1252Test, UnrepresentableCharactersBecomeTheReplacement)
{
    EXPECT_EQ(LabTextToBytes(QString::fromUtf8("a\u4E2Db"), '?'), "a?b");
    // 0xFF never occurs in valid UTF-8, so the bad byte must come out as a single question mark
    // without disturbing its neighbours.
    EXPECT_EQ(Utf8ToWin1252("x\xFFy"), "x?y");
}

// The two ways text becomes bytes: the replacing one never fails, the exact
// one fails on the first character the code page cannot hold and keeps what
// came before it.
TEST(Win1252Test, TextToBytesReplacesOrFails)
{
    const QChar highSurrogate(char16_t(0xD83D));
    const QChar lowSurrogate(char16_t(0xDE00));
    const struct {
        const char* Name;
        QString Text;
        char Replacement;
        std::string Replaced;
        bool Exact;
        std::string ExactBytes;
    } cases[] = {
        {"empty", QString(), '?', "", true, ""},
        {"ASCII", QStringLiteral("PCode 1;2"), '?', "PCode 1;2", true, "PCode 1;2"},
        {"Latin-1 letters and signs", QString::fromUtf8("Grüße µ ÿ ×"), '?', "Gr\xFC\xDF" "e \xB5 \xFF \xD7", true,
         "Gr\xFC\xDF" "e \xB5 \xFF \xD7"},
        {"the code page's own characters", QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ"), '?',
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
         true,
         "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        {"the five undefined bytes as C1 controls", QString::fromUtf8("\u0081\u008D\u008F\u0090\u009D"), '?',
         "\x81\x8D\x8F\x90\x9D", true, "\x81\x8D\x8F\x90\x9D"},
        {"a C1 control the code page uses for a sign", QString::fromUtf8("a\u0080b"), '?', "a?b", false, "a"},
        {"a Chinese character", QString::fromUtf8("a\u4E2Db"), '?', "a?b", false, "a"},
        {"another replacement", QString::fromUtf8("a\u4E2D\u2192b"), '_', "a__b", false, "a"},
        {"a surrogate pair is one character", QString::fromUtf8("x\U0001F600y"), '?', "x?y", false, "x"},
        {"a lone high surrogate", QString(highSurrogate) + QStringLiteral("z"), '?', "?z", false, ""},
        {"a lone low surrogate", QStringLiteral("z") + lowSurrogate, '?', "z?", false, "z"},
        {"two pairs in a row", QString::fromUtf8("\U0001F600\U0001F600."), '?', "??.", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LabTextToBytes(c.Text, c.Replacement), c.Replaced);
        std::string bytes = "stale";
        EXPECT_EQ(LabTextToBytes(c.Text, bytes), c.Exact);
        EXPECT_EQ(bytes, c.ExactBytes);
        // The way back is checked for exact results alone, since a replaced character cannot be
        // recovered from its bytes.
        if (c.Exact) {
            EXPECT_EQ(LabText(bytes), c.Text);
        }
    }
}
