// Entry-grid figures: filling 100,000 × 20 cells through SetCell in one
// update bracket, natural sort of a 100,000-row text column, the export of
// that grid to each format, Ctrl+C of all its rows, a 100,000-character
// paste into one cell and 10,000 random keys over a grid. Printed only; each
// of the last three should stay well below a second.
#include "entry_grid.h"
#include "grid_export.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

namespace {

constexpr int kRecords = 100000;
constexpr int kColumns = 20;

QString CellText(int record, int column)
{
    // 7919 shares no factor with 100,000, so the records 1 to 100,000 get each number from 0 to
    // 99,999 exactly once, in scattered order: record 1 gives 7919, record 2 gives 15838, record
    // 13 gives 2947. The sort therefore has real work and no ties. The largest product,
    // 791,900,000, still fits an int.
    return column == 0 ? QStringLiteral("Probe %1").arg((record * 7919) % kRecords)
                       : QStringLiteral("%1.%2").arg(record % 997).arg(column);
}

// Columns count from 0 but rows from 1, and row 0 is not written. BeginUpdate and EndUpdate must
// stay paired around the two million SetCell calls.
void Fill(TcxGridWithEntryRC& grid)
{
    grid.BeginUpdate();
    for (int r = 1; r <= kRecords; ++r)
        for (int c = 0; c < kColumns; ++c)
            grid.SetCell(c, r, CellText(r, c));
    grid.EndUpdate();
}

// One filled grid shared by the sort, export and copy benchmarks, built on the first call. Each of
// them fetches it before its loop, so the fill is not timed, and has to undo its sorting or
// selection for the next one.
TcxGridWithEntryRC& FilledGrid()
{
    static std::unique_ptr<TcxGridWithEntryRC> grid;
    if (!grid) {
        grid = std::make_unique<TcxGridWithEntryRC>();
        grid->setObjectName(QStringLiteral("stgInput"));
        grid->resize(1000, 600);
        // The keyboard handling (Ctrl+C among it) comes with the set-up, as
        // in the window.
        SetupEntryGrids(grid.get());
        Fill(*grid);
    }
    return *grid;
}

void BM_FillThroughSetCell(benchmark::State& state)
{
    // A new grid for each pass, so creating, showing and destroying it are timed together with the
    // fill.
    for (auto _ : state) {
        TcxGridWithEntryRC grid;
        grid.resize(1000, 600);
        grid.show();
        Fill(grid);
        benchmark::DoNotOptimize(grid.RowCount());
    }
    // Counts cells, so the items per second are SetCell calls per second: 2,000,000 for each pass.
    state.SetItemsProcessed(state.iterations() * kRecords * kColumns);
}
BENCHMARK(BM_FillThroughSetCell)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NaturalSort100k(benchmark::State& state)
{
    TcxGridWithEntryRC& grid = FilledGrid();
    bool descending = false;
    for (auto _ : state) {
        // The direction changes with each pass, so no pass meets rows that already stand in the
        // order it asks for.
        grid.EntryView()->sortByColumn(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
    }
    // Column -1 takes the sorting off again, so the export and the copy see the rows in the order
    // of the fill.
    grid.EntryView()->sortByColumn(-1, Qt::AscendingOrder);
}
BENCHMARK(BM_NaturalSort100k)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Export(benchmark::State& state)
{
    const auto format = static_cast<TExportFormat>(state.range(0));
    TcxGridWithEntryRC& grid = FilledGrid();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.") + ExportExtension(format));
    // Collecting the shown table is timed along with writing it, and each pass writes to the same
    // path.
    for (auto _ : state)
        ExportTable(grid.EntryView()->ShownTable(TShownPart::AllRecords), format, path);
    state.SetLabel(ExportExtension(format).toStdString());
}
// The range includes both ends, so the formats with the values 0 to 3 are run. A further format
// needs a higher upper bound.
BENCHMARK(BM_Export)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_CopySelected100k(benchmark::State& state)
{
    TcxGridWithEntryRC& grid = FilledGrid();
    // Selected once before the loop, so only the copying is timed.
    grid.EntryView()->selectAll();
    for (auto _ : state) {
        QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
        // sendEvent returns after the view has handled the key, so the whole copy falls inside the
        // pass.
        QApplication::sendEvent(grid.EntryView(), &copy);
    }
    // The length of the clipboard text shows that the key really copied something.
    state.SetLabel(std::to_string(QApplication::clipboard()->text().size()) + " characters");
    grid.EntryView()->clearSelection();
}
BENCHMARK(BM_CopySelected100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Small grid, shown, with the focus in the view.
struct TShownGrid {
    TcxGridWithEntryRC grid;
    TShownGrid()
    {
        grid.setObjectName(QStringLiteral("stgInput"));
        grid.resize(800, 400);
        for (int r = 1; r <= 20; ++r)
            for (int c = 0; c < 4; ++c)
                grid.SetCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        SetupEntryGrids(&grid);
        grid.show();
        // Keyboard focus needs an active window, and the offscreen platform has no user to
        // activate one. Without this, QApplication::focusWidget could stay null in the key
        // benchmarks.
        QApplication::setActiveWindow(&grid);
        grid.EntryView()->setFocus();
        // Model rows count from 0 and SetCell rows from 1, so this is the cell that the paste
        // benchmark reads back with GetCell(1, 1).
        grid.EntryView()->setCurrentIndex(grid.EntryView()->model()->index(0, 1));
    }
};

void BM_Paste100kCharactersIntoACell(benchmark::State& state)
{
    TShownGrid shown;
    QApplication::clipboard()->setText(QString(100000, QLatin1Char('x')));
    TGridTableView* view = shown.grid.EntryView();
    for (auto _ : state) {
        // One pass opens the editor, replaces its whole text by the clipboard, leaves the cell
        // with Tab and steps back with Left, so the next pass starts in the same cell. The focus
        // widget is asked for again before each key because it changes when the editor opens.
        QTest::keyClick(view, Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(view, Qt::Key_Left);
    }
    state.SetLabel(std::to_string(shown.grid.GetCell(1, 1).size()) + " characters stored");
}
BENCHMARK(BM_Paste100kCharactersIntoACell)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeyStorm10k(benchmark::State& state)
{
    TShownGrid shown;
    const Qt::Key keys[] = {Qt::Key_A, Qt::Key_1, Qt::Key_Comma, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Left,
                            Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Escape, Qt::Key_F2, Qt::Key_Delete};
    // The fixed seed gives the same key sequence on each run, so times can be compared and a
    // failure repeated.
    std::mt19937 random(7);
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            // Keys such as F2, Return and Escape can open or close an editor, so the target is
            // looked up for each key. With no focus widget the view takes the key.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : shown.grid.EntryView();
            QTest::keyClick(target, keys[random() % std::size(keys)]);
        }
    }
}
BENCHMARK(BM_KeyStorm10k)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // QApplication loads its platform plugin in the constructor, so this has to come first. It
    // replaces any value from the environment and lets the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
