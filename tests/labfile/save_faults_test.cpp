// Saving under faults: a child process that saves is killed at random points;
// a save runs into a full file system or a folder it may not write. In every
// case the file on disk is the complete old or the complete new version, and
// the document keeps its changes.
#include "file_io.h"
#include "lab_file.h"
#include "labfile_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

using archive_test::ReadFile;
using archive_test::TTempDir;
using archive_test::WriteFile;
using namespace labfile_test;

namespace {

QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Digits that do not compress much, so a packed table stays large.
std::string Digits(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '0');
    for (char& c : s)
        c = static_cast<char>('0' + rng() % 10);
    return s;
}

std::string Table(int records, std::size_t valueLength)
{
    std::string table = "PName;GH;\r\n";
    for (int i = 0; i < records; ++i) {
        if (i > 0)
            table += "\r\n";
        table += "Probe " + std::to_string(i) + ";" + Digits(valueLength, static_cast<std::uint32_t>(i)) + ";";
    }
    return table;
}

// Both forms of the same lab file, written fresh into a folder.
struct TForm {
    const char* Name;
    bool Container;
    // The files are the user nobody's but write-protected, in a folder open to
    // all: each save must be refused.
    bool WriteProtected = false;
};

const TForm kForms[] = {{"container", true},
                        {"pair", false},
                        {"container_write_protected", true, true},
                        {"pair_write_protected", false, true}};

std::string OpenPath(const TForm& form, const TTempDir& dir)
{
    return dir.File(form.Container ? "A.Kalvuna" : "A.LAB");
}

void WriteOld(const TForm& form, const TTempDir& dir, const std::string& table, const std::string& settings)
{
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        std::filesystem::remove_all(entry.path());
    if (form.Container) {
        WriteFile(dir.File("A.Kalvuna"), ContainerBytes({{"A.LAB", table}, {"A.LA2", settings}}));
    } else {
        WriteFile(dir.File("A.LAB"), table);
        WriteFile(dir.File("A.LA2"), settings);
    }
}

// The files become the user nobody's, write-protected, in a folder open to
// all: only the protection keeps nobody from replacing them.
void ProtectForNobody(const TTempDir& dir)
{
    ::chmod(dir.Path().c_str(), 0777);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(entry.path().c_str(), 0444), 0);
    }
}

// The table and settings as the files on disk hold them now.
std::pair<std::string, std::string> OnDisk(const TForm& form, const TTempDir& dir)
{
    if (!form.Container)
        return {ReadFile(dir.File("A.LAB")), ReadFile(dir.File("A.LA2"))};
    TMembers members;
    try {
        members = ContainerMembers(ReadFile(dir.File("A.Kalvuna")));
    } catch (const std::exception& e) {
        return {std::string("<damaged container: ") + e.what() + ">", ""};
    }
    if (members.size() != 2 || members[0].first != "A.LAB" || members[1].first != "A.LA2")
        return {"<members other than A.LAB, A.LA2>", ""};
    return {members[0].second, members[1].second};
}

void SetValues(TLabFile& doc, const std::string& text)
{
    for (int record = 0; record < doc.Table().RecordCount(); ++record)
        doc.Table().SetCell(record, 1, text);
}

// Values that differ from record to record, so that packing cannot shrink them.
void SetDistinctValues(TLabFile& doc)
{
    for (int record = 0; record < doc.Table().RecordCount(); ++record)
        doc.Table().SetCell(record, 1, Digits(2000, static_cast<std::uint32_t>(record)));
}

std::uint32_t BaseSeed()
{
    if (const char* fixed = std::getenv("KALVUNA_FAULT_SEED"))
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
    return std::random_device{}();
}

// --- Killed while saving ------------------------------------------------------------

class KillTest : public ::testing::TestWithParam<TForm> {};

TEST_P(KillTest, CompleteOldOrCompleteNewAfterAKillAtARandomPoint)
{
    const TForm& form = GetParam();
    constexpr int kRuns = 110;
    TTempDir dir;
    if (form.WriteProtected && (::geteuid() != 0 || !FoldersAboveOpenToAll(dir.Path())))
        GTEST_SKIP() << "needs root to act as the user nobody, and a folder it can reach";
    const std::string oldTable = Table(1500, 12);
    const std::string settings = kSettings;

    // The two versions the child alternates between, from a real save here.
    WriteOld(form, dir, oldTable, settings);
    std::string tableA, tableB, newSettings;
    auto started = std::chrono::steady_clock::now();
    {
        TLabFile doc;
        doc.Open(Q(OpenPath(form, dir)));
        SetValues(doc, "A");
        doc.Save("German");
        tableA = OnDisk(form, dir).first;
        started = std::chrono::steady_clock::now();
        SetValues(doc, "B");
        doc.Save("German");
        std::tie(tableB, newSettings) = OnDisk(form, dir);
    }
    // Kills spread over about three saves (a spread only, nothing is timed).
    const auto saveTime = std::chrono::steady_clock::now() - started;
    const auto spread = std::max<long>(200, 3 * std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count());

    const std::uint32_t base = BaseSeed();
    std::printf("[ seeds    ] %s: base seed %u, runs %d (KALVUNA_FAULT_SEED=%u: the same kill delays)\n",
                form.Name, base, kRuns, base);
    std::set<std::string> seen;
    for (int run = 0; run < kRuns; ++run) {
        const std::uint32_t seed = base + static_cast<std::uint32_t>(run);
        SCOPED_TRACE("seed " + std::to_string(seed));
        WriteOld(form, dir, oldTable, settings);
        if (form.WriteProtected)
            ProtectForNobody(dir);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            try {
                TLabFile doc;
                // Opened while it could be written, saved after it became write-protected.
                doc.Open(Q(OpenPath(form, dir)));
                if (form.WriteProtected)
                    BecomeNobody();
                if (::write(ready[1], "r", 1) != 1)
                    ::_exit(2);
                for (unsigned k = 0;; ++k) {
                    SetValues(doc, k % 2 == 0 ? "A" : "B");
                    try {
                        doc.Save("German");
                    } catch (const EFileWriteError&) {
                        if (!form.WriteProtected)
                            throw;
                    }
                }
            } catch (...) {
                ::_exit(3);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        const bool childReady = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        std::mt19937 rng(seed);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % spread));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(childReady) << "the child could not open the file";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own with " << WEXITSTATUS(status);

        const auto [table, written] = OnDisk(form, dir);
        const bool oldTableOnDisk = table == oldTable;
        EXPECT_TRUE(oldTableOnDisk || table == tableA || table == tableB)
            << "a table of " << table.size() << " bytes that is neither the old nor a new one";
        EXPECT_TRUE(written == settings || written == newSettings) << "settings of " << written.size() << " bytes";
        if (form.Container)
            EXPECT_EQ(oldTableOnDisk, written == settings) << "a container mixing old and new members";
        else
            EXPECT_FALSE(oldTableOnDisk && written == newSettings) << "settings written before the table";
        seen.insert(oldTableOnDisk ? "old" : table == tableA ? "A" : "B");
        if (form.WriteProtected) {
            EXPECT_TRUE(oldTableOnDisk && written == settings) << "a write-protected file was replaced";
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), form.Container ? 1 : 2)
                << "a file was left beside the lab file";
        }
    }
    std::printf("[ seeds    ] %s: versions found after the kills:", form.Name);
    for (const std::string& version : seen)
        std::printf(" %s", version.c_str());
    std::printf("\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, KillTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- A full file system and a folder that may not be written -------------------------------

// Writes fail under a file-size limit, as on a full disk. In a folder that
// may not be written (the files are the user nobody's) the files are written
// in place, and the failed write puts the old bytes back.
struct TFailCase {
    const char* Name;
    TForm Form;
    bool LargeSettings; // the table fits, the settings do not
    bool ReadOnlyFolder;
    bool TableToo = false; // with large settings, a small change of the table as well
};

class FailedSaveTest : public ::testing::TestWithParam<TFailCase> {};

// Exit codes of the child, each a failed expectation.
enum { kOk = 0, kSaved = 10, kOpenedReadOnly, kOldGone, kChangesLost, kRetryFailed, kLeftovers, kNoFileNamed };

TEST_P(FailedSaveTest, FailsClearlyAndKeepsOldFileAndChanges)
{
    const TFailCase& c = GetParam();
    if (c.ReadOnlyFolder && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the user nobody";
    TTempDir dir;
    if (c.ReadOnlyFolder && !FoldersAboveOpenToAll(dir.Path()))
        GTEST_SKIP() << "the user nobody cannot reach " << dir.Path() << "; set TMPDIR to a folder it can";
    const std::string oldTable = Table(20, 4);
    WriteOld(c.Form, dir, oldTable, kSettings);
    const auto before = FolderSnapshot(dir.Path());
    const std::string firma = Digits(30000, 8);

    if (c.ReadOnlyFolder) {
        ::chmod(dir.Path().c_str(), 0755);
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
    // The folder's files by inode: a file written in place keeps its own.
    const auto inodes = [&] {
        std::set<ino_t> numbers;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            numbers.insert(info.st_ino);
        }
        return numbers;
    };
    const std::set<ino_t> inodesBefore = inodes();
    const int result = RunInChild([&] {
        rlimit limit{};
        if (c.ReadOnlyFolder)
            BecomeNobody();
        // What both programs do at start, and nothing of the test's own.
        ReportFileSizeLimitAsWriteError();
        ::getrlimit(RLIMIT_FSIZE, &limit);
        TLabFile doc;
        doc.Open(Q(OpenPath(c.Form, dir)));
        if (doc.ReadOnlyMode())
            return int(kOpenedReadOnly);
        if (c.LargeSettings)
            doc.Settings().WriteString("Messstelle", "Firma", firma);
        else
            SetDistinctValues(doc);
        if (c.TableToo)
            SetValues(doc, "T");
        rlimit small = limit;
        small.rlim_cur = 8192;
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            doc.Save("German");
            return int(kSaved);
        } catch (const std::exception& e) {
            if (std::string(e.what()).find(dir.Path().string()) == std::string::npos)
                return int(kNoFileNamed);
        }
        // The table is either unchanged or its replace was the one that failed.
        if (OnDisk(c.Form, dir) != std::make_pair(oldTable, kSettings))
            return int(kOldGone);
        if (FolderSnapshot(dir.Path()).size() != before.size())
            return int(kLeftovers);
        const bool kept = (c.LargeSettings ? doc.Settings().ReadString("Messstelle", "Firma", "") == firma
                                           : doc.Table().Cell(19, 1) == Digits(2000, 19)) &&
                          (!c.TableToo || doc.Table().Cell(19, 1) == "T");
        if (!kept)
            return int(kChangesLost);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        doc.Save("German");
        TLabFile reopened;
        doc.Close();
        reopened.Open(Q(OpenPath(c.Form, dir)));
        const bool saved = c.LargeSettings ? reopened.Settings().ReadString("Messstelle", "Firma", "") == firma
                                           : reopened.Table().Cell(19, 1) == Digits(2000, 19);
        return int(saved ? kOk : kRetryFailed);
    });
    EXPECT_EQ(result, kOk);
    if (c.ReadOnlyFolder) {
        EXPECT_EQ(inodes(), inodesBefore) << "written in place, not replaced";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSaveTest,
                         ::testing::Values(TFailCase{"container_full", {"container", true}, false, false},
                                           TFailCase{"pair_table_full", {"pair", false}, false, false},
                                           TFailCase{"pair_settings_full", {"pair", false}, true, false},
                                           TFailCase{"container_settings_full", {"container", true}, true, false},
                                           // Both parts changed: the new table must not go in alone.
                                           TFailCase{"pair_both_settings_full", {"pair", false}, true, false, true},
                                           TFailCase{"container_read_only_folder", {"container", true}, false, true},
                                           TFailCase{"pair_read_only_folder", {"pair", false}, false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Files that are no files, and what killed saves left --------------------------------

// A FIFO (or a link to one) in place of a part is refused at once, before
// anything reads from it; reading would wait for a writer for ever.
TEST(NoRegularFileTest, AFifoInPlaceOfAPartIsRefusedAtOnce)
{
    const struct {
        const char* Name;
        const char* Fifo;
        const char* Opened;
        bool Link; // Opened is a symbolic link to the FIFO
    } cases[] = {{"container", "A.Kalvuna", "A.Kalvuna", false},
                 {"table", "A.LAB", "A.LAB", false},
                 {"settings", "A.LA2", "A.LAB", false},
                 {"settings through a link", "B.LA2", "A.LA2", true}};
    for (const auto& c : cases) {
        TTempDir dir;
        WriteOld({"", false}, dir, kTable, kSettings);
        std::filesystem::remove(dir.Path() / c.Fifo);
        ASSERT_EQ(::mkfifo((dir.Path() / c.Fifo).c_str(), 0666), 0);
        if (c.Link) {
            std::filesystem::remove(dir.Path() / c.Opened);
            std::filesystem::create_symlink(c.Fifo, dir.Path() / c.Opened);
        }
        const int result = RunInChild([&] {
            ::alarm(2);
            TLabFile doc;
            try {
                doc.Open(Q(dir.Path() / c.Opened));
            } catch (const EFailedToOpen& e) {
                return std::string(e.what()).find("not a regular file") != std::string::npos ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(result, 0) << c.Name << ": 1 opened, 2 another error, " << 128 + SIGALRM << " waited";
    }
}

// The address space of this process in bytes (VmSize).
std::uint64_t AddressSpace()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

// A 50 MB header, record or comparison name is refused at opening with little
// memory: no more than 200 MB beyond what the process holds already (taking
// it apart took 250 to 300 MB, the window gigabytes).
TEST(HugeLineTest, A50MbLineIsRefusedWithLittleMemory)
{
    const std::string huge(50'000'000, 'x');
    const struct {
        const char* Name;
        std::string Table;
        std::string Settings;
    } cases[] = {
        {"header", "PName;PCode;MName;" + huge + ";\r\nProbe A;A1;Nitrat;1;", kSettings},
        {"record", "PName;PCode;MName;Bemerkung;\r\nProbe A;A1;Nitrat;" + huge + ";", kSettings},
        {"comparison name", kTable, kSettings + "[Namen]\r\nRBezeichnung=" + huge + "\r\n"},
    };
    for (const auto& c : cases) {
        TTempDir dir;
        WriteFile(dir.File("A.LAB"), c.Table);
        WriteFile(dir.File("A.LA2"), c.Settings);
        const int result = RunInChild([&] {
            const std::uint64_t space = AddressSpace();
            if (space == 0)
                return 3;
            const rlimit limit{space + (std::uint64_t{200} << 20), space + (std::uint64_t{200} << 20)};
            ::setrlimit(RLIMIT_AS, &limit);
            TLabFile doc;
            try {
                doc.Open(Q(dir.Path() / "A.LAB"));
            } catch (const EFailedToOpen& e) {
                return std::string(e.what()).find("longer than 1 MB") != std::string::npos ? 0 : 2;
            } catch (const std::bad_alloc&) {
                return 4;
            }
            return 1;
        });
        EXPECT_EQ(result, 0) << c.Name << ": 1 opened, 2 another error, 3 no /proc, 4 out of memory";
    }
}

// Opening removes the temporary files that saves killed before they could
// tidy up left for its files, when they are older than a minute; nothing else.
TEST(StaleTemporaryFilesTest, OpeningRemovesOldOnesOfItsOwnFilesOnly)
{
    for (const TForm& form : {kForms[0], kForms[1]}) {
        TTempDir dir;
        WriteOld(form, dir, kTable, kSettings);
        const std::vector<std::string> names = form.Container
            ? std::vector<std::string>{".A.Kalvuna.00000000000000a1.tmp"}
            : std::vector<std::string>{".A.LAB.00000000000000a1.tmp", ".A.LA2.00000000000000a2.tmp"};
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const std::string& name : names) {
            WriteFile(dir.File(name), "killed");
            ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(name).c_str(), old, 0), 0);
        }
        WriteFile(dir.File(".A.Kalvuna.00000000000000b1.tmp"), "a save going on");
        WriteFile(dir.File(".B.LAB.00000000000000c1.tmp"), "another file's");
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.File(".B.LAB.00000000000000c1.tmp").c_str(), old, 0), 0);
        auto expected = FolderSnapshot(dir.Path());
        for (const std::string& name : names)
            expected.erase(name);

        TLabFile doc;
        doc.Open(Q(OpenPath(form, dir)));
        EXPECT_EQ(FolderSnapshot(dir.Path()), expected) << form.Name;
    }
}

// --- Write protection ------------------------------------------------------------

// A lab file that the user may not write, in a folder the user may: it opens
// read only, and saving is refused without anything written.
enum class TLink { None, Symbolic, Hard };

struct TProtectedCase {
    const char* Name;
    const char* Protected; // the file that is write-protected
    const char* Opened;    // the path opened
    TLink Link;            // Opened is a link to Protected
};

class WriteProtectedTest : public ::testing::TestWithParam<TProtectedCase> {};

TEST_P(WriteProtectedTest, OpensReadOnlyAndStaysByteForByte)
{
    const TProtectedCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the user nobody";
    TTempDir dir;
    if (!FoldersAboveOpenToAll(dir.Path()))
        GTEST_SKIP() << "the user nobody cannot reach " << dir.Path() << "; set TMPDIR to a folder it can";
    const std::filesystem::path opened = dir.Path() / c.Opened;
    const bool container = opened.extension() == ".Kalvuna";
    WriteOld({"", container}, dir, kTable, kSettings);
    // A linked container keeps the member names of the name it is opened by.
    if (c.Link != TLink::None)
        std::filesystem::rename(opened, dir.Path() / c.Protected);
    ::chmod(dir.Path().c_str(), 0777);
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod((dir.Path() / c.Protected).c_str(), 0444), 0);
    if (c.Link == TLink::Symbolic)
        std::filesystem::create_symlink(c.Protected, opened);
    else if (c.Link == TLink::Hard)
        std::filesystem::create_hard_link(dir.Path() / c.Protected, opened);
    const auto before = FolderSnapshot(dir.Path());

    enum { kReadOnly = 0, kWritable = 10, kSaved, kWrongError };
    const int result = RunInChild([&] {
        BecomeNobody();
        TLabFile doc;
        doc.Open(Q(opened));
        const bool readOnly = doc.ReadOnlyMode();
        SetValues(doc, "changed");
        try {
            doc.Save("German");
        } catch (const EKalvunaError&) {
            return readOnly ? int(kReadOnly) : int(kWrongError);
        }
        return readOnly ? int(kSaved) : int(kWritable);
    });
    EXPECT_EQ(result, kReadOnly) << "10: opened for editing and saved; 11: saved although read only";
    EXPECT_EQ(FolderSnapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteProtectedTest,
    ::testing::Values(TProtectedCase{"container", "A.Kalvuna", "A.Kalvuna", TLink::None},
                      TProtectedCase{"pair_settings", "A.LA2", "A.LAB", TLink::None},
                      TProtectedCase{"pair_table", "A.LAB", "A.LA2", TLink::None},
                      TProtectedCase{"link_to_container", "B.Kalvuna", "A.Kalvuna", TLink::Symbolic},
                      TProtectedCase{"hard_link_to_container", "B.Kalvuna", "A.Kalvuna", TLink::Hard},
                      TProtectedCase{"link_to_settings", "B.LA2", "A.LA2", TLink::Symbolic}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
