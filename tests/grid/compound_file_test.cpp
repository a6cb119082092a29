// The compound file around the .xls workbook: its sector chains and directory
// walked by a reader written here from the format's description, and large
// workbooks, whose allocation table outgrows the header, read by xlrd and
// Gnumeric's ssconvert.
#include "compound_file.h"
#include "xls_biff8.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

namespace {

// Values a table entry can hold in place of the next sector's number: kEnd closes a chain, kFree
// marks an unused entry, and the other two mark the sectors that hold the table itself or the list
// of its sectors.
constexpr std::uint32_t kDifatSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;

// Reads a little-endian number by starting at the highest byte and shifting: 00 10 00 00 gives
// 0x1000, which is 4096. The cast to unsigned char keeps bytes from 0x80 up from spreading their
// sign, and at() throws when the position lies outside the string.
std::uint32_t U32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<std::size_t>(i)));
    return v;
}
// The shift binds tighter than the "or", so only the second byte moves up: FE FF gives 0xFFFE.
std::uint16_t U16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                      static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// What a reader finds in a compound file with one stream in its root.
struct TCompoundRead {
    std::string Problem; // empty when every check passed
    std::u16string Name;
    std::string Stream;
    // Both counts are the header's own claims; ReadCompound compares them with the sectors it
    // really finds.
    std::uint32_t FatSectors = 0;
    std::uint32_t DifatSectors = 0;
};

// Reads the file the way the format describes it and checks on the way that
// every sector belongs to exactly one chain or table, that no chain loops or
// leaves the file, and that the tables are no larger than needed.
TCompoundRead ReadCompound(const std::string& file)
{
    TCompoundRead r;
    // Returns a copy of everything read so far together with the problem, so a failed result can
    // hold a name or a partial stream. Look at Problem before using the other fields.
    auto fail = [&r](std::string what) {
        r.Problem = std::move(what);
        return r;
    };
    // This has to come first: it keeps the fixed header offsets inside the file and the sector
    // count below from wrapping under zero.
    if (file.size() < 512 || file.size() % 512 != 0)
        return fail("size is not a whole number of sectors: " + std::to_string(file.size()));
    if (file.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0)
        return fail("signature");
    if (U16(file, 26) != 3 || U16(file, 28) != 0xFFFE || U16(file, 30) != 9 || U16(file, 32) != 6)
        return fail("version, byte order or sector sizes");
    if (U32(file, 40) != 0 || U32(file, 56) != 4096 || U32(file, 60) != kEnd || U32(file, 64) != 0)
        return fail("directory sector count, mini stream cut-off or mini table");
    // The header fills the first 512 bytes and is not counted, so sector 0 starts at byte 512 and
    // sector 3 at 2048.
    const std::uint32_t sectors = static_cast<std::uint32_t>(file.size() / 512 - 1);
    auto sector = [&file](std::uint32_t n) { return 512 + std::size_t(n) * 512; };
    r.FatSectors = U32(file, 44);
    r.DifatSectors = U32(file, 72);

    // owner[s]: which structure has claimed sector s, so that none is claimed twice.
    std::vector<char> owner(sectors, 0);
    // Returns an empty string on success, otherwise the problem. The range check must precede the
    // access to owner. Since a second claim fails, a chain that loops ends here with a message
    // instead of running forever.
    auto claim = [&](std::uint32_t s, char who) {
        if (s >= sectors)
            return std::string("sector ") + std::to_string(s) + " beyond the file (" + who + ")";
        if (owner[s] != 0)
            return std::string("sector ") + std::to_string(s) + " claimed by " + owner[s] + " and " + who;
        owner[s] = who;
        return std::string();
    };

    // The table's sectors: 109 in the header, then 127 per list sector.
    std::vector<std::uint32_t> fatSectors;
    for (std::uint32_t i = 0; i < 109; ++i) {
        const std::uint32_t s = U32(file, 76 + 4 * i);
        if (i < r.FatSectors)
            fatSectors.push_back(s);
        else if (s != kFree)
            return fail("header lists more table sectors than it counts");
    }
    std::vector<std::uint32_t> difatSectors;
    // The first 127 numbers of a list sector name table sectors; the last, at byte 127 * 4 = 508,
    // names the next list sector. The loop's step reads it only after claim has accepted d in the
    // body.
    for (std::uint32_t d = U32(file, 68); d != kEnd; d = U32(file, sector(d) + 508)) {
        if (difatSectors.size() >= r.DifatSectors)
            return fail("list of table sectors longer than counted");
        if (std::string p = claim(d, 'L'); !p.empty())
            return fail(p);
        difatSectors.push_back(d);
        for (std::uint32_t i = 0; i < 127; ++i) {
            const std::uint32_t s = U32(file, sector(d) + 4 * i);
            if (fatSectors.size() < r.FatSectors)
                fatSectors.push_back(s);
            else if (s != kFree)
                return fail("list sector holds more table sectors than counted");
        }
    }
    // Catches the opposite case of the checks above: a header that counts more sectors than the
    // lists supply.
    if (difatSectors.size() != r.DifatSectors || fatSectors.size() != r.FatSectors)
        return fail("table sectors listed do not match their counts");
    for (const std::uint32_t s : fatSectors)
        if (std::string p = claim(s, 'F'); !p.empty())
            return fail(p);

    // Joins the table sectors in their listed order, so that fat[s] is the entry of sector s.
    // Entry 128 is thus the first one in the second listed sector, and a wrong order would send
    // chains astray.
    std::vector<std::uint32_t> fat;
    for (const std::uint32_t s : fatSectors)
        for (std::uint32_t i = 0; i < 128; ++i)
            fat.push_back(U32(file, sector(s) + 4 * i));
    // With this established, a sector number that claim accepts is also a valid index into fat,
    // which chain relies on.
    if (fat.size() < sectors)
        return fail("the table does not cover every sector");
    // Rounds up at 128 entries per table sector: 128 sectors need one, 129 need two.
    if (r.FatSectors != (sectors + 127) / 128)
        return fail("more table sectors than the file needs");
    // Works in both directions: a table or list sector without its mark fails, and so does a mark
    // on some other sector. The last table sector usually has spare entries, which must be free.
    for (std::uint32_t s = 0; s < fat.size(); ++s) {
        const bool isFat = s < sectors && owner[s] == 'F';
        const bool isDifat = s < sectors && owner[s] == 'L';
        if ((fat[s] == kFatSect) != isFat || (fat[s] == kDifatSect) != isDifat)
            return fail("table marks sector " + std::to_string(s) + " wrongly");
        if (s >= sectors && fat[s] != kFree)
            return fail("table entry beyond the file is not free");
    }

    // Follows a chain from its first sector and appends whole sectors to out. Each sector is
    // claimed before its data and its successor are read, so bad links are caught before they are
    // used. A start of kEnd gives an empty result.
    auto chain = [&](std::uint32_t start, char who, std::string& out) {
        for (std::uint32_t s = start; s != kEnd; s = fat[s]) {
            if (std::string p = claim(s, who); !p.empty())
                return p;
            out.append(file, sector(s), 512);
        }
        return std::string();
    };
    std::string directory;
    if (std::string p = chain(U32(file, 48), 'D', directory); !p.empty())
        return fail(p);
    if (directory.size() != 512)
        return fail("directory is not one sector");

    // The stored length is in bytes and includes the terminating zero, hence the i + 2. "Workbook"
    // is stored with 18, so i runs from 0 to 14 and yields eight characters.
    auto name = [&directory](std::size_t entry) {
        std::u16string n;
        const std::size_t bytes = U16(directory, entry * 128 + 64);
        for (std::size_t i = 0; i + 2 < bytes; i += 2)
            n.push_back(static_cast<char16_t>(U16(directory, entry * 128 + i)));
        return n;
    };
    auto field = [&directory](std::size_t entry, std::size_t at) { return U32(directory, entry * 128 + at); };
    // The root's child link must name entry 1, the stream. Its own start and size stay empty
    // because there is no mini stream.
    if (name(0) != u"Root Entry" || directory[66] != 5 || field(0, 76) != 1 || field(0, 116) != kEnd ||
        field(0, 120) != 0 || field(0, 124) != 0)
        return fail("root entry");
    // As the only child of the root, the stream has no siblings and no children, so all three
    // links must be free.
    if (directory[128 + 66] != 2 || directory[128 + 67] != 1 || field(1, 68) != kFree || field(1, 72) != kFree ||
        field(1, 76) != kFree || field(1, 124) != 0)
        return fail("stream entry: type, colour or tree links");
    for (std::size_t e = 2; e < 4; ++e)
        if (directory[e * 128 + 66] != 0)
            return fail("a third directory entry is in use");
    r.Name = name(1);
    if (std::string p = chain(field(1, 116), 'S', r.Stream); !p.empty())
        return fail(p);
    const std::uint32_t size = field(1, 120);
    // A chain holds whole sectors, so the size is rounded up before comparing: 4097 bytes need 9
    // sectors, or 4608 bytes. The resize below then cuts off the padding.
    if (r.Stream.size() != (std::size_t(size) + 511) / 512 * 512)
        return fail("stream chain of " + std::to_string(r.Stream.size()) + " bytes for a size of " +
                    std::to_string(size));
    r.Stream.resize(size);
    // Must stay behind all the claims above; whatever is still unowned now is reachable from no
    // table or chain.
    for (std::uint32_t s = 0; s < sectors; ++s)
        if (owner[s] == 0)
            return fail("sector " + std::to_string(s) + " belongs to nothing");
    return r;
}

std::string Pattern(std::size_t size)
{
    // Differs from sector to sector, so that sectors put in the wrong order show.
    std::string bytes(size, '\0');
    // 131 * i alone repeats every 256 bytes and would make all sectors equal. The second term
    // shifts each sector by 7: sector 0 starts with 0, sector 1 with 7.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 512 * 7) & 0xFF);
    return bytes;
}

// The expected counts include the sectors of the table, the list and the directory as well as the
// stream's. 126 stream sectors + 1 directory + 1 table sector fill 128 entries exactly, and one
// more needs a second table sector. Likewise 13842 + 1 + 109 = 13952 = 109 * 128 fills the
// header's list. For 30000 the sum 30000 + 1 + 237 + 2 = 30240 needs 237 table sectors, 128 of
// them beyond the header and so in two list sectors.
TEST(CompoundFile, ChainsAndDirectoryHoldTogetherAtEveryTableSize)
{
    struct TCase {
        const char* What;
        std::size_t Size;
        std::u16string Name;
        std::uint32_t FatSectors;
        std::uint32_t DifatSectors;
    };
    // Sizes where the allocation table gains a sector, where it fills the
    // header's list, and where that list needs one and two more sectors.
    const TCase cases[] = {
        {"smallest stream", 4096, u"Workbook", 1, 0},
        {"part of a sector", 4097, u"Workbook", 1, 0},
        {"one table sector full", 126 * 512, u"Workbook", 1, 0},
        {"second table sector", 127 * 512, u"Workbook", 2, 0},
        {"header list full", 13842 * 512, u"Workbook", 109, 0},
        {"one list sector", 13842 * 512 + 1, u"Workbook", 110, 1},
        {"two list sectors", 30000 * 512, u"Workbook", 237, 2},
        {"longest name, not ASCII", 5000, u"Übersicht der Ergebnisse 2026 ✓", 1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string stream = Pattern(c.Size);
        const TCompoundRead read = ReadCompound(xls::BuildCompoundFile(c.Name, stream));
        ASSERT_EQ(read.Problem, "");
        EXPECT_EQ(read.FatSectors, c.FatSectors);
        EXPECT_EQ(read.DifatSectors, c.DifatSectors);
        EXPECT_TRUE(read.Name == c.Name);
        // A plain truth check keeps a mismatch from printing up to 15 MB of stream bytes.
        EXPECT_TRUE(read.Stream == stream) << "stream read back differs";
    }
}

TEST(CompoundFile, RefusesWhatItCannotWrite)
{
    // Long enough to be accepted, so that only the name can cause the first two refusals. A name
    // has room for 31 characters and a terminating zero; 32 is the first length that does not fit.
    const std::string enough(4096, 'x');
    EXPECT_THROW(xls::BuildCompoundFile(u"", enough), std::runtime_error);
    EXPECT_THROW(xls::BuildCompoundFile(std::u16string(32, u'a'), enough), std::runtime_error);
    // Too short for anything but the mini stream.
    EXPECT_THROW(xls::BuildCompoundFile(u"Workbook", std::string(4095, 'x')), std::runtime_error);
    EXPECT_THROW(xls::BuildCompoundFile(u"Workbook", std::string()), std::runtime_error);
}

// Runs a program to its end and returns its standard output followed by its error output, so that
// a failed assertion can show the program's own message. An exit code means something only after a
// normal exit, so a crash is reported as -1.
QByteArray RunReader(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// 150,000 rows of three numbers make a workbook of about 8 MB: three sheets
// and an allocation table that continues past the header.
TEST(CompoundFile, WorkbookBeyondTheHeadersTableReadsBackInXlrdAndGnumeric)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    xls::Table t;
    t.rows = 1 + 150000;
    t.columns = 3;
    // Row 0 holds the headings. Elsewhere the value encodes its own place, row * 10 + column, so a
    // misplaced cell shows: row 65535, column 2 holds 655352.
    t.cell = [](int row, int column, xls::Cell& out) {
        if (row == 0) {
            out.kind = xls::Cell::Kind::Text;
            out.text = u"Spalte " + std::u16string(1, char16_t(u'A' + column));
        } else {
            out.kind = xls::Cell::Kind::Number;
            out.number = row * 10 + column;
        }
    };
    const std::string bytes = xls::BuildXlsFile(t, u"Werte");
    const TCompoundRead read = ReadCompound(bytes);
    ASSERT_EQ(read.Problem, "");
    // Proves that the workbook really leaves the header's list, which covers 109 * 128 sectors or
    // about 7.1 MB. If the workbook shrank below that, the test would no longer check what its
    // name says.
    EXPECT_GT(read.DifatSectors, 0u);
    EXPECT_TRUE(read.Stream == xls::BuildWorkbookStream(t, u"Werte"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xls"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Closing writes out what is still buffered; the readers below open the file by its path and
    // need all of it.
    file.close();

    int status = 0;
    const QString script = QStringLiteral(
        "import json,sys,xlrd\n"
        "b=xlrd.open_workbook(sys.argv[1])\n"
        "print(json.dumps([[s.name,s.nrows,s.cell_value(0,2),s.cell_value(s.nrows-1,2)] for s in b.sheets()]))\n");
    const QByteArray out = RunReader(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}, &status);
    ASSERT_EQ(status, 0) << out.toStdString();
    const QJsonArray sheets = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(sheets.size(), 3) << out.toStdString();
    // A sheet of this format holds 65536 rows, and each one repeats the heading row, leaving 65535
    // for data. The third gets the remaining 150000 - 131070 = 18930 rows plus its heading.
    const int lastRows[] = {65536, 65536, 1 + 150000 - 2 * 65535};
    for (int s = 0; s < 3; ++s) {
        const QJsonArray sheet = sheets[s].toArray();
        EXPECT_EQ(sheet[0].toString(), QStringLiteral("Werte %1").arg(s + 1));
        EXPECT_EQ(sheet[1].toInt(), lastRows[s]);
        EXPECT_EQ(sheet[2].toString(), QStringLiteral("Spalte C"));
        // The last data row is (s + 1) * 65535, capped at 150000 for the third sheet. The expected
        // values are 655352, 1310702 and 1500002.
        EXPECT_EQ(sheet[3].toDouble(), ((s + 1) * 65535 < 150000 ? (s + 1) * 65535 : 150000) * 10.0 + 2);
    }

    // Gnumeric reads the compound file with a library of its own; one CSV per sheet.
    const QString csv = dir.filePath(QStringLiteral("large.csv"));
    const QByteArray converted =
        RunReader(QStringLiteral("/usr/bin/ssconvert"), {QStringLiteral("-S"), path, csv}, &status);
    ASSERT_EQ(status, 0) << converted.toStdString();
    // The -S option writes one file per sheet with a number counted from 0 appended, so ".2" is
    // the third and last sheet.
    QFile last(csv + QStringLiteral(".2"));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly)) << converted.toStdString();
    // Without trimming, the final line break would give an extra empty element and make the line
    // count one too high.
    const QList<QByteArray> lines = last.readAll().trimmed().split('\n');
    EXPECT_EQ(lines.size(), lastRows[2]);
    EXPECT_EQ(lines.front(), QByteArray("\"Spalte A\",\"Spalte B\",\"Spalte C\""));
    EXPECT_EQ(lines.back(), QByteArray("1500000,1500001,1500002"));
}

} // namespace
