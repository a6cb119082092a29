// Speed of the entry view's rules on a large lab file: the mandatory-cell
// table and check over 100,000 records of 12 columns (flags in [Options] and
// the row rule), and the parse of a 10,000-cell paste. Goals: check under
// 0.2 s, paste under 1 s.
#include "choice_lists.h"
#include "mandatory_cells.h"
#include "measurement_layout.h"
#include "measurement_table.h"
#include "organizer_settings.h"
#include "paste_parser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
// Record r takes sample r % 1000 and measurand r % 6, so an even sample meets only the measurands
// at even places. That gives 3,000 different pairs, each with about 33 records.
constexpr int kSamples = 1000;
const char* const kMeasurands[] = {"Nitrat", "Sulfat", "Fluorid", "Blei", "Kupfer", "Uran"};

const TMeasurementLists kLists = [] {
    TMeasurementLists lists;
    lists.Methods = {"IC=Ionenchromatographie", "PHOT=Photometrie", "ICPMS=ICP-MS"};
    lists.Preparations = {"ohne=OHNE", "Filtration=FILT"};
    return lists;
}();

// One flag line per sample and measurand, so the lookup meets a large [Options].
OrganizerSettings MakeSettings()
{
    // The line under [Options] names the key columns left of the "=" and the flagged columns right
    // of it. The flags follow in the same order, so 1;0;1;1;0 sets GH1, Analysendatum and AM and
    // leaves out GH2 and Bemerkung.
    std::vector<std::string> lines = {"[General]", "bRowIsMandatoryIfAnyCellIsFilled=1", "[Options]",
                                      "PName;MName=GH1;GH2;Analysendatum;AM;Bemerkung"};
    // 1,000 samples times 6 measurands give 6,000 flag lines.
    for (int s = 0; s < kSamples; ++s) {
        for (const char* measurand : kMeasurands)
            lines.push_back("Probe" + std::to_string(s) + ";" + measurand + "=1;0;1;1;0");
    }
    OrganizerSettings settings;
    settings.LoadFromLines(lines);
    return settings;
}

// Every record complete, so that the check walks all of them.
TMeasurementTable MakeTable()
{
    std::string bytes = "PName;MName;Einheit;Analysendatum;AM;PV;GH1;GH2;GH3;Bestimmungsgrenze;Nachweisgrenze;"
                        "Bemerkung;\r\n";
    // Record 7 reads "Probe7;Sulfat;mg/l;16.12.2026;IC;OHNE;7,5;<0,1;>9;0,1;0,05;ok;" without the
    // last semicolon. The twelve fields must follow the order of the header.
    for (int r = 0; r < kRecords; ++r) {
        bytes += "Probe" + std::to_string(r % kSamples) + ";" + kMeasurands[r % 6] + ";mg/l;16.12.2026;IC;OHNE;" +
                 std::to_string(r) + ",5;<0,1;>9;0,1;0,05;ok\r\n";
    }
    return ReadMeasurementTable(bytes, kLists);
}

// Returns the key itself as the text, so the layout can be built without a string table. The
// length is passed because a string_view need not end in a null character.
const TStringConstLookup kTexts = [](std::string_view key) { return QString::fromLatin1(key.data(), key.size()); };

void BM_BuildMandatoryTable(benchmark::State& state)
{
    const OrganizerSettings settings = MakeSettings();
    const TMeasurementTable table = MakeTable();
    for (auto _ : state) {
        // A new object for each pass, so no result of the pass before can shorten the work.
        TMandatoryCells cells;
        cells.BuildMandatoryTable(table, settings, true);
        benchmark::DoNotOptimize(cells.HasMandatoryCells());
    }
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_BuildMandatoryTable)->Unit(benchmark::kMillisecond);

void BM_CheckMandatoryCells(benchmark::State& state)
{
    const OrganizerSettings settings = MakeSettings();
    const TMeasurementTable table = MakeTable();
    // The layout and the mandatory table are built once, before the loop, so only the check itself
    // is timed. The check works on the table built here, so BuildMandatoryTable has to come first.
    const std::vector<bool> fixed =
        BuildMeasurementLayout(table.ColumnNames(), settings, kLists, kTexts).FixedColumns();
    TMandatoryCells cells;
    cells.BuildMandatoryTable(table, settings, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(cells.CheckMandatoryCells(table, fixed));
    state.counters["records"] = kRecords;
}
BENCHMARK(BM_CheckMandatoryCells)->Unit(benchmark::kMillisecond);

// 1,000 lines of 10 fields, the first line the copied header.
void BM_ParsePaste10000Cells(benchmark::State& state)
{
    constexpr int kLines = 1000;
    constexpr int kFields = 10;
    TPasteTarget target;
    QString clipboard;
    for (int c = 0; c < kFields; ++c) {
        const QString caption = QStringLiteral("Spalte %1").arg(c);
        // Column 1 holds dates, column 2 choices and the rest plain text. The data loop below
        // makes the same choice by c, and the two must agree for the cells to be accepted.
        target.Columns.push_back({caption, c == 1 ? TPasteKind::Date : c == 2 ? TPasteKind::Choice : TPasteKind::Text});
        clipboard += caption + (c + 1 < kFields ? u'\t' : u'\n');
    }
    // The header line comes on top of these, so the clipboard has 1,001 lines, of which 1,000 with
    // 10,000 cells are data.
    for (int r = 0; r < kLines; ++r) {
        for (int c = 0; c < kFields; ++c) {
            clipboard += c == 1 ? QStringLiteral("16.12.2026") : c == 2 ? QStringLiteral("IC") : QString::number(r * c);
            clipboard += c + 1 < kFields ? u'\t' : u'\n';
        }
    }
    const TChoiceList methods{"cmbAM", {{"", ""}, {"IC", "IC \\ Ionenchromatographie"}}};
    target.RowCount = kRecords;
    target.DateFormat = QStringLiteral("dd.MM.yyyy");
    // Each cell may be written and is empty so far. No pasted field is empty, so each one differs
    // from what its cell holds.
    target.Writable = [](int, int) { return true; };
    target.CurrentText = [](int, int) { return QString(); };
    // Hands out the address of the local list, which must therefore outlive the calls of
    // ParsePaste.
    target.Choices = [&](int, int) { return &methods; };
    // ParsePaste only returns a plan, which is not applied here, so each pass starts from the same
    // target.
    for (auto _ : state) {
        const TPastePlan plan = ParsePaste(clipboard, target);
        benchmark::DoNotOptimize(plan.Changes.size());
    }
    state.counters["cells"] = kLines * kFields;
}
BENCHMARK(BM_ParsePaste10000Cells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
