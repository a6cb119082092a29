/*
 * Checks Delphi-style formatting from tables of format, arguments and result, and then the error
 * path, where the format text comes back unchanged and a crash report is counted.
 */
#include "crash_reporter.h"
#include "safe_format.h"
#include "services_test_support.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(SafeFormat, FormatsLikeThePlatform)
{
    // "%1:s %0:s" picks arguments by index, and "%*d" takes its width from the list: 4 and 12 give
    // "  12". Hexadecimal digits are upper case, and a plain "%f" shows two decimals, even for an
    // integer.
    const struct {
        QString format;
        QVariantList args;
        QString expected;
    } rows[] = {
        {QStringLiteral("%s hat %d Werte"), {QStringLiteral("Labor"), 3}, QStringLiteral("Labor hat 3 Werte")},
        {QStringLiteral("[%5.2f]"), {3.14159}, QStringLiteral("[ 3.14]")},
        {QStringLiteral("[%-4s]"), {QStringLiteral("ab")}, QStringLiteral("[ab  ]")},
        {QStringLiteral("%1:s %0:s"), {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("b a")},
        {QStringLiteral("%x|%.3d|%%"), {255, 7}, QStringLiteral("FF|007|%")},
        {QStringLiteral("%*d"), {4, 12}, QStringLiteral("  12")},
        {QStringLiteral("%.2s"), {QStringLiteral("abc")}, QStringLiteral("ab")},
        {QStringLiteral("%f"), {2}, QStringLiteral("2.00")},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SafeFormat(r.format, r.args), r.expected) << r.format.toStdString();
}

TEST(SafeFormat, ConversionErrorReturnsTheFormatAndIsReportedOnce)
{
    // Moves Qt's standard folders to their test locations, away from the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
    // Other tests in the same process may have reported already, so only the increase is compared.
    const int before = CrashReportCount();
    const struct {
        QString format;
        QVariantList args;
    } rows[] = {
        {QStringLiteral("Wert %d"), {QStringLiteral("x")}},
        {QStringLiteral("Datei %s, Version %s"), {QStringLiteral("a.lab")}},
        {QStringLiteral("Ende %"), {1}},
        {QStringLiteral("Art %q"), {1}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SafeFormat(r.format, r.args), r.format);
    EXPECT_EQ(CrashReportCount(), before + 4);
    // The argument is new but the format is not, so the count must stay.
    EXPECT_EQ(SafeFormat(QStringLiteral("Wert %d"), {1.5}), QStringLiteral("Wert %d"));
    EXPECT_EQ(CrashReportCount(), before + 4) << "once per distinct format text";
}
