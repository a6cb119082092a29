/*
 * Builds workbooks from a table whose cells come from a callback and checks the result at two
 * levels. One test writes a complete file and has Python's xlrd read it back, so the answer does
 * not depend on the writer's own view of the format. The other two work in memory on the stream
 * from BuildWorkbookStream.
 */
#include "xls_biff8.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Row 0 holds captions, which repeat after 26 columns. Other cells hold row * 10 + column, so a
// value read back tells which source row it came from: row 65535, column 1 gives 655351.
xls::Table NumberTable(int rows, int columns)
{
    xls::Table t;
    t.rows = rows;
    t.columns = columns;
    t.cell = [](int row, int column, xls::Cell& out) {
        if (row == 0) {
            out.kind = xls::Cell::Kind::Text;
            out.text = u"Spalte " + std::u16string(1, char16_t(u'A' + column % 26));
        } else {
            out.kind = xls::Cell::Kind::Number;
            out.number = row * 10 + column;
        }
    };
    return t;
}

TEST(XlsBiff8, LargeTablesSpreadOverSheetsEachWithCaptions)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QTemporaryDir dir;
    const std::string bytes = xls::BuildXlsFile(NumberTable(1 + 70000, 2), u"stgInput");
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    file.close();
    const QString script = QStringLiteral(
        "import json,sys,xlrd\n"
        "b=xlrd.open_workbook(sys.argv[1])\n"
        "print(json.dumps([[s.name,s.nrows,s.cell_value(0,1),s.cell_value(s.nrows-1,1)] for s in b.sheets()]))\n");
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    ASSERT_TRUE(process.waitForFinished(120000));
    // Standard error is appended so that a Python traceback shows up in the failure message.
    const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
    ASSERT_EQ(process.exitCode(), 0) << out.toStdString();
    const QJsonArray sheets = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(sheets.size(), 2) << out.toStdString();
    EXPECT_EQ(sheets[0].toArray()[0].toString(), QStringLiteral("stgInput 1"));
    EXPECT_EQ(sheets[0].toArray()[1].toInt(), 65536);
    EXPECT_EQ(sheets[0].toArray()[2].toString(), QStringLiteral("Spalte B"));
    EXPECT_EQ(sheets[0].toArray()[3].toDouble(), 655351.0);
    // The caption row is repeated on each sheet. Sheet one takes it plus data rows 1 to 65535,
    // which leaves 70000 - 65535 = 4465 data rows and one more caption row, 4466 in all.
    EXPECT_EQ(sheets[1].toArray()[1].toInt(), 1 + 70000 - 65535);
    EXPECT_EQ(sheets[1].toArray()[2].toString(), QStringLiteral("Spalte B"));
    EXPECT_EQ(sheets[1].toArray()[3].toDouble(), 700001.0);
}

TEST(XlsBiff8, RefusesMoreColumnsThanTheFormatHolds)
{
    EXPECT_THROW(xls::BuildWorkbookStream(NumberTable(2, 257), u"x"), std::runtime_error);
    EXPECT_NO_THROW(xls::BuildWorkbookStream(NumberTable(2, 256), u"x"));
}

TEST(XlsBiff8, VeryLongTextsAreCutToOneRecord)
{
    xls::Table t;
    t.rows = 2;
    t.columns = 1;
    t.cell = [](int, int, xls::Cell& out) {
        out.kind = xls::Cell::Kind::Text;
        // Even at one byte per character, 20000 characters exceed the 8224 bytes of a record, so
        // the text has to be shortened.
        out.text = std::u16string(20000, u'ä');
    };
    const std::string stream = xls::BuildWorkbookStream(t, u"x");
    // Every record fits the format's limit of 8224 bytes.
    size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        // A record starts with a two-byte type and a two-byte length, both low byte first. The
        // casts to unsigned char keep bytes above 0x7F from turning negative.
        const unsigned type = static_cast<unsigned char>(stream[pos]) | static_cast<unsigned char>(stream[pos + 1]) << 8;
        const size_t len = static_cast<unsigned char>(stream[pos + 2]) | static_cast<unsigned char>(stream[pos + 3]) << 8;
        EXPECT_LE(len, 8224u);
        if (type == 0 && len == 0)
            break;   // padding after the last record
        pos += 4 + len;
    }
}

} // namespace
