// Figures of the measurement page on a 100,000-record, 12-column lab file:
// open to first paint, a page down, sorting by a column, the mandatory check
// over all rows, a 10,000-cell paste, and memory over the empty window.
// Goals: open < 1 s, sort < 0.5 s, check < 0.2 s, paste < 1 s, memory growth
// < 4 times the file. Printed only.
#include "entry_grid.h"
#include "lab_file.h"
#include "measurements_page.h"
#include "string_consts.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecords = 100000;
const char* const kMeasurands[] = {"Nitrat", "Sulfat", "Fluorid", "Blei", "Kupfer", "Uran"};

// The second number in statm is the resident size in pages: 25,600 pages of 4,096 bytes are 100
// MB. The result is 0 if the file cannot be read.
double ResidentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string TableBytes()
{
    // The literal is split so that the "e" is not taken as a further digit of \xDF. GH1 to
    // Nachweisgrenze stand side by side, which the paste in main relies on.
    std::string bytes = "PName;MName;Ma\xDF" "einheit;Analysendatum;AM;PV;GH1;GH2;GH3;Bestimmungsgrenze;"
                        "Nachweisgrenze;Bemerkung;\r\n";
    for (int r = 0; r < kRecords; ++r)
        bytes += "Probe" + std::to_string(r % 1000) + ";" + kMeasurands[r % 6] + ";mg/l;16.12.2026;IC;FILT;" +
                 std::to_string(r) + ",5;<0,1;>9;0,1;0,05;ok\r\n";
    return bytes;
}

const std::string kSettings =
    "[Versionen]\r\nMinVersionKalvuna=1.0\r\n\r\n[Namen]\r\nRBezeichnung=Bench\r\n\r\n"
    "[Analysemethoden]\r\nIonenchromatographie=IC\r\nPhotometrie=PHOT\r\n\r\n"
    "[Probenvorbereitung2]\r\nohne=OHNE\r\nFiltration=FILT\r\n\r\n"
    "[General]\r\nbRowIsMandatoryIfAnyCellIsFilled=1\r\n\r\n"
    "[Options]\r\nPName;MName=GH1;GH2;Analysendatum\r\nProbe1;Nitrat=1;1;1\r\n";

void Write(const QString& path, const std::string& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// The goal is only printed next to the time. A missed goal does not change the exit code.
void Print(const char* what, qint64 ms, double goal)
{
    std::printf("%-34s %7lld ms   (goal < %.0f ms)\n", what, static_cast<long long>(ms), goal);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is created, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Sends the grids' table settings to the temporary folder, which is deleted at the end of the
    // run.
    TcxGridWithEntryRC::SetTableSettingsFolder(dir.path());
    const std::string table = TableBytes();
    const QString lab = dir.filePath(QStringLiteral("bench.LAB"));
    Write(lab, table);
    // Only the .LAB path is passed to Open below; the settings lie next to it under the same base
    // name.
    Write(dir.filePath(QStringLiteral("bench.LA2")), kSettings);

    TMeasurementsServices services;
    services.Caption = &GermanStringConstText;
    services.Translate = [](const QString& text) { return text; };
    // Questions are answered with mrOk at once, so no dialog waits for a user or adds to the
    // times.
    services.Message = [](const QString&, TMsgDlgType, TMsgDlgButtons) { return static_cast<int>(mrOk); };
    services.ShowMessage = [](const QString&) {};
    services.AskOverwrite = [](const QString&) { return static_cast<int>(mrOk); };
    services.DateFormat = QStringLiteral("dd.MM.yyyy");

    // Declared before the window, so it is destroyed after it: the page refers to the document and
    // is deleted with the window.
    TLabFile document;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new T_Measurements(document, services, &window);
    layout->addWidget(page);
    SetupEntryGrids(page->stgInput, dir.path(), {});
    page->ApplyCaptions();
    window.resize(1200, 800);
    window.show();
    // Lets the empty window lay itself out and paint, so that this cost is in the memory baseline
    // and not in the time to open.
    QApplication::processEvents();
    const double emptyMegabytes = ResidentMegabytes();
    TGridTableView* view = page->stgInput->EntryView();

    QElapsedTimer timer;
    timer.start();
    document.Open(lab);
    // Both readings count from the same start, so filling the page is their difference: 300 ms and
    // 450 ms mean 150 ms for the page.
    const qint64 documentOpened = timer.elapsed();
    page->LoadMeasurements();
    const qint64 pageLoaded = timer.elapsed();
    QApplication::processEvents();
    // repaint draws before it returns, while update would only queue the painting. The time
    // therefore includes the paint, here and in the steps below.
    view->viewport()->repaint();
    Print("open to first paint", timer.elapsed(), 1000);
    std::printf("  of which reading the file %lld ms, filling the page %lld ms\n",
                static_cast<long long>(documentOpened), static_cast<long long>(pageLoaded - documentOpened));
    // Taken before the sort and the paste, so that their memory does not count as growth from
    // loading.
    const double loadedMegabytes = ResidentMegabytes();

    view->setFocus();
    timer.restart();
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(view, &pageDown);
    view->viewport()->repaint();
    Print("page down", timer.elapsed(), 100);

    timer.restart();
    // The column is looked up by its name, so the benchmark still sorts the right one if the
    // header of the test file changes. The sorting stays on for the check and the paste.
    view->sortByColumn(document.Table().ColumnIndex("GH1"), Qt::DescendingOrder);
    view->viewport()->repaint();
    Print("sort by a result column", timer.elapsed(), 500);

    timer.restart();
    page->CheckBeforeFinalize();
    Print("mandatory check over all rows", timer.elapsed(), 200);

    QString clipboard;
    // 2,000 lines of five cells make the 10,000. They cover GH1, GH2, GH3, Bestimmungsgrenze and
    // Nachweisgrenze, the five columns from the focused one to the right.
    for (int line = 0; line < 2000; ++line)
        clipboard += QStringLiteral("%1,1\t<0,2\t>3\t0,1\t0,05\r\n").arg(line);
    QGuiApplication::clipboard()->setText(clipboard);
    // Sets the cell where the paste begins. Clipboard and focus are prepared before the timer
    // restarts, so they are not counted.
    view->FocusCell(0, document.Table().ColumnIndex("GH1"));
    timer.restart();
    page->mnPasteClick();
    view->viewport()->repaint();
    Print("paste of 10,000 cells", timer.elapsed(), 1000);

    const double fileMegabytes = static_cast<double>(table.size()) / (1024.0 * 1024.0);
    // The text in table was already in memory at the baseline, so the growth does not include it.
    // A 7 MB file that raises the window from 60 to 81 MB prints 3.0.
    std::printf("file %.1f MB; resident memory: empty window %.1f MB, loaded %.1f MB, growth %.1f times the file "
                "(goal < 4)\n",
                fileMegabytes, emptyMegabytes, loadedMegabytes, (loadedMegabytes - emptyMegabytes) / fileMegabytes);
    return 0;
}
