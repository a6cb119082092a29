// "-lh5-" throughput and packed size on a 20 MB CSV-like text and a 20 MB
// binary, next to jlha (packing) and lhasa (unpacking) on the same files.
// Figures are printed, not checked: run build/bench/archive/archive_bench.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "comp_lha.h"

namespace {

// 20,971,520 bytes. Both generators overshoot this size and then cut back to it, so the text and
// the binary are equally long.
constexpr std::size_t kSize = 20u << 20;

// Appends random lab rows until kSize is reached. The fixed seed makes the text the same on each
// run of one build, so packed sizes can be compared between runs.
std::string MakeText()
{
    static const char* const kMeasurands[] = {"Nitrat", "Nitrit", "Ammonium", "Chlorid", "Sulfat", "Calcium",
                                              "Magnesium", "Blei", "Cadmium", "Kupfer", "pH-Wert", "Leitfaehigkeit"};
    static const char* const kMethods[] = {"DIN EN ISO 10304-1", "DIN 38405-D9", "DIN EN ISO 11885", "DIN EN ISO 17294-2"};
    std::mt19937 rng(1);
    // The median is e, about 2.72, with a long tail upwards: mostly short numbers and now and then
    // one with several more digits.
    std::lognormal_distribution<double> value(1.0, 1.5);
    std::string s = "Labor;Probe;Messgroesse;Wert;Einheit;Methode;Datum;Bemerkung\r\n";
    char line[256];
    while (s.size() < kSize) {
        // The moduli 12 and 4 are the lengths of kMeasurands and kMethods, so a longer list needs
        // a larger modulus. Days stop at 28 to be valid in each month. A row has to fit into line
        // with its terminator, else snprintf would cut off the line end.
        std::snprintf(line, sizeof line, "L%04u;P%03u;%s;%.3f;%s;%s;%02u.%02u.2026;%s\r\n",
                      static_cast<unsigned>(rng() % 300), static_cast<unsigned>(rng() % 40), kMeasurands[rng() % 12],
                      value(rng), (rng() % 3 == 0) ? "ug/l" : "mg/l", kMethods[rng() % 4],
                      static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(1 + rng() % 12),
                      (rng() % 4 == 0) ? "nachgemessen" : "");
        s += line;
    }
    // Cuts the last row wherever the limit falls, so the text normally ends in the middle of a
    // line.
    s.resize(kSize);
    return s;
}

// Doubles, small integers, zero runs and repeats from within the window.
std::string MakeBinary()
{
    std::mt19937 rng(2);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::string s;
    // One round adds at most 3,999 bytes (the longest repeat), so the last round's overshoot fits
    // into the spare room and the string is never moved while it grows.
    s.reserve(kSize + 70000);
    while (s.size() < kSize) {
        // Out of ten draws, on average three give doubles, three small integers, two zero runs and
        // two repeats.
        const unsigned kind = rng() % 10;
        if (kind < 3) {
            for (int i = 0; i < 64; ++i) {
                const double d = gauss(rng);
                s.append(reinterpret_cast<const char*>(&d), sizeof d);
            }
        } else if (kind < 6) {
            for (int i = 0; i < 128; ++i) {
                // Values below 1000 leave two of the four bytes zero, a short regular pattern
                // between the changing bytes.
                const std::uint32_t v = rng() % 1000;
                s.append(reinterpret_cast<const char*>(&v), sizeof v);
            }
        } else if (kind < 8) {
            s.append(100 + rng() % 2900, '\0');
        } else if (s.size() > 8000) {
            // The distance is 100 to 7,999 bytes, which stays inside the 8 KiB window of "-lh5-",
            // so the packer can find the match.
            const std::size_t from = s.size() - (100 + rng() % 7900);
            const std::size_t length = 50 + rng() % 3950;
            // Copied byte by byte because the length may exceed the distance. With distance 100
            // and length 250 the source runs into the bytes just appended, and the 100-byte block
            // comes out two and a half times. An append of the whole range at once could not do
            // that.
            for (std::size_t i = 0; i < length; ++i)
                s += s[from + i];
        }
    }
    s.resize(kSize);
    return s;
}

// One test file in the forms the benchmarks need: in memory, packed by us, and on disk as Folder /
// Name for the external programs. An empty Content marks an entry that Fixture has not built yet.
struct TFixture {
    std::string Name;
    std::string Content;
    std::string Packed; // our "-lh5-" data
    std::filesystem::path Folder;
};

// The folder is created on the first call and the same path returned afterwards. The process id in
// the name keeps two runs at the same time apart. main removes the folder at the end.
std::filesystem::path BenchFolder()
{
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("kalvuna-archive-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    return folder;
}

// Takes a new codec and new streams for each call, so BM_Lh5Compress times their set-up along with
// the packing.
std::string Compress(const std::string& content)
{
    TCompLHAThreadSafety codec;
    TMemoryStream in(content);
    TMemoryStream out;
    codec.Run(TCodecDirection::Compress, kMethodLh5, in, content.size(), out, 0);
    return out.Bytes();
}

// Builds an entry on first use and hands out the same one later. Callers fetch it before their
// timing loop, which keeps generating and packing out of the figures. which indexes the array
// directly and must be 0 (text) or 1 (binary), the two arguments set in Sizes.
TFixture& Fixture(int which)
{
    static TFixture fixtures[2];
    TFixture& f = fixtures[which];
    if (f.Content.empty()) {
        f.Name = which == 0 ? "text.csv" : "binary.dat";
        f.Content = which == 0 ? MakeText() : MakeBinary();
        f.Packed = Compress(f.Content);
        f.Folder = BenchFolder();
        // The temporary stream closes at the end of this statement, so the file is completely
        // written before a command reads it.
        std::ofstream(f.Folder / f.Name, std::ios::binary).write(f.Content.data(), static_cast<std::streamsize>(f.Content.size()));
    }
    return f;
}

// Highest resident size of the whole process so far, which Linux reports in KiB. It never falls,
// so a later benchmark's figure includes the peaks of the earlier ones and the fixtures in memory.
long MaxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_Lh5Compress(benchmark::State& state)
{
    TFixture& f = Fixture(static_cast<int>(state.range(0)));
    state.SetLabel(f.Name);
    std::size_t packed = 0;
    for (auto _ : state)
        packed = Compress(f.Content).size();
    // Throughput counts unpacked bytes here and in the other benchmarks, so packing and unpacking
    // figures can be set side by side.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Content.size()));
    state.counters["packed"] = static_cast<double>(packed);
    // Packed size in percent of the source: 5 MiB out of 20 MiB gives 25, and smaller is better.
    state.counters["ratio_pct"] = 100.0 * static_cast<double>(packed) / static_cast<double>(f.Content.size());
    state.counters["maxrss_MiB"] = static_cast<double>(MaxRssKiB()) / 1024.0;
}

void BM_Lh5Expand(benchmark::State& state)
{
    TFixture& f = Fixture(static_cast<int>(state.range(0)));
    state.SetLabel(f.Name);
    for (auto _ : state) {
        TCompLHAThreadSafety codec;
        TMemoryStream in(f.Packed);
        TMemoryStream out;
        // Room for the whole result up front, so the expansion does not pay for a buffer that
        // grows and is copied again and again. The one allocation is still timed.
        out.Bytes().reserve(f.Content.size());
        const TCodecResult r = codec.Run(TCodecDirection::Expand, kMethodLh5, in, f.Packed.size(), out, f.Content.size());
        // The comparison runs inside the timed loop, so each pass includes one walk over the 20
        // MB.
        if (out.Bytes() != f.Content)
            state.SkipWithError("expansion differs from the source");
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Content.size()));
}

// Returns the raw status of std::system, not the exit code: on Linux a command that exits with 1
// gives 256. Callers therefore only compare with 0, which also catches a program that the shell
// cannot find.
int Run(const std::string& command)
{
    return std::system(command.c_str());
}

void BM_JlhaPack(benchmark::State& state)
{
    TFixture& f = Fixture(static_cast<int>(state.range(0)));
    state.SetLabel(f.Name);
    const auto archive = f.Folder / ("jlha-" + f.Name + ".lzh");
    for (auto _ : state) {
        // The a command adds to an archive that already exists, so an old one has to go first for
        // jlha to start from nothing. The removal is timed, but is tiny next to the packing.
        std::filesystem::remove(archive);
        if (Run("cd '" + f.Folder.string() + "' && jlha a0q '" + archive.string() + "' '" + f.Name + "' >/dev/null 2>&1") != 0)
            state.SkipWithError("jlha failed (is jlha-utils installed?)");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Content.size()));
    // Reads jlha's archive back after the timing to learn its packed size. If the scan fails or
    // finds no member, the three counters are left out.
    TCompLHA lha;
    lha.ArchiveName = archive.string();
    if (lha.ScanArchive() && !lha.MemberInfos().empty()) {
        const double packed = lha.MemberInfos()[0].PackedSize;
        state.counters["packed"] = packed;
        state.counters["ratio_pct"] = 100.0 * packed / static_cast<double>(f.Content.size());
        // Positive when our data is larger: 5.1 MB against jlha's 5.0 MB gives 2, and a negative
        // value means that we packed tighter.
        state.counters["ours_vs_jlha_pct"] = 100.0 * (static_cast<double>(f.Packed.size()) - packed) / packed;
    }
}

// The fixture packed by us with "-lh5-", as the unpacking peers read it.
std::filesystem::path WriteOurArchive(const TFixture& f)
{
    // An archive from an earlier call is removed, so the new one holds a single member. It is
    // stored under f.Name, the name by which the unpack commands ask for it.
    const auto archive = f.Folder / ("ours-" + f.Name + ".lzh");
    TCompLHA lha;
    TMemoryStream source(f.Content);
    std::filesystem::remove(archive);
    lha.AddStreamAsMember(archive.string(), source, colh5, f.Name);
    return archive;
}

void BM_LhasaUnpack(benchmark::State& state)
{
    TFixture& f = Fixture(static_cast<int>(state.range(0)));
    state.SetLabel(f.Name);
    // lhasa expands the container we wrote, to /dev/null.
    const auto archive = WriteOurArchive(f);
    for (auto _ : state)
        if (Run("lhasa pq '" + archive.string() + "' '" + f.Name + "' >/dev/null 2>&1") != 0)
            state.SkipWithError("lhasa failed (is lhasa installed?)");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Content.size()));
}

// The same through kalvuna-tool, so that process start and file access count
// as they do for lhasa.
void BM_ToolUnpack(benchmark::State& state)
{
    TFixture& f = Fixture(static_cast<int>(state.range(0)));
    state.SetLabel(f.Name);
    const auto archive = WriteOurArchive(f);
    // Only standard output is discarded here, so error messages of the tool still reach the
    // console.
    for (auto _ : state)
        if (Run(std::string("'") + KALVUNA_TOOL + "' extract '" + archive.string() + "' '" + f.Name + "' >/dev/null") != 0)
            state.SkipWithError("kalvuna-tool failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.Content.size()));
}

// Argument 0 selects the text and 1 the binary, as Fixture expects.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Lh5Compress)->Apply(Sizes)->Iterations(2);
// The work of a program started through std::system is not part of this process's CPU time, so the
// benchmarks that start one are measured by wall clock.
BENCHMARK(BM_JlhaPack)->Apply(Sizes)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Lh5Expand)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_LhasaUnpack)->Apply(Sizes)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ToolUnpack)->Apply(Sizes)->Iterations(5)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // With the error code, a folder that cannot be removed does not end the run with an exception.
    // If no benchmark used the folder, BenchFolder creates it here just before it is removed.
    std::error_code ec;
    std::filesystem::remove_all(BenchFolder(), ec);
    return 0;
}
