// The protocol of a lab file without a window: values typed into the
// document's table, saved and rendered through ProtocolFromLabFile and through
// `kalvuna-tool protocol`; the window's seam from a grid model. Renderings and
// PNGs of their pages go to protocol_output/.
#include "lab_file.h"
#include "lab_file_protocol.h"
#include "layout_file.h"
#include "protocol_test_support.h"
#include "translation_file.h"
#include "versions.h"
#include "value_rules.h"
#include "win1252_text.h"

#include <gtest/gtest.h>

#include <map>

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kSample = QStringLiteral(KALVUNA_SOURCE_DIR "/samples/Ringversuch_Trinkwasser_2026.Kalvuna");
const QString kComparison = QStringLiteral("Ringversuch Trinkwasser 2026 – Anionen, Metalle und Uran");
const QString kUnfinishedNotice = QStringLiteral("Die Eingabe der Werte in Kalvuna wurde noch nicht abgeschlossen.");

// Cells typed into the sample's table: record, column name, text.
struct TTyped {
    int Record;
    const char* Column;
    const char* Text;
};
constexpr TTyped kTyped[] = {
    {0, "GH", "12,3"},
    {0, "measurement_uncertainty", "8,5"},
    {3, "GH", "< 0,5"},
    {6, "GH", "4,71"},
    {6, "Analysendatum", "05.03.2026"},
    {9, "Bemerkung", "doppelt"},
    {11, "GH", "0,0193"},
};

// The sample copied into a temporary folder, the typed values saved into it.
class TTypedSample {
public:
    explicit TTypedSample(bool finalized)
    {
        EXPECT_TRUE(m_dir.isValid());
        Path = m_dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
        EXPECT_TRUE(QFile::copy(kSample, Path));
        QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        TLabFile doc;
        doc.Open(Path);
        TMeasurementTable& table = doc.Table();
        for (const TTyped& t : kTyped) {
            const int column = table.ColumnIndex(t.Column);
            EXPECT_GE(column, 0) << t.Column;
            std::string bytes;
            EXPECT_TRUE(LabTextToBytes(QString::fromUtf8(t.Text), bytes));
            table.SetCell(t.Record, column, bytes);
        }
        // The stored pair form of a method; the drop-down shows its description.
        table.SetCell(0, table.ColumnIndex("AM"), "IC \\ Ionenchromatographie (DIN EN ISO 10304-1)");
        if (finalized)
            doc.MarkFinalized(QDate(2026, 3, 20));
        doc.Save(QStringLiteral("German"));
    }

    QString Path;

private:
    QTemporaryDir m_dir;
};

QString RenderThroughFunction(const QString& labFile, const QString& name)
{
    // The window prints the date in the system's format: a German system here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TLabFile doc;
    doc.Open(labFile);
    TLabFileProtocolOptions options;
    options.ProgramVersion = QStringLiteral("1.0.0.0");
    const auto protocol = ProtocolFromLabFile(doc, options);
    const QString pdf = OutputFolder() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    EXPECT_GT(WriteProtocolPdf(protocol->Input, pdf), 0);
    return pdf;
}

struct TToolRun {
    int ExitCode = -1;
    QString Errors;
};

// Runs the tool without a platform set, as an organizer would on a server.
TToolRun RunTool(const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.remove(QStringLiteral("LC_ALL"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KALVUNA_TOOL), QStringList{QStringLiteral("protocol")} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardError())};
}

QString RenderThroughTool(const QString& labFile, const QString& name)
{
    const QString pdf = OutputFolder() + QLatin1Char('/') + name + QStringLiteral(".pdf");
    const TToolRun run = RunTool({labFile, pdf});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    return pdf;
}

// The whole protocol's text, its first pages kept as PNGs to look at.
QString ProtocolText(const QString& pdf)
{
    PdfToPng(pdf, 6);
    return PdfPages(pdf).join(QChar(u'\f'));
}

// `dateLocale`: the locale whose entry date format the footer's date follows.
void ExpectTypedSample(const QString& text, bool finalized, const QLocale& dateLocale)
{
    for (const QString& expected : {QStringLiteral("Laborcode: TW26-017"), kComparison, QStringLiteral("Erstellt am"),
                                    QStringLiteral("Details des Teilnehmers"), QStringLiteral("Fragen und Antworten")})
        EXPECT_TRUE(text.contains(expected)) << expected;
    // Today's date as the window writes it in that locale, with four digits
    // for the year.
    const QString today = QDate::currentDate().toString(EntryDateFormat(dateLocale));
    EXPECT_TRUE(today.contains(QString::number(QDate::currentDate().year()))) << today;
    EXPECT_TRUE(text.contains(QStringLiteral("Erstellt am: ") + today)) << today;
    for (const TTyped& t : kTyped)
        EXPECT_TRUE(text.contains(QString::fromUtf8(t.Text))) << t.Text;
    EXPECT_EQ(text.contains(kUnfinishedNotice), !finalized);
    for (const char* line : {"Ort und Datum", "Laborleiter (in Druckbuchstaben)", "Unterschrift"})
        EXPECT_EQ(text.contains(QString::fromUtf8(line)), finalized) << line;
}

class ProtocolOfLabFile : public testing::TestWithParam<bool> {};

TEST_P(ProtocolOfLabFile, FunctionAndToolPrintTheSavedValues)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const bool finalized = GetParam();
    const TTypedSample sample(finalized);
    const QString state = finalized ? QStringLiteral("finalized") : QStringLiteral("unfinished");
    const QString byFunction = ProtocolText(RenderThroughFunction(sample.Path, QStringLiteral("sample_function_") + state));
    ExpectTypedSample(byFunction, finalized, QLocale(QLocale::German, QLocale::Germany));
    const QString byTool = ProtocolText(RenderThroughTool(sample.Path, QStringLiteral("sample_tool_") + state));
    // The tool runs in the C locale here and writes the date as a window in
    // that locale does.
    ExpectTypedSample(byTool, finalized, QLocale::c());
}

INSTANTIATE_TEST_SUITE_P(FinalizedOrNot, ProtocolOfLabFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Finalized") : std::string("Unfinished");
                         });

int ColumnByCaption(const TGridReportInput& grid, const QString& caption)
{
    for (size_t c = 0; c < grid.Columns.size(); ++c)
        if (grid.Columns[c].Caption == caption)
            return static_cast<int>(c);
    return -1;
}

TEST(ProtocolOfLabFile, InputFollowsTheTableAsShown)
{
    const TTypedSample sample(false);
    TLabFile doc;
    doc.Open(sample.Path);
    const auto protocol = ProtocolFromLabFile(doc);
    const TProtocolInput& input = protocol->Input;
    const TGridReportInput& grid = input.Measurements;

    // Captions from [ColNames]; result columns right-aligned; the best fit
    // keeps every width within the limit of a wide table.
    const int value = ColumnByCaption(grid, QStringLiteral("Messwert"));
    ASSERT_GE(value, 0);
    EXPECT_TRUE(grid.Columns[static_cast<size_t>(value)].NumberColumn);
    EXPECT_EQ(grid.Cell(value, 0), QStringLiteral("12,3"));
    const int sample0 = ColumnByCaption(grid, QStringLiteral("Probe"));
    ASSERT_GE(sample0, 0);
    EXPECT_FALSE(grid.Columns[static_cast<size_t>(sample0)].NumberColumn);
    for (const TReportColumnInput& column : grid.Columns) {
        EXPECT_GT(column.Width, 0) << column.Caption;
        EXPECT_LE(column.Width, 90) << column.Caption;
    }
    EXPECT_EQ(grid.RecordCount, doc.Table().RecordCount());

    // The method cell shows its drop-down's description, not the stored pair.
    const int method = ColumnByCaption(grid, QStringLiteral("AM"));
    ASSERT_GE(method, 0);
    EXPECT_EQ(grid.Cell(method, 0), QStringLiteral("Ionenchromatographie (DIN EN ISO 10304-1)"));

    EXPECT_EQ(input.TestName, kComparison);
    EXPECT_EQ(input.LabLine, QStringLiteral("Laborcode: TW26-017"));
    EXPECT_FALSE(input.Finalized);
    EXPECT_TRUE(input.QuestionsShown);
    EXPECT_TRUE(input.PrintHints);
    EXPECT_TRUE(input.PrintComment);
    ASSERT_EQ(input.Hints.size(), 1);
    EXPECT_TRUE(input.Hints[0].startsWith(QStringLiteral("Bitte geben Sie alle Messwerte"))) << input.Hints[0];
    ASSERT_EQ(input.Comment.size(), 1);
    EXPECT_TRUE(input.Comment[0].contains(QStringLiteral("gekühlt"))) << input.Comment[0];
    EXPECT_FALSE(input.HeaderLeft.isEmpty());
    for (const TAddressPageInput& page : input.AddressPages) {
        EXPECT_TRUE(page.Shown);
        EXPECT_FALSE(page.SummaryLines.isEmpty()) << page.Caption;
    }
    EXPECT_EQ(input.AddressPages[0].Caption, QStringLiteral("Details des Teilnehmers"));
    EXPECT_EQ(input.AddressPages[2].Caption, QStringLiteral("Rechnungsdetails"));
}

struct TLayoutColumn {
    const char* Name;
    qint32 Position;
    qint32 Width;
    bool Hidden;
};

// A stored layout of the measurement grid as the window writes it.
void WriteLayout(const QString& path, std::initializer_list<TLayoutColumn> columns)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << kLayoutMagic << kLayoutVersion << quint16(1) << quint32(columns.size());
    for (const TLayoutColumn& c : columns)
        out << QString::fromUtf8(c.Name) << c.Position << c.Width << c.Hidden;
    out << QString() << qint8(0);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A stored layout of the grid: order, width and hidden columns as the user left them.
TEST(ProtocolOfLabFile, StoredLayoutOrdersAndHidesColumns)
{
    QTemporaryDir dir;
    const QString layoutFile = dir.filePath(QStringLiteral("T_Measurements.stgInput.cxts"));
    WriteLayout(layoutFile, {{"GH", 0, 200, false}, {"PName", 1, 70, false}, {"PCode", 2, 80, true}});
    TLabFile doc;
    doc.Open(kSample);
    TLabFileProtocolOptions options;
    options.MeasurementLayoutFile = layoutFile;
    const auto stored = ProtocolFromLabFile(doc, options);
    const std::vector<TReportColumnInput>& columns = stored->Input.Measurements.Columns;
    ASSERT_GE(columns.size(), 2u);
    EXPECT_EQ(columns[0].Caption, QStringLiteral("Messwert"));
    EXPECT_EQ(columns[0].Width, 200);
    EXPECT_EQ(columns[1].Caption, QStringLiteral("Probe"));
    EXPECT_EQ(ColumnByCaption(stored->Input.Measurements, QStringLiteral("Probencode")), -1);

    // A damaged layout leaves the designed one.
    {
        QFile f(layoutFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("KLAY broken");
    }
    const auto designed = ProtocolFromLabFile(doc);
    const auto damaged = ProtocolFromLabFile(doc, options);
    ASSERT_EQ(damaged->Input.Measurements.Columns.size(), designed->Input.Measurements.Columns.size());
    for (size_t c = 0; c < designed->Input.Measurements.Columns.size(); ++c) {
        EXPECT_EQ(damaged->Input.Measurements.Columns[c].Caption, designed->Input.Measurements.Columns[c].Caption);
        EXPECT_EQ(damaged->Input.Measurements.Columns[c].Width, designed->Input.Measurements.Columns[c].Width);
    }
}

// The window's seam: the table its grid shows, visible columns in view order
// at the view's widths; what it holds (typed, not yet saved) is printed.
TEST(ProtocolOfLabFile, WindowTableReplacesTheDocumentsTable)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TShownTable shown;
    shown.Columns = {{QStringLiteral("GH"), QStringLiteral("Messwert"), 120, TColumnValueType::Text, true, 2},
                     {QStringLiteral("PName"), QStringLiteral("Probe"), 80, TColumnValueType::Text, false, 0}};
    shown.Rows = {{{QStringLiteral("17,2"), QStringLiteral("Probe A")}, {std::nullopt, std::nullopt}},
                  {{QStringLiteral("noch nicht gespeichert"), QStringLiteral("Probe B")}, {std::nullopt, std::nullopt}}};

    TLabFile doc;
    doc.Open(kSample);
    TLabFileProtocolOptions options;
    options.MeasurementTable = shown;
    const auto protocol = ProtocolFromLabFile(doc, options);
    const TGridReportInput& grid = protocol->Input.Measurements;
    ASSERT_EQ(grid.Columns.size(), 2u);
    EXPECT_EQ(grid.Columns[0].Caption, QStringLiteral("Messwert"));
    EXPECT_EQ(grid.Columns[0].Width, 120);
    EXPECT_TRUE(grid.Columns[0].NumberColumn);
    EXPECT_EQ(grid.Columns[1].Caption, QStringLiteral("Probe"));
    EXPECT_FALSE(grid.Columns[1].NumberColumn);
    EXPECT_EQ(grid.RecordCount, 2);
    EXPECT_EQ(grid.Cell(0, 1), QStringLiteral("noch nicht gespeichert"));
    EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("Probe A"));

    const QString pdf = OutputFolder() + QStringLiteral("/window_grid.pdf");
    WriteProtocolPdf(protocol->Input, pdf);
    const QString text = PdfPages(pdf).join(QChar(u'\f'));
    EXPECT_TRUE(text.contains(QStringLiteral("noch nicht gespeichert")));
    EXPECT_FALSE(text.contains(QStringLiteral("Nitrat")));   // the hidden column is not printed
}

// A column the grid shows right-aligned prints right-aligned, the others not.
TEST(ProtocolOfLabFile, WindowTablePrintsRightWhatTheGridShowsRight)
{
    TShownTable shown;
    for (const auto& [caption, right] : {std::pair{"Probe", false}, std::pair{"Wert", true}, std::pair{"Bemerkung", false}}) {
        TShownTableColumn column;
        column.Caption = QString::fromLatin1(caption);
        column.Width = 80;
        column.RightAligned = right;
        shown.Columns.push_back(column);
    }
    shown.Rows = {{{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")}, {{}, {}, {}}}};
    const TGridReportInput grid = GridReportFromShownTable(shown);
    ASSERT_EQ(grid.Columns.size(), 3u);
    EXPECT_FALSE(grid.Columns[0].NumberColumn);
    EXPECT_TRUE(grid.Columns[1].NumberColumn);
    EXPECT_FALSE(grid.Columns[2].NumberColumn);
}

// Tokens of a text as pdftotext gives them: split at blanks and after
// hyphens, the places where a line may break.
std::map<QString, int> Tokens(const QString& text)
{
    std::map<QString, int> tokens;
    static const QRegularExpression blank(QStringLiteral("\\s+"));
    for (const QString& word : text.split(blank, Qt::SkipEmptyParts)) {
        static const QRegularExpression afterHyphen(QStringLiteral("(?<=-)"));
        for (const QString& part : word.split(afterHyphen, Qt::SkipEmptyParts))
            ++tokens[part];
    }
    return tokens;
}

// Every word of the table's titles and cells is found whole in the PDF's text
// as often as the table holds it: a word broken inside ("Prob e") is missing.
void ExpectNoWordBroken(const TGridReportInput& grid, const QString& pdf)
{
    std::map<QString, int> expected;
    for (size_t c = 0; c < grid.Columns.size(); ++c) {
        if (!grid.Columns[c].Visible || grid.Columns[c].Width <= 0)
            continue;
        QString texts = grid.Columns[c].Caption;
        for (int r = 0; r < grid.RecordCount; ++r)
            texts += QLatin1Char(' ') + grid.Cell(static_cast<int>(c), r);
        for (const auto& [token, count] : Tokens(texts))
            expected[token] += count;
    }
    const std::map<QString, int> printed = Tokens(PdfPages(pdf).join(QLatin1Char(' ')));
    for (const auto& [token, count] : expected) {
        const auto it = printed.find(token);
        EXPECT_GE(it == printed.end() ? 0 : it->second, count) << token << " in " << pdf;
    }
}

// Column titles and short cells break at blanks and hyphens, never inside a
// word: on the bundled sample and on a table of twelve narrow columns.
TEST(ProtocolOfLabFile, NoWordIsBrokenInside)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TLabFile doc;
    doc.Open(kSample);
    const auto sample = ProtocolFromLabFile(doc);
    const QString samplePdf = OutputFolder() + QStringLiteral("/words_sample.pdf");
    ASSERT_GT(WriteProtocolPdf(sample->Input, samplePdf), 0);
    PdfToPng(samplePdf, 6);
    ExpectNoWordBroken(sample->Input.Measurements, samplePdf);
    ExpectNoWordBroken(sample->Input.Answers, samplePdf);

    TTableFixture twelve;
    const char* titles[] = {"Probe", "Probencode", "Merkmal", "Maßeinheit", "Messwert", "Messunsicherheit (%)",
                            "Wiederfindungsrate (%)", "Analysemethode", "Probenvorbereitung", "Analysendatum",
                            "Bestimmungsgrenze", "Bemerkung"};
    for (int c = 0; c < 12; ++c)
        twelve.Columns.push_back({QString::fromUtf8(titles[c]), c == 11 ? 120 : 55, true, c >= 4 && c <= 6});
    const char* measurands[] = {"Quecksilber", "Blei", "Cadmium", "Nitrat", "Uran"};
    for (int r = 0; r < 20; ++r)
        twelve.Rows.push_back({QStringLiteral("Probe %1").arg(r / 5 + 1), QStringLiteral("RV26-%1").arg(r + 1, 3, 10, QChar(u'0')),
                               QString::fromUtf8(measurands[r % 5]), QStringLiteral("µg/l"),
                               QStringLiteral("%1,%2").arg(r + 1).arg(r * 7 % 100), QStringLiteral("12,5"),
                               QStringLiteral("98"), QStringLiteral("ICP-MS (DIN EN ISO 17294-2)"),
                               QString::fromUtf8("Königswasseraufschluss"), QStringLiteral("05.03.2026"),
                               QStringLiteral("0,05"),
                               r % 3 == 0 ? QString::fromUtf8("Doppelbestimmung, Mittelwert angegeben") : QString()});
    TProtocolInput input;
    input.Measurements = twelve.Input();
    input.TestName = kComparison;
    input.Paper = QPageSize(QPageSize::A4);
    const QString twelvePdf = OutputFolder() + QStringLiteral("/words_twelve_columns.pdf");
    ASSERT_GT(WriteProtocolPdf(input, twelvePdf), 0);
    PdfToPng(twelvePdf, 2);
    ExpectNoWordBroken(input.Measurements, twelvePdf);
}

// The program's language, given to the one builder, names the columns and
// the address pages as the window's registered strings do and translates the
// report form; kalvuna-tool finds it beside itself, where the window keeps it,
// and prints the same protocol page by page.
TEST(ProtocolOfLabFile, TheLanguageGivesCaptionsAndFormTextsToFunctionAndTool)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QFile germanFile(QStringLiteral(KALVUNA_SOURCE_DIR "/src/localization/resources/German.xml"));
    ASSERT_TRUE(germanFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = germanFile.readAll();
    const TTranslationFile german =
        TTranslationFile::Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    ASSERT_FALSE(german.Empty());

    // The tool runs in the C locale; the date is written the same here.
    struct TRestoreLocale {
        QLocale Locale;
        ~TRestoreLocale() { QLocale::setDefault(Locale); }
    } restoreLocale{QLocale()};
    QLocale::setDefault(QLocale::c());
    TLabFile doc;
    doc.Open(kSample);
    TLabFileProtocolOptions options;
    options.Language = &german;
    options.ProgramVersion = QString::fromStdString(ProgramVersion());
    const auto protocol = ProtocolFromLabFile(doc, options);
    const TProtocolInput& input = protocol->Input;
    EXPECT_GE(ColumnByCaption(input.Measurements, QStringLiteral("Analysemethode")), 0);
    EXPECT_GE(ColumnByCaption(input.Measurements, QStringLiteral("Probenvorbereitung")), 0);
    EXPECT_EQ(ColumnByCaption(input.Measurements, QStringLiteral("AM")), -1);
    EXPECT_EQ(input.AddressPages[0].Caption, QStringLiteral("Messstelle"));
    const QString byFunction = OutputFolder() + QStringLiteral("/language_function.pdf");
    ASSERT_GT(WriteProtocolPdf(input, byFunction), 0);
    const QStringList functionPages = PdfPages(byFunction);
    const QString text = functionPages.join(QChar(u'\f'));
    EXPECT_TRUE(text.contains(QStringLiteral("Analyseergebnisse")));
    EXPECT_FALSE(text.contains(QStringLiteral("Analysenergebnisse")));
    EXPECT_TRUE(text.contains(QStringLiteral("Messstelle")));

    const QString translations = QFileInfo(QStringLiteral(KALVUNA_TOOL)).absolutePath() + QStringLiteral("/translations");
    ASSERT_FALSE(QFileInfo::exists(translations)) << translations;
    struct TRemove {
        QString Path;
        ~TRemove() { QDir(Path).removeRecursively(); }
    } removeTranslations{translations};
    ASSERT_TRUE(QDir().mkpath(translations));
    ASSERT_TRUE(germanFile.copy(translations + QStringLiteral("/German.xml")));
    const QStringList toolPages = PdfPages(RenderThroughTool(kSample, QStringLiteral("language_tool")));
    ASSERT_EQ(toolPages.size(), functionPages.size());
    for (qsizetype page = 0; page < toolPages.size(); ++page)
        EXPECT_EQ(toolPages[page], functionPages[page]) << "page " << page + 1;
}

// The tool finds the layout where the window keeps it (the TableSettings
// folder beside the program); a layout named by --layout wins.
TEST(ProtocolOfLabFile, ToolUsesTheWindowsStoredLayoutUnlessOneIsNamed)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const QString stored = QFileInfo(QStringLiteral(KALVUNA_TOOL)).absolutePath() +
                           QStringLiteral("/TableSettings/T_Measurements.stgInput.cxts");
    ASSERT_FALSE(QFile::exists(stored)) << stored;
    struct TRemove {
        QString Path;
        ~TRemove() { QFile::remove(Path); }
    } removeStored{stored};
    WriteLayout(stored, {{"PCode", 0, 80, true}});
    QTemporaryDir dir;
    const QString named = dir.filePath(QStringLiteral("named.cxts"));
    WriteLayout(named, {{"MName", 0, 80, true}});

    const QString byStored = PdfPages(RenderThroughTool(kSample, QStringLiteral("tool_stored_layout"))).join(u'\f');
    EXPECT_FALSE(byStored.contains(QStringLiteral("TW26-A")));
    EXPECT_TRUE(byStored.contains(QStringLiteral("Nitrat")));

    const QString pdf = OutputFolder() + QStringLiteral("/tool_named_layout.pdf");
    const TToolRun run = RunTool({QStringLiteral("--layout"), named, kSample, pdf});
    ASSERT_EQ(run.ExitCode, 0) << run.Errors;
    const QString byNamed = PdfPages(pdf).join(u'\f');
    EXPECT_TRUE(byNamed.contains(QStringLiteral("TW26-A")));
    EXPECT_FALSE(byNamed.contains(QStringLiteral("Nitrat")));
}

TEST(ProtocolOfLabFile, ToolReportsUsageAndErrors)
{
    QTemporaryDir dir;
    EXPECT_EQ(RunTool({kSample}).ExitCode, 2);
    EXPECT_EQ(RunTool({kSample, dir.filePath(QStringLiteral("a.pdf")), QStringLiteral("extra")}).ExitCode, 2);
    const TToolRun missing = RunTool({dir.filePath(QStringLiteral("fehlt.Kalvuna")), dir.filePath(QStringLiteral("b.pdf"))});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_FALSE(missing.Errors.trimmed().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("b.pdf"))));
    const TToolRun unwritable = RunTool({kSample, dir.filePath(QStringLiteral("kein/Ordner/c.pdf"))});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_FALSE(unwritable.Errors.trimmed().isEmpty());
}

} // namespace
