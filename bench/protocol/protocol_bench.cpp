// Protocol figures: a measurement protocol of 5,000 (small enough for
// callgrind), 10,000 and 100,000 records rendered to PDF, with pages per
// second and the peak resident memory after each run (the peak must not grow
// with the number of pages); and one remark of 30,000 to 300,000 characters
// without a blank. Printed only.
#include "protocol.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Peak resident set size of the process in MB (VmHWM).
double PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

TGridReportInput Table(int records)
{
    TGridReportInput in;
    const char* captions[] = {"Probe", "Parameter", "Einheit", "Messwert", "Analysenmethode", "Datum", "Bemerkung"};
    const int widths[] = {70, 110, 50, 80, 170, 80, 120};
    for (int c = 0; c < 7; ++c)
        in.Columns.push_back({QString::fromLatin1(captions[c]), widths[c], true, c == 3});
    in.RecordCount = records;
    // Cells are made on request, as the grid's model hands them out.
    in.Cell = [](int c, int r) {
        switch (c) {
        case 0: return QStringLiteral("P%1").arg(r / 20 + 1);
        case 1: return QStringLiteral("Parameter %1").arg(r % 20 + 1);
        case 2: return QStringLiteral("mg/kg");
        case 3: return QStringLiteral("%1,%2").arg(r % 1000).arg(r % 97);
        case 4: return QStringLiteral("DIN EN ISO %1 \\ ICP-MS").arg(11000 + r % 900);
        case 5: return QStringLiteral("%1.11.2026").arg(r % 28 + 1);
        default: return r % 5 == 0 ? QStringLiteral("Wiederholungsmessung nach Verdünnung") : QString();
        }
    };
    return in;
}

void BM_ProtocolPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const int records = static_cast<int>(state.range(0));
    TProtocolInput input;
    input.Measurements = Table(records);
    input.TestName = QStringLiteral("Ringversuch Boden 2026/1");
    input.LabLine = QStringLiteral("Labor 17: Muster GmbH");
    input.FileName = dir.filePath(QStringLiteral("Labor_17.Kalvuna"));
    input.ProgramVersion = QStringLiteral("1.0.0.0");
    input.Paper = QPageSize(QPageSize::A4);
    input.Finalized = true;
    int pages = 0;
    for (auto _ : state)
        pages = WriteProtocolPdf(input, dir.filePath(QStringLiteral("protocol.pdf")));
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = PeakMemoryMb();
    state.counters["pdf_mb"] = QFileInfo(dir.filePath(QStringLiteral("protocol.pdf"))).size() / 1048576.0;
}
BENCHMARK(BM_ProtocolPdf)->Arg(5000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One remark of the given length without a blank in an otherwise small
// protocol: the cell is laid out in time linear in its length.
void BM_LongUnbrokenRemark(benchmark::State& state)
{
    QTemporaryDir dir;
    TProtocolInput input;
    input.Measurements = Table(3);
    const QString remark(static_cast<qsizetype>(state.range(0)), QLatin1Char('x'));
    const auto cell = input.Measurements.Cell;
    input.Measurements.Cell = [cell, remark](int c, int r) { return c == 6 && r == 1 ? remark : cell(c, r); };
    input.TestName = QStringLiteral("Ringversuch Boden 2026/1");
    input.LabLine = QStringLiteral("Labor 17: Muster GmbH");
    input.FileName = dir.filePath(QStringLiteral("Labor_17.Kalvuna"));
    input.ProgramVersion = QStringLiteral("1.0.0.0");
    input.Paper = QPageSize(QPageSize::A4);
    int pages = 0;
    for (auto _ : state)
        pages = WriteProtocolPdf(input, dir.filePath(QStringLiteral("protocol.pdf")));
    state.counters["pages"] = pages;
    state.counters["peak_rss_mb"] = PeakMemoryMb();
}
BENCHMARK(BM_LongUnbrokenRemark)->Arg(30000)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
