// Entry-grid figures: filling 100,000 × 20 cells through SetCell in one
// update bracket, natural sort of a 100,000-row text column, and the export
// of that grid to each format. Printed only.
#include "entry_grid.h"
#include "grid_export.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kRecords = 100000;
constexpr int kColumns = 20;

QString CellText(int record, int column)
{
    return column == 0 ? QStringLiteral("Probe %1").arg((record * 7919) % kRecords)
                       : QStringLiteral("%1.%2").arg(record % 997).arg(column);
}

void Fill(TcxGridWithEntryRC& grid)
{
    grid.BeginUpdate();
    for (int r = 1; r <= kRecords; ++r)
        for (int c = 0; c < kColumns; ++c)
            grid.SetCell(c, r, CellText(r, c));
    grid.EndUpdate();
}

TcxGridWithEntryRC& FilledGrid()
{
    static std::unique_ptr<TcxGridWithEntryRC> grid;
    if (!grid) {
        grid = std::make_unique<TcxGridWithEntryRC>();
        grid->setObjectName(QStringLiteral("stgInput"));
        grid->resize(1000, 600);
        Fill(*grid);
    }
    return *grid;
}

void BM_FillThroughSetCell(benchmark::State& state)
{
    for (auto _ : state) {
        TcxGridWithEntryRC grid;
        grid.resize(1000, 600);
        grid.show();
        Fill(grid);
        benchmark::DoNotOptimize(grid.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kColumns);
}
BENCHMARK(BM_FillThroughSetCell)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NaturalSort100k(benchmark::State& state)
{
    TcxGridWithEntryRC& grid = FilledGrid();
    bool descending = false;
    for (auto _ : state) {
        grid.EntryView()->sortByColumn(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
    }
    grid.EntryView()->sortByColumn(-1, Qt::AscendingOrder);
}
BENCHMARK(BM_NaturalSort100k)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_Export(benchmark::State& state)
{
    const auto format = static_cast<TExportFormat>(state.range(0));
    TcxGridWithEntryRC& grid = FilledGrid();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.") + ExportExtension(format));
    for (auto _ : state)
        ExportGrid(grid.EntryView(), format, path);
    state.SetLabel(ExportExtension(format).toStdString());
}
BENCHMARK(BM_Export)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
