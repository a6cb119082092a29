/*
 * Writes values through UserStore and reads them back and, where the store is a text file, also
 * inspects or prepares that file directly. Each test creates a TemporaryUserStore first, and its
 * File() names the file that UserStore then works on.
 */
#include "services_test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(UserStore, ValuesRoundTripWithTheirKinds)
{
    TemporaryUserStore store;
    const QString key = QStringLiteral("Software\\Kalvuna\\DSADialogs\\Sollen bereits vorhandene Daten");
    EXPECT_FALSE(UserStore::KeyExists(key));
    const QString text = QStringLiteral("Zeile \"eins\"\nC:\\Pfad\\ [x] = Änderung\r");
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    const QByteArray bytes("\x00\x01\xff\x7f\x80\x10\x20\x30", 8);
    ASSERT_TRUE(UserStore::WriteDword(key, QStringLiteral("DontShowAgain"), 1));
    ASSERT_TRUE(UserStore::WriteBinary(key, QStringLiteral("Changed"), bytes));
    ASSERT_TRUE(UserStore::WriteString(key, QStringLiteral("Msg"), text));

    EXPECT_TRUE(UserStore::KeyExists(key.toUpper())) << "keys without regard to case";
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("dontshowagain")), 1u);
    EXPECT_EQ(UserStore::ReadBinary(key, QStringLiteral("Changed")), bytes);
    EXPECT_EQ(UserStore::ReadString(key, QStringLiteral("Msg")), text);
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("Msg")), std::nullopt) << "another kind reads as missing";
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("Missing")), std::nullopt);
    EXPECT_EQ(UserStore::ReadDword(QStringLiteral("Software\\Other"), QStringLiteral("DontShowAgain")), std::nullopt);

    ASSERT_TRUE(UserStore::WriteDword(key, QStringLiteral("DONTSHOWAGAIN"), 0));
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("DontShowAgain")), 0u) << "replaced, not added";

#ifndef _WIN32 // the registry there
    QFile f(store.File());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString file = QString::fromUtf8(f.readAll());
    // The rewritten value keeps its first place above "Changed", and a number is stored as eight
    // hex digits, so 0 becomes 00000000.
    EXPECT_TRUE(file.contains(QStringLiteral("[Software\\Kalvuna\\DSADialogs\\Sollen bereits vorhandene Daten]\n"
                                             "\"DontShowAgain\"=dword:00000000\n"
                                             "\"Changed\"=hex:00,01,ff,7f,80,10,20,30\n")));
    EXPECT_EQ(file.count(QStringLiteral("DontShowAgain")), 1);
#endif
}

TEST(UserStore, UnknownLinesSurviveAndBadValuesReadAsMissing)
{
#ifdef _WIN32
    GTEST_SKIP() << "the store is the registry there, not this file";
#endif
    TemporaryUserStore store;
    QFile f(store.File());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each value is broken in its own way: a number without its eight digits, hex data with other
    // letters and a text without its closing quote.
    f.write("[Software\\A]\r\n"
            "\"Flag\"=dword:1\r\n"
            "\"Hex\"=hex:zz\r\n"
            "someone's note\r\n"
            "\"Text\"=\"unterminated\r\n");
    f.close();
    EXPECT_TRUE(UserStore::KeyExists(QStringLiteral("Software\\A")));
    EXPECT_EQ(UserStore::ReadDword(QStringLiteral("Software\\A"), QStringLiteral("Flag")), std::nullopt);
    EXPECT_EQ(UserStore::ReadBinary(QStringLiteral("Software\\A"), QStringLiteral("Hex")), std::nullopt);
    EXPECT_EQ(UserStore::ReadString(QStringLiteral("Software\\A"), QStringLiteral("Text")), std::nullopt);

    // Writing under another key saves the file anew, which is when lines that were not understood
    // could get lost.
    ASSERT_TRUE(UserStore::WriteDword(QStringLiteral("Software\\B"), QStringLiteral("X"), 7));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // The file was prepared with "\r\n", so finding "note\n" also shows that line ends are written
    // as "\n" alone.
    EXPECT_TRUE(after.contains("someone's note\n"));
    EXPECT_TRUE(after.contains("\"Flag\"=dword:1\n"));
}

TEST(UserStore, UnwritableStoreFailsWithoutHarm)
{
#ifdef _WIN32
    GTEST_SKIP() << "the store is the registry there, not this file";
#endif
    TemporaryUserStore store;
    // A folder at this path cannot be opened as a file even by root, so the write fails for
    // whichever user runs the tests.
    QDir().mkpath(store.File());  // a folder where the file should be
    EXPECT_FALSE(UserStore::WriteDword(QStringLiteral("Software\\A"), QStringLiteral("X"), 1));
    EXPECT_FALSE(UserStore::KeyExists(QStringLiteral("Software\\A")));
    EXPECT_FALSE(UserStore::CreateKey(QStringLiteral("Software\\Bad\nKey")));
}
