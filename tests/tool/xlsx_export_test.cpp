// The .xlsx export and its zip writer, read back by independent readers:
// bsdtar, unzip and Python's zipfile for the archive, xmllint for each part,
// openpyxl and Gnumeric's ssconvert for the workbook.
#include "export_table.h"
#include "file_io.h"
#include "test_support.h"
#include "zip_writer.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

using archive_test::BinaryWithRepeats;
using archive_test::RandomBytes;
using archive_test::ReadFile;
using archive_test::RunProgram;
using archive_test::TProcessResult;
using archive_test::TTempDir;
using archive_test::WriteFile;
namespace fs = std::filesystem;

namespace {

// Names of a folder's entries, sorted because the directory iterator gives no fixed order and the
// caller compares them with a fixed list.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TZipMember {
    std::string Name;
    std::string Bytes;
};

// The members written in pieces of every size: single bytes, a few hundred,
// more than a buffer.
std::string WriteZip(const std::string& path, const std::vector<TZipMember>& members)
{
    // The writer works on the file, so the file is declared first and destroyed last. Finish comes
    // before Commit, and the path is read back only after both.
    TFileReplacement file(path);
    TZipWriter zip(file);
    for (const TZipMember& member : members) {
        zip.Begin(member.Name);
        std::size_t at = 0;
        // The piece sizes run 1, 8, 57, 400, 2801, 19608, 137257, 160782 and so on. The added 1
        // keeps a piece from being 0, which would stall the loop. An empty member skips the loop
        // and is written by Begin and End alone.
        for (std::size_t piece = 1; at < member.Bytes.size(); piece = piece * 7 % 400009 + 1) {
            const std::size_t n = std::min(piece, member.Bytes.size() - at);
            zip.Write(std::string_view(member.Bytes).substr(at, n));
            at += n;
        }
        zip.End();
    }
    zip.Finish();
    file.Commit();
    return ReadFile(path);
}

// Python's zipfile: the CRC of every member, how each is stored, whether its
// name is marked UTF-8, and whether its local header agrees with the
// directory (streaming readers go by the local header alone).
const char* const kZipInspection = R"(
import json, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
raw = open(sys.argv[1], 'rb').read()
members = []
for i in z.infolist():
    crc, packed, size = struct.unpack_from('<III', raw, i.header_offset + 14)
    local = crc == i.CRC and packed == i.compress_size and size == i.file_size
    members.append([i.filename, i.compress_type, bool(i.flag_bits & 0x800), i.file_size, local,
                    i.date_time[0]])
print(json.dumps({'bad': z.testzip(), 'members': members}))
)";

TEST(ZipWriterTest, MembersReadBackByIndependentReaders)
{
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so on Windows the code below is compiled but not run.
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string path = dir.File("out.zip");
    // Incompressible data larger than the writer's buffers, highly
    // compressible data, an empty member, a small one, one in a folder, and
    // names that are not plain ASCII.
    const std::vector<TZipMember> members = {
        {"[Content_Types].xml", "<Types/>"},
        {"empty.txt", ""},
        {"random.bin", RandomBytes(3 * 1024 * 1024 + 17, 7)},
        {"xl/worksheets/repeats.bin", BinaryWithRepeats(5 * 1024 * 1024, 11)},
        {"Grüße/Prüfbericht – 5 €.xml", "<ä/>"},
        {"😀.txt", "x"},
    };
    // The bytes are kept for the end of the test, where a second archive of the same members has
    // to match them.
    const std::string bytes = WriteZip(path, members);

    const TProcessResult inspected = RunProgram({KALVUNA_PYTHON, "-c", kZipInspection, path});
    ASSERT_EQ(inspected.ExitCode, 0) << inspected.Err;
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(inspected.Out)).object();
    // testzip gives None when each CRC matches, which arrives as JSON null. If the output could
    // not be parsed, the value would be undefined rather than null, and this check would fail too.
    EXPECT_TRUE(report.value(QStringLiteral("bad")).isNull()) << inspected.Out;
    const QJsonArray listed = report.value(QStringLiteral("members")).toArray();
    ASSERT_EQ(listed.size(), static_cast<int>(members.size())) << inspected.Out;
    for (std::size_t m = 0; m < members.size(); ++m) {
        const QJsonArray info = listed[static_cast<int>(m)].toArray();
        const std::string& name = members[m].Name;
        SCOPED_TRACE(name);
        // The UTF-8 mark is expected just where a name has a byte of 0x80 or more: on "😀.txt" but
        // not on "empty.txt". Without the cast such a byte would be negative where char is signed,
        // and would pass for ASCII.
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ(info[0].toString().toStdString(), name);
        // The empty and the incompressible member are expected to be deflated as well, not stored.
        EXPECT_EQ(info[1].toInt(), 8); // deflated
        EXPECT_EQ(info[2].toBool(), !ascii);
        EXPECT_EQ(info[3].toDouble(), static_cast<double>(members[m].Bytes.size()));
        EXPECT_TRUE(info[4].toBool()) << "local header differs from the directory";
        // 1980 is the first year a zip date can hold. A fixed date keeps the clock out of the
        // archive, which the comparison at the end relies on.
        EXPECT_EQ(info[5].toInt(), 1980);
    }

    const TProcessResult tested = RunProgram({"unzip", "-tq", path});
    EXPECT_EQ(tested.ExitCode, 0) << tested.Out << tested.Err;
    for (const TZipMember& member : members) {
        SCOPED_TRACE(member.Name);
        // bsdtar reads names as patterns: the brackets are quoted.
        std::string pattern;
        // "[Content_Types].xml" becomes "\[Content_Types\].xml". Unquoted, the brackets would
        // stand for a single character out of those listed, and the member would not be found.
        for (const char c : member.Name)
            pattern += (c == '[' || c == ']') ? std::string("\\") + c : std::string(1, c);
        const TProcessResult extracted = RunProgram({"bsdtar", "-xOf", path, pattern});
        EXPECT_EQ(extracted.ExitCode, 0) << extracted.Err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data; the
        // size is shown instead.
        EXPECT_TRUE(extracted.Out == member.Bytes) << extracted.Out.size() << " bytes";
    }
    // Read as a stream from a pipe, bsdtar goes by the local headers alone.
    const TProcessResult streamed = RunProgram({"bash", "-c", "cat \"$1\" | bsdtar -xOf - random.bin", "-", path});
    // The lone "-" after the script fills $0, so that the path becomes $1. The exit code is that
    // of bsdtar, the last program of the pipe.
    EXPECT_EQ(streamed.ExitCode, 0) << streamed.Err;
    EXPECT_TRUE(streamed.Out == members[2].Bytes) << streamed.Out.size() << " bytes";

    // Nothing in the archive depends on the moment it was written.
    EXPECT_TRUE(WriteZip(dir.File("again.zip"), members) == bytes);
}

// Calls out of order throw, and a refused call leaves the writer as it was: after the refusals "a"
// can still be begun, ended and the archive finished.
TEST(ZipWriterTest, MisuseIsRefused)
{
    TTempDir dir;
    TFileReplacement file(dir.File("out.zip"));
    TZipWriter zip(file);
    // No member is open yet, so there is nothing to end or to write to.
    EXPECT_THROW(zip.End(), EKalvunaError);
    EXPECT_THROW(zip.Write("x"), EKalvunaError);
    EXPECT_THROW(zip.Begin(""), EKalvunaError);
    zip.Begin("a");
    // While "a" is open, neither another member nor the end of the archive is accepted.
    EXPECT_THROW(zip.Begin("b"), EKalvunaError);
    EXPECT_THROW(zip.Finish(), EKalvunaError);
    zip.End();
    zip.Finish();
    // Finish is final: no further member and no second Finish.
    EXPECT_THROW(zip.Begin("c"), EKalvunaError);
    EXPECT_THROW(zip.Finish(), EKalvunaError);
}

// Without ZIP64 a size or offset has 32 bits, all of them set meaning ZIP64:
// the largest member or archive is refused, not wrapped around.
TEST(ZipWriterTest, SizesBeyondThirtyTwoBitsAreRefused)
{
    // 0xFFFFFFFE is the largest value that fits. 0x100000000 + 5 cut to 32 bits would be 5, a
    // believable size, so a check made after narrowing would miss it.
    const struct {
        std::uint64_t Value;
        bool Fits;
    } cases[] = {
        {0, true},
        {0xFFFFFFFEu, true},
        {0xFFFFFFFFu, false},
        {0x100000000u, false},
        {0x100000000u + 5, false},
        {~std::uint64_t(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        if (c.Fits) {
            EXPECT_NO_THROW(CheckZipField(c.Value, "a member"));
            continue;
        }
        // The exception is caught by hand because its message counts too: it has to name the thing
        // that was passed in, here "a member".
        try {
            CheckZipField(c.Value, "a member");
            ADD_FAILURE() << "not refused";
        } catch (const EKalvunaError& e) {
            EXPECT_NE(std::string(e.what()).find("a member is larger than the 4 GiB"), std::string::npos) << e.what();
        }
    }
}

// One row per case: its name, then the field as the export hands it over.
struct TCellCase {
    const char* Name;
    TExportField Field;
    QJsonValue Expected; // openpyxl's reading: {"s": ...}, {"n": ...}, {"d": ...} or null
};

// The key carries the type of the cell, so a number that was written as text does not compare
// equal to the number.
QJsonValue S(const QString& text) { return QJsonObject{{QStringLiteral("s"), text}}; }
QJsonValue N(double number) { return QJsonObject{{QStringLiteral("n"), number}}; }
QJsonValue D(const char* iso) { return QJsonObject{{QStringLiteral("d"), QString::fromLatin1(iso)}}; }

// A field is its text, an optional number and a date, which is invalid when there is none. The
// text is passed along with a number or date because the export falls back on it when the value
// cannot be a spreadsheet number or day.
TExportField Text(const QString& text) { return {text, std::nullopt, {}}; }
TExportField Number(const QString& text, double number) { return {text, number, {}}; }
TExportField Date(const QString& text, QDate date) { return {text, std::nullopt, date}; }

// Besides the markup characters this holds "]]>", which XML does not allow unescaped in text.
const QString kSpecial = QStringLiteral("a & b < c > d \"q\" 'a' ]]>");
// Blanks at the ends may be dropped by a reader unless the element is marked with
// xml:space="preserve".
const QString kBlanks = QStringLiteral("  two blanks before, one after ");
// An XML parser turns a bare carriage return and line feed into one line feed, so the return
// survives only as a character reference.
const QString kBreaks = QStringLiteral("Zeile 1\nZeile 2\r\nZeile 3\tTab");
// Read as an escape, "_x0041_" would turn into "A".
const QString kEscapeLike = QStringLiteral("_x0041_ stays");
// XML 1.0 has no way to hold these two control characters, not even as character references.
const QString kControl = QStringLiteral("Steuerzeichen \x01 und \x1f");
// The last character lies beyond 16 bits and takes two units in a QString, which have to become
// one UTF-8 sequence.
const QString kUnicode = QStringLiteral("Grüße aus Gießen – 5 € ✓ 😀");

std::vector<TCellCase> CellCases()
{
    // "repeated" has the same text as "unicode", so one string is used by two cells. 32767
    // characters are the most a cell holds. An empty text reads back as null. Days count from
    // 1900-01-01 as 1; 28 February 1900 is 59 and 1 March is 61, as the spreadsheet calendar gives
    // 60 to a 29 February that never was. Dates before the first day, and invalid ones, keep their
    // text.
    return {
        {"special", Text(kSpecial), S(kSpecial)},
        {"blanks", Text(kBlanks), S(kBlanks)},
        {"breaks", Text(kBreaks), S(kBreaks)},
        {"escape-like", Text(kEscapeLike), S(kEscapeLike)},
        {"unicode", Text(kUnicode), S(kUnicode)},
        {"repeated", Text(kUnicode), S(kUnicode)},
        {"longest", Text(QString(32767, QLatin1Char('x'))), S(QString(32767, QLatin1Char('x')))},
        {"empty", Text(QString()), QJsonValue()},
        {"zero", Number(QStringLiteral("0"), 0.0), N(0.0)},
        {"negative", Number(QStringLiteral("-1,5"), -1.5), N(-1.5)},
        {"tenth", Number(QStringLiteral("0,1"), 0.1), N(0.1)},
        {"tiny", Number(QStringLiteral("1e-300"), 1e-300), N(1e-300)},
        {"huge", Number(QStringLiteral("max"), std::numeric_limits<double>::max()),
         N(std::numeric_limits<double>::max())},
        {"digits", Number(QStringLiteral("12345678,901234567"), 12345678.901234567), N(12345678.901234567)},
        // No spreadsheet number: the text stays.
        {"nan", Number(QStringLiteral("nan"), std::nan("")), S(QStringLiteral("nan"))},
        {"infinite", Number(QStringLiteral("inf"), std::numeric_limits<double>::infinity()), S(QStringLiteral("inf"))},
        // The spreadsheet calendar's first day, the days around its
        // 29 February 1900, an ordinary day and its last day.
        {"first-day", Date(QStringLiteral("1900-01-01"), QDate(1900, 1, 1)), D("1900-01-01")},
        {"before-leap", Date(QStringLiteral("1900-02-28"), QDate(1900, 2, 28)), D("1900-02-28")},
        {"after-leap", Date(QStringLiteral("1900-03-01"), QDate(1900, 3, 1)), D("1900-03-01")},
        {"ordinary", Date(QStringLiteral("2026-03-05"), QDate(2026, 3, 5)), D("2026-03-05")},
        {"last-day", Date(QStringLiteral("9999-12-31"), QDate(9999, 12, 31)), D("9999-12-31")},
        {"too-early", Date(QStringLiteral("31.12.1899"), QDate(1899, 12, 31)), S(QStringLiteral("31.12.1899"))},
        {"no-date", Date(QStringLiteral("kein Datum"), QDate()), S(QStringLiteral("kein Datum"))},
    };
}

// Writes a table of two columns, the case's name and its field. The header takes the first row, so
// case i stands in row i + 2 of the sheet, or at index i + 1 of the rows read back.
void WriteCases(const std::string& path, const std::vector<TCellCase>& cases)
{
    const std::unique_ptr<TExportTable> out = MakeXlsxExport(path);
    out->Header({QStringLiteral("case"), QStringLiteral("Wert")});
    for (const TCellCase& c : cases)
        out->Row({Text(QString::fromLatin1(c.Name)), c.Field});
    // A table that is dropped without Finish does not replace the file at its path, so this call
    // is what makes the workbook appear.
    out->Finish();
}

// How many cells of an .xlsx workbook openpyxl reads as formulas.
int FormulaCells(const std::string& path)
{
    const TProcessResult counted = RunProgram(
        {KALVUNA_PYTHON, "-c",
         "import openpyxl, sys\n"
         "book = openpyxl.load_workbook(sys.argv[1])\n"
         "print(sum(c.data_type == 'f' for s in book.worksheets for r in s.iter_rows() for c in r))",
         path});
    EXPECT_EQ(counted.ExitCode, 0) << counted.Err;
    // No output counts as -1, which stoi can read and which fails both a check for 0 and a check
    // for more than 0.
    return std::stoi(counted.Out.empty() ? "-1" : counted.Out);
}

TEST(XlsxExportTest, EveryCellReadsBackAsWritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string path = dir.File("cells.xlsx");
    const std::vector<TCellCase> cases = CellCases();
    WriteCases(path, cases);

    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, path});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    const QJsonObject table = QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object();
    const QJsonArray rows = table[QStringLiteral("rows")].toArray();
    // The extra row is the header. The count has to hold before the rows are indexed below.
    ASSERT_EQ(rows.size(), static_cast<int>(cases.size()) + 1);
    EXPECT_EQ(rows[0].toArray(), (QJsonArray{S(QStringLiteral("case")), S(QStringLiteral("Wert"))}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QJsonArray row = rows[static_cast<int>(i) + 1].toArray();
        EXPECT_EQ(row[0], S(QString::fromLatin1(cases[i].Name)));
        // Numbers have to come back as the very same double. 12345678.901234567 needs all its 17
        // digits for that, so an export that rounded to 15 would fail here.
        EXPECT_EQ(row[1], cases[i].Expected) << cases[i].Name << ": " << QJsonDocument(row).toJson().toStdString();
    }
    EXPECT_EQ(table[QStringLiteral("sheet")].toString(), QStringLiteral("Ergebnisse"));
    // Freezing at A2 keeps the first row, the header, in view while scrolling.
    EXPECT_EQ(table[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
    // The filter covers the header and each data row: 23 cases give A1:B24.
    EXPECT_EQ(table[QStringLiteral("filter")].toString(), QStringLiteral("A1:B%1").arg(cases.size() + 1));
    EXPECT_TRUE(table[QStringLiteral("header_bold")].toBool());

    // Every part is well-formed XML.
    const fs::path parts = dir.Path() / "parts";
    fs::create_directory(parts);
    // The second argument is the folder bsdtar runs in, so the parts are unpacked there.
    const TProcessResult unpacked = RunProgram({"bsdtar", "-xf", path}, parts.string());
    ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Err;
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(parts)) {
        if (!entry.is_regular_file())
            continue;
        const TProcessResult lint = RunProgram({"xmllint", "--noout", entry.path().string()});
        EXPECT_EQ(lint.ExitCode, 0) << entry.path() << lint.Err;
        ++checked;
    }
    // The exact number shows that the loop did check files. It has to be changed when the export
    // gains or loses a part.
    EXPECT_EQ(checked, 9);
}

// Characters XML cannot carry take the spreadsheet's _xHHHH_ escape, and a
// text that looks like such an escape has its underscore escaped, so that
// Excel reads both back as typed. Neither openpyxl nor Gnumeric decodes these
// escapes fully, so the written text is checked here.
TEST(XlsxExportTest, TextsXmlCannotCarryAreEscaped)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string path = dir.File("escapes.xlsx");
    // An underscore before the escape of a control character would join it
    // into one escape, "_x0041" and "_x0001_" into "A" and "x0001_".
    WriteCases(path, {{"control", Text(kControl), {}},
                      {"escape-like", Text(kEscapeLike), {}},
                      {"escape-across", Text(QStringLiteral("_x0041\x01")), {}},
                      {"breaks", Text(kBreaks), {}}});
    // The raw XML is searched rather than a reader's result, since a reader would already have
    // undone part of the escaping.
    const TProcessResult strings = RunProgram({"bsdtar", "-xOf", path, "xl/sharedStrings.xml"});
    ASSERT_EQ(strings.ExitCode, 0) << strings.Err;
    // In the third text the underscore is written as "_x005F_", then follows "x0041", then
    // "_x0001_" for the control character. Decoded from the left this gives "_x0041" and the
    // character 1 again. The carriage return is written as "&#13;".
    for (const char* expected : {"<t>Steuerzeichen _x0001_ und _x001F_</t>", "<t>_x005F_x0041_ stays</t>", "<t>_x005F_x0041_x0001_</t>",
                                 "<t xml:space=\"preserve\">Zeile 1\nZeile 2&#13;\nZeile 3\tTab</t>"})
        EXPECT_NE(strings.Out.find(expected), std::string::npos) << expected << "\n" << strings.Out;
}

// Gnumeric reads the workbook as a spreadsheet program does.
TEST(XlsxExportTest, GnumericReadsTextsNumbersAndDates)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    if (!fs::exists(KALVUNA_SSCONVERT))
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    TTempDir dir;
    const std::string path = dir.File("gnumeric.xlsx");
    // Expected stays empty because the results are checked by position below; a case added or
    // moved here shifts the numbers passed to value().
    const std::vector<TCellCase> cases = {
        {"special", Text(kSpecial), {}},
        {"breaks", Text(kBreaks), {}},
        {"blanks", Text(kBlanks), {}},
        {"unicode", Text(kUnicode), {}},
        {"empty", Text(QString()), {}},
        {"number", Number(QStringLiteral("-1,5"), -1.5), {}},
        {"date", Date(QStringLiteral("05.03.2026"), QDate(2026, 3, 5)), {}},
        {"first-day", Date(QStringLiteral("1900-01-01"), QDate(1900, 1, 1)), {}},
    };
    WriteCases(path, cases);
    const std::string csv = dir.File("gnumeric.csv");
    const TProcessResult converted = RunProgram({KALVUNA_SSCONVERT, path, csv});
    ASSERT_EQ(converted.ExitCode, 0) << converted.Err;
    const TProcessResult read = RunProgram(
        {KALVUNA_PYTHON, "-c",
         "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))",
         csv});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).array();
    ASSERT_EQ(rows.size(), static_cast<int>(cases.size()) + 1);
    // Skips the header and takes the second column: value(0) is the field of the first case.
    auto value = [&](int row) { return rows[row + 1].toArray()[1].toString(); };
    EXPECT_EQ(value(0), kSpecial);
    // Gnumeric keeps line feeds; a carriage return may come back as a line feed
    // by its CSV writer, so only the texts between the breaks are compared.
    EXPECT_EQ(value(1).split(QRegularExpression(QStringLiteral("[\r\n]+"))),
              kBreaks.split(QRegularExpression(QStringLiteral("[\r\n]+"))));
    EXPECT_EQ(value(2), kBlanks);
    EXPECT_EQ(value(3), kUnicode);
    EXPECT_EQ(value(4), QString());
    // The decimal point shows that the number was stored, not the text "-1,5".
    EXPECT_EQ(value(5), QStringLiteral("-1.5"));
    // Only the digits are compared, so the separators Gnumeric puts into a date do not matter. Had
    // the text "05.03.2026" been stored instead, the digits would read 05032026.
    EXPECT_EQ(value(6).remove(QRegularExpression(QStringLiteral("[^0-9]"))), QStringLiteral("20260305"));
    EXPECT_EQ(value(7).remove(QRegularExpression(QStringLiteral("[^0-9]"))), QStringLiteral("19000101"));
}

// Fields a spreadsheet would run as formulas, with what the CSV holds for
// them; plain numbers with a sign stay as they are.
struct TFormulaCase {
    QString Typed;
    QString Neutralised;
};

// A field that begins with "=", "@", "+", "-", a tab or a carriage return gets an apostrophe in
// front, unless the whole of it is one signed number. "+1,5" stays, while "-1,5,3" has two commas,
// is no number and is changed. In "a=1+1" the sign is not at the start, so nothing happens.
const std::vector<TFormulaCase> kFormulaCases = {
    {QStringLiteral("=HYPERLINK(\"http://example.org/\",\"klick\")"),
     QStringLiteral("'=HYPERLINK(\"http://example.org/\",\"klick\")")},
    {QStringLiteral("=1+1"), QStringLiteral("'=1+1")},
    {QStringLiteral("@SUM(1+1)"), QStringLiteral("'@SUM(1+1)")},
    {QStringLiteral("+1+1"), QStringLiteral("'+1+1")},
    {QStringLiteral("-1+1"), QStringLiteral("'-1+1")},
    {QStringLiteral("\t=1+1"), QStringLiteral("'\t=1+1")},
    {QStringLiteral("\r=1+1"), QStringLiteral("'\r=1+1")},
    {QStringLiteral("-"), QStringLiteral("'-")},
    {QStringLiteral("-1,5,3"), QStringLiteral("'-1,5,3")},
    {QStringLiteral("-5"), QStringLiteral("-5")},
    {QStringLiteral("+1,5"), QStringLiteral("+1,5")},
    {QStringLiteral("-0.3"), QStringLiteral("-0.3")},
    {QStringLiteral("a=1+1"), QStringLiteral("a=1+1")},
};

// The second field of each row after the header, as Python's csv reads it.
std::vector<QString> CsvValues(const std::string& path)
{
    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, path});
    // ASSERT works only in functions that return nothing. After a failure the list comes back
    // empty or short, and the caller's comparison fails as well.
    EXPECT_EQ(read.ExitCode, 0) << read.Err;
    const QJsonArray rows =
        QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object()[QStringLiteral("rows")].toArray();
    std::vector<QString> values;
    for (int r = 1; r < rows.size(); ++r)
        values.push_back(rows[r].toArray()[1].toString());
    return values;
}

// How many cells Gnumeric takes as formulas when it opens the file.
int GnumericFormulaCells(const TTempDir& dir, const std::string& path)
{
    // Gnumeric opens the CSV, decides which cells are formulas and saves its reading as a
    // workbook, where they can be counted. The name is built from the CSV's own, such as
    // "gnumeric-safe.csv.xlsx", so two conversions do not overwrite each other.
    const std::string converted = dir.File("gnumeric-" + fs::path(path).filename().string() + ".xlsx");
    const TProcessResult convert = RunProgram({KALVUNA_SSCONVERT, path, converted});
    EXPECT_EQ(convert.ExitCode, 0) << convert.Err;
    return FormulaCells(converted);
}

TEST(CsvExportTest, FieldsThatStartLikeFormulasStayTexts)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    std::vector<QString> typed;
    std::vector<QString> neutralised;
    for (const TFormulaCase& c : kFormulaCases) {
        typed.push_back(c.Typed);
        neutralised.push_back(c.Neutralised);
    }
    // With raw set the fields are expected as typed, without it as neutralised.
    for (const bool raw : {false, true}) {
        const std::string path = dir.File(raw ? "raw.csv" : "safe.csv");
        const std::unique_ptr<TExportTable> out = MakeCsvExport(path, raw);
        out->Header({QStringLiteral("case"), QStringLiteral("remark")});
        for (const QString& text : typed)
            out->Row({Text(QStringLiteral("x")), Text(text)});
        out->Finish();
        EXPECT_EQ(CsvValues(path), raw ? typed : neutralised) << (raw ? "raw" : "safe");
    }
    // The contents of both files have been compared by now, so without ssconvert only the two
    // counts below are left out.
    if (!fs::exists(KALVUNA_SSCONVERT))
        GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
    EXPECT_EQ(GnumericFormulaCells(dir, dir.File("safe.csv")), 0);
    // The raw file is the counter-check: it shows that Gnumeric does take such fields as formulas,
    // without which the 0 above would prove nothing.
    EXPECT_GT(GnumericFormulaCells(dir, dir.File("raw.csv")), 0);
}

TEST(XlsxExportTest, NoCellIsAFormula)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string path = dir.File("formulas.xlsx");
    // In a workbook the cell's type says that it is text, so the typed text is expected back
    // without an apostrophe.
    std::vector<TCellCase> cases;
    for (const TFormulaCase& c : kFormulaCases)
        cases.push_back({"formula", Text(c.Typed), S(c.Typed)});
    WriteCases(path, cases);
    EXPECT_EQ(FormulaCells(path), 0);
    const TProcessResult read = RunProgram({KALVUNA_PYTHON, KALVUNA_READ_TABLE, path});
    ASSERT_EQ(read.ExitCode, 0) << read.Err;
    const QJsonArray rows =
        QJsonDocument::fromJson(QByteArray::fromStdString(read.Out)).object()[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), static_cast<int>(cases.size()) + 1);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rows[static_cast<int>(i) + 1].toArray()[1], cases[i].Expected) << i;
}

TEST(XlsxExportTest, RefusedWorkbookLeavesTheOldFileAsItWas)
{
    TTempDir dir;
    const std::string path = dir.File("results.xlsx");
    WriteFile(path, "old content");
    {
        // The table lives in a scope of its own and is destroyed without Finish, so the folder is
        // looked at only after its cleanup.
        const std::unique_ptr<TExportTable> out = MakeXlsxExport(path);
        out->Header({QStringLiteral("Wert")});
        out->Row({Text(QStringLiteral("fine"))});
        try {
            // 32768 is one character more than a cell holds. The row before it was accepted, so
            // the refusal comes in the middle of a table.
            out->Row({Text(QString(32768, QLatin1Char('x')))});
            FAIL() << "a text longer than a cell holds was written";
        } catch (const EKalvunaError& e) {
            EXPECT_STREQ(e.what(), "A text of 32768 characters is longer than a worksheet cell holds (32767).");
        }
    }
    EXPECT_EQ(ReadFile(path), "old content");
    // No half-written or temporary file is left beside the old one.
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"results.xlsx"});

    // A folder that does not exist is reported when the export is made, before a row is handed
    // over.
    EXPECT_THROW(MakeXlsxExport(dir.File("missing/folder/results.xlsx")), EFileWriteError);
}

TEST(XlsxExportTest, RowsBeyondTheWorksheetAreRefused)
{
    TTempDir dir;
    const std::unique_ptr<TExportTable> out = MakeXlsxExport(dir.File("rows.xlsx"));
    out->Header({QStringLiteral("n")});
    const std::vector<TExportField> row = {Number(QStringLiteral("1"), 1.0)};
    // The header is row 1 and the loop adds 1048575 rows, which fills the sheet up to its last
    // row, 1048576. The row after the loop is the first that does not fit.
    for (int i = 1; i < 1048576; ++i)
        out->Row(row);
    try {
        out->Row(row);
        FAIL() << "row 1048577 was written";
    } catch (const EKalvunaError& e) {
        EXPECT_STREQ(e.what(), "The table has more rows than a worksheet holds.");
    }
}

} // namespace
