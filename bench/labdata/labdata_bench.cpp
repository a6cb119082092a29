// Speed and memory of the two lab-file formats on large files: a measurement
// table of 100,000 records and 20 columns, and a settings file of 5,000 lines.
// Goal: at least 50 MB/s in both directions, peak memory under 4x the file.
#include "file_io.h"
#include "measurement_table.h"
#include "organizer_settings.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kRecords = 100000;
constexpr int kSettingsLines = 5000;

// The table file holds the part behind the "=" in both lists: the long name for a method, the
// short code for a preparation. Bytes such as \xB5 and \xE4 are single Latin-1 characters.
const TMeasurementLists kLists = [] {
    TMeasurementLists lists;
    lists.Methods = {"IC=Ionenchromatographie (DIN EN ISO 10304-1)", "PHOT=Photometrie (DIN 38405-9)",
                     "ICPMS=ICP-MS (DIN EN ISO 17294-2)", "AAS=Graphitrohr-AAS (DIN EN ISO 15586)"};
    lists.Preparations = {"ohne=OHNE", "Filtration 0,45 \xB5m=FILT", "Ans\xE4uerung mit HNO3=HNO3"};
    return lists;
}();

// Set at the start of main, before the files are written. The path functions read it on each call,
// so they must not be used earlier. Forked children inherit the value.
std::filesystem::path gFolder;
std::filesystem::path TablePath() { return gFolder / "Gross.LAB"; }
std::filesystem::path SettingsPath() { return gFolder / "Gross.LA2"; }

// Written line by line so that this process stays small for the memory figures.
void WriteTableFile()
{
    static const char* const kMeasurands[] = {"Nitrat", "Sulfat", "Fluorid", "Blei", "Kupfer", "Uran"};
    // Methods and preparations are both picked with r % 4, so each fourth record has neither. The
    // names must match the right-hand sides in kLists exactly.
    static const char* const kMethods[] = {"Ionenchromatographie (DIN EN ISO 10304-1)", "Photometrie (DIN 38405-9)",
                                           "ICP-MS (DIN EN ISO 17294-2)", ""};
    static const char* const kPreparations[] = {"OHNE", "FILT", "HNO3", ""};
    std::ofstream out(TablePath(), std::ios::binary);
    // The literal is split after \xDF because the "e" that follows is a hex digit too and would be
    // read as part of the escape. The header names 20 columns, each closed by a semicolon, the
    // last one included.
    out << "PName;PCode;MName;Beschreibung;Ma\xDF" "einheit;GH1;GH2;GH3;GH4;GH5;GH6;"
           "measurement_uncertainty;recovery_rate;Analysendatum;AM;PV;Bestimmungsgrenze;Nachweisgrenze;"
           "Bemerkung;Zusatz;\r\n";
    char line[512];
    for (int r = 0; r < kRecords; ++r) {
        // Six records in a row share a sample, one for each measurand. Record 7 becomes "Probe 1",
        // code TW26-00007, Sulfat, GH1 "7,07", GH2 "7,7", GH6 "0.7", recovery 97 and date
        // 08.03.2026. Comma and point decimals, a "<" value and an empty GH5 give the reader
        // different kinds of cell. The fields must keep the order of the header.
        const int n = std::snprintf(
            line, sizeof line,
            "Probe %d;TW26-%05d;%s;Gel\xF6st;mg/l;%d,%02d;%d,%d;< 0,5;%d;;%d.%d;%d;%d;%02d.03.2026;%s;%s;0,1;0,05;%s;x;",
            r / 6, r, kMeasurands[r % 6], r % 97, r % 100, r % 13, r % 10, r % 50, r % 7, r % 10, r % 15,
            90 + r % 20, 1 + r % 28, kMethods[r % 4], kPreparations[r % 4],
            r % 5 == 0 ? "Wiederholung nach Verd\xFCnnung" : "");
        // snprintf returns the length of the full text even if it had to cut it, so n is right
        // only while a row stays below 512 bytes. These rows are far shorter.
        out.write(line, n);
        // Line ends stand between the records only; the file stops right after the last semicolon.
        if (r + 1 < kRecords)
            out << "\r\n";
    }
}

void WriteSettingsFile()
{
    std::ofstream out(SettingsPath(), std::ios::binary);
    int lines = 0;
    // A section is six lines with its blank one, so the loop stops after 834 sections, Frage0 to
    // Frage833, with 5,004 lines.
    for (int s = 0; lines < kSettingsLines; ++s) {
        out << "[Frage" << s << "]\r\n";
        out << "Stichwort=Stichwort " << s << "\r\n";
        out << "Frage=Wie wurde Probe " << s << " vorbereitet? Bitte beschreiben Sie das Verfahren.<br />Danke.\r\n";
        // Split after \xDF for the same reason as in the table header: the next letter is a hex
        // digit.
        out << "Antwort=Filtration 0,45 \xB5m, anschlie\xDF" "end anges\xE4uert\r\n";
        // A value of several lines is kept on one line of the file, with its breaks written as <br
        // />.
        out << "EditProperties=object cmb: TcxComboBox<br />  Properties.Items.Strings = (<br />    'ja'<br />"
               "    'nein')<br />end\r\n";
        out << "\r\n";
        lines += 6;
    }
}

double FileMegabytes(const std::filesystem::path& path)
{
    return static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

// The peak since the process began, in KiB on Linux. It can only rise, so the difference of two
// calls shows how far the work between them went beyond the earlier peak, and is 0 if it stayed
// below.
long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs prepare and then measure in a fresh child process and prints how far
// measure raised the peak resident memory, against the file's size.
void ReportPeak(const char* what, const std::filesystem::path& file, const std::function<void()>& prepare,
                const std::function<void()>& measure)
{
    // Text still in the buffer would be copied into the child and printed a second time when the
    // child flushes.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // Whatever prepare needs is already in the peak taken next, so the growth counts only what
        // measure adds on top of it.
        prepare();
        const long before = PeakKilobytes();
        measure();
        const long growth = PeakKilobytes() - before;
        // Both sides of the ratio are in KiB, while the printed sizes are in millions of bytes. A
        // growth of 30,000 KiB on a file of 15,000 KiB prints as +30.72 MB and 2.00 x.
        const double fileKb = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
        std::printf("%-34s file %8.2f MB  peak memory +%8.2f MB  = %5.2f x file size\n", what, FileMegabytes(file),
                    static_cast<double>(growth) * 1024.0 / 1e6, static_cast<double>(growth) / fileKb);
        std::fflush(stdout);
        // Ends the child without the exit handlers and static destructors inherited from the
        // parent. _exit does not flush stdio either, hence the fflush before it.
        _exit(0);
    }
    int status = 0;
    // Waiting here makes the children run one after another, so they do not compete for memory and
    // their lines come out in order.
    waitpid(child, &status, 0);
}

// Reading a small file first keeps one-time set-up (streams, locale) out of
// the figures.
void WarmUp()
{
    // Reads Klein.LA2, which ReportMemory writes before it starts the first child.
    OrganizerSettings small;
    small.LoadFromBytes(ReadWholeFile(gFolder / "Klein.LA2"));
}

void ReportMemory()
{
    std::printf("Peak memory (getrusage, each in a fresh process)\n");
    ReplaceFileContents(gFolder / "Klein.LA2", "[A]\r\nk=v\r\n");
    // Static, so that the lambdas can use them without a capture and the loaded data lives on
    // after prepare returns. Each child fills its own copy; those of the parent stay empty.
    static TMeasurementTable table;
    static OrganizerSettings settings;
    ReportPeak("table read (file -> table)", TablePath(), WarmUp,
               [] { table = LoadMeasurementTableFile(TablePath(), kLists); });
    // For the write figures, loading the table is the preparation, so the reading is left out of
    // the growth.
    ReportPeak("table write (table -> file)", TablePath(),
               [] { table = LoadMeasurementTableFile(TablePath(), kLists); },
               [] { SaveMeasurementTableFile(table, gFolder / "Kopie.LAB"); });
    ReportPeak("settings read (file -> settings)", SettingsPath(), WarmUp,
               [] { settings.LoadFromFile(SettingsPath()); });
    ReportPeak("settings write (settings -> file)", SettingsPath(), [] { settings.LoadFromFile(SettingsPath()); },
               [] { settings.SaveToFile(gFolder / "Kopie.LA2"); });
    std::printf("\n");
}

// --- Timings -------------------------------------------------------------

void BM_TableRead(benchmark::State& state)
{
    const std::string bytes = ReadWholeFile(TablePath());
    for (auto _ : state) {
        // ReadMeasurementTable is given the string by move, so each pass needs a new one. The copy
        // is made with the clock stopped.
        state.PauseTiming();
        std::string copy = bytes;
        state.ResumeTiming();
        TMeasurementTable table = ReadMeasurementTable(std::move(copy), kLists);
        benchmark::DoNotOptimize(table.RecordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Unlike BM_TableRead this includes reading the file. The file was written and read shortly
// before, so it normally comes from the system's cache and not from the disk.
void BM_TableReadFile(benchmark::State& state)
{
    for (auto _ : state) {
        TMeasurementTable table = LoadMeasurementTableFile(TablePath(), kLists);
        benchmark::DoNotOptimize(table.RecordCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(TablePath())));
}

void BM_TableWrite(benchmark::State& state)
{
    const TMeasurementTable table = LoadMeasurementTableFile(TablePath(), kLists);
    std::size_t written = 0;
    for (auto _ : state) {
        // Set back on each pass, so that it ends as the size of one written table, which is then
        // multiplied by the number of passes.
        written = 0;
        // The writer hands its output to the callback in pieces. The callback only counts them, so
        // this times the rendering without any file access.
        WriteMeasurementTable(table, [&written](std::string_view bytes) {
            benchmark::DoNotOptimize(bytes.data());
            written += bytes.size();
        });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}

void BM_TableSaveFile(benchmark::State& state)
{
    const TMeasurementTable table = LoadMeasurementTableFile(TablePath(), kLists);
    // Saves under another name, so that Gross.LAB stays as it is for the other benchmarks. The
    // size is taken after the loop, when the copy is sure to be there.
    for (auto _ : state)
        SaveMeasurementTableFile(table, gFolder / "Kopie.LAB");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(gFolder / "Kopie.LAB")));
}

void BM_SettingsRead(benchmark::State& state)
{
    const std::string bytes = ReadWholeFile(SettingsPath());
    for (auto _ : state) {
        OrganizerSettings settings;
        settings.LoadFromBytes(bytes);
        // Frage1 is one of the sections from WriteSettingsFile. Using the result keeps the
        // compiler from dropping the load.
        benchmark::DoNotOptimize(settings.SectionExists("Frage1"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_SettingsWrite(benchmark::State& state)
{
    OrganizerSettings settings;
    settings.LoadFromFile(SettingsPath());
    std::size_t written = 0;
    for (auto _ : state) {
        // Render returns the whole file as one string, so its size is the byte count of a pass.
        const std::string rendered = settings.Render();
        written = rendered.size();
        benchmark::DoNotOptimize(rendered.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
}

void BM_SettingsSaveFile(benchmark::State& state)
{
    OrganizerSettings settings;
    settings.LoadFromFile(SettingsPath());
    for (auto _ : state)
        settings.SaveToFile(gFolder / "Kopie.LA2");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(gFolder / "Kopie.LA2")));
}

BENCHMARK(BM_TableRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableReadFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TableSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime();
// The settings file is far smaller than the table, so its times are shown in microseconds.
BENCHMARK(BM_SettingsRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingsSaveFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The process id keeps parallel runs apart. The folder and both files must exist before
    // ReportMemory and the benchmarks, which only read them.
    gFolder = std::filesystem::temp_directory_path() / ("kalvuna_labdata_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(gFolder);
    WriteTableFile();
    WriteSettingsFile();
    // Comes before the benchmarks because a forked child starts with the parent's memory. After
    // the timings the parent would be larger and the peaks less clear.
    ReportMemory();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gFolder);
    return 0;
}
