// The one safe file replace, under the failures a user's disk and an attacker
// sharing a folder can cause. Tests run as root in CI, so a folder that may
// not be written is produced by running that case as "nobody". The Windows
// build skips what only POSIX has (modes, owners, FIFOs, links, file-size
// limits) and has cases of its own at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "windows_api.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "../support/file_test_support.h"
#include "file_io.h"

namespace {

std::filesystem::path FreshFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("file_io_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

using test_support::FileIdentity;
using test_support::FolderEntries;

#ifdef _WIN32
using rlim_t = unsigned long long; // the cases' type; the cases themselves are skipped
#else
struct stat StatOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}
#endif

// The unique part of the temporary names, 1, 2, 3, ... while the object lives.
class TCountedNames {
public:
    TCountedNames()
    {
        SetTemporaryNameSourceForTests([this] { return ++m_next; });
    }
    ~TCountedNames() { SetTemporaryNameSourceForTests({}); }
    static std::string NameFor(const std::string& target, std::uint64_t n)
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(n));
        return "." + target + "." + hex + ".tmp";
    }

private:
    std::uint64_t m_next = 0;
};

} // namespace

struct TModeCase {
    const char* Name;
    mode_t Mode;
};

class ReplaceKeepsMode : public testing::TestWithParam<TModeCase> {};

TEST_P(ReplaceKeepsMode, PermissionBitsAndGroupSurviveAndTheContentIsNew)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits and groups; see FileAttributesSurvive";
#else
    const std::filesystem::path folder = FreshFolder(std::string("mode_") + GetParam().Name);
    const std::filesystem::path path = folder / "Probe.Kalvuna";
    ReplaceFileContents(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), GetParam().Mode), 0);
    // Root may give the file any group; an unprivileged run keeps its own.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(path.c_str(), GetParam().Mode), 0); // chown may clear the set-group bit
    const ino_t before = StatOf(path).st_ino;

    ReplaceFileContents(path, "new content");
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_mode & 07777, GetParam().Mode);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_NE(after.st_ino, before); // a new file, renamed into place
    EXPECT_EQ(ReadWholeFile(path), "new content");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Probe.Kalvuna"});
#endif
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplaceKeepsMode,
                         testing::Values(TModeCase{"private", 0600}, TModeCase{"group_read", 0640},
                                         TModeCase{"executable", 0755}, TModeCase{"read_only", 0444},
                                         TModeCase{"set_group", 02770}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReplaceFileContents, ANewFileGetsTheUsualModeUnderTheUmask)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX umask";
#else
    const std::filesystem::path folder = FreshFolder("new_file");
    const mode_t mask = ::umask(022);
    ReplaceFileContents(folder / "neu.txt", "x");
    ::umask(mask);
    EXPECT_EQ(StatOf(folder / "neu.txt").st_mode & 07777, 0644u);
#endif
}

TEST(ReplaceFileContents, WhatIsPlantedAtATemporaryNameIsNeverOpenedNorRemoved)
{
#ifdef _WIN32
    GTEST_SKIP() << "plants symbolic links, which MinGW's std::filesystem cannot make; see PlantedFilesAndFolders";
#else
    const std::filesystem::path folder = FreshFolder("planted");
    const std::filesystem::path victim = folder / "victim";
    ReplaceFileContents(victim, "victim's bytes");
    ReplaceFileContents(folder / "lab.Kalvuna", "old");
    TCountedNames names;
    // The first three names the replacement will try: a link to the victim, a
    // dangling link and a plain file.
    std::filesystem::create_symlink(victim, folder / TCountedNames::NameFor("lab.Kalvuna", 1));
    std::filesystem::create_symlink(folder / "nowhere", folder / TCountedNames::NameFor("lab.Kalvuna", 2));
    ReplaceFileContents(folder / TCountedNames::NameFor("lab.Kalvuna", 3), "someone else's");

    ReplaceFileContents(folder / "lab.Kalvuna", "new");
    EXPECT_EQ(ReadWholeFile(folder / "lab.Kalvuna"), "new");
    EXPECT_EQ(ReadWholeFile(victim), "victim's bytes");
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / TCountedNames::NameFor("lab.Kalvuna", 1)));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / TCountedNames::NameFor("lab.Kalvuna", 2)));
    EXPECT_EQ(ReadWholeFile(folder / TCountedNames::NameFor("lab.Kalvuna", 3)), "someone else's");
    EXPECT_EQ(FolderEntries(folder).size(), 5u);
#endif
}

TEST(ReplaceFileContents, ALinkAsTargetStaysALinkAndItsFileIsReplacedInItsOwnFolder)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, which MinGW's std::filesystem cannot make";
#else
    const std::filesystem::path folder = FreshFolder("link_target");
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directories(folder / "links");
    ReplaceFileContents(folder / "real" / "data.ini", "old");
    std::filesystem::create_symlink("../real/data.ini", folder / "links" / "data.ini");

    ReplaceFileContents(folder / "links" / "data.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "links" / "data.ini"));
    EXPECT_EQ(ReadWholeFile(folder / "real" / "data.ini"), "new");
    EXPECT_EQ(FolderEntries(folder / "links"), std::vector<std::string>{"data.ini"});
    EXPECT_EQ(FolderEntries(folder / "real"), std::vector<std::string>{"data.ini"});
#endif
}

TEST(ReplaceFileContents, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    const std::filesystem::path folder = FreshFolder("failures");
    const std::filesystem::path path = folder / "Probe.LAB";
    ReplaceFileContents(path, "old");

    // A folder as the target is refused before anything is written.
    std::filesystem::create_directories(folder / "adir");
    try {
        ReplaceFileContents(folder / "adir", "x");
        FAIL() << "no error";
    } catch (const EFileWriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The file \"" + (folder / "adir").string() + "\" could not be written: Is a directory");
    }

#ifndef _WIN32
    // A full disk: writes past the size limit fail with EFBIG.
    {
        const test_support::TFileSizeLimit limit(4096);
        try {
            ReplaceFileContents(path, std::string(100000, 'n'));
            ADD_FAILURE() << "no error";
        } catch (const EFileWriteError& e) {
            EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
        }
    }
#endif

    // The producer gives up half way.
    EXPECT_THROW(ReplaceFileContents(path,
                                     [](const TByteSink& sink) {
                                         sink(std::string(5000, 'n'));
                                         throw EKalvunaError("cancelled");
                                     }),
                 EKalvunaError);

    // The rename fails: the target became a folder after the content was written.
    {
        TFileReplacement replacement(folder / "late");
        replacement.Write("x");
        std::filesystem::create_directories(folder / "late" / "inside");
        EXPECT_THROW(replacement.Commit(), EFileRenameError);
    }

    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Probe.LAB", "adir", "late"}));
}

// Run as "nobody": a file it may not write is refused before anything is
// written; a file it may write in a folder it may not is written in place,
// and a failed write in place (a file-size limit, like a full disk) leaves
// the old bytes.
struct TUnprivilegedCase {
    const char* Name;
    mode_t FolderMode;
    mode_t FileMode;
    bool OwnedByNobody;
    rlim_t SizeLimit; // 0: none
    const char* Expected; // the new content, or the reason of the refusal
};

class ReplaceAsNobody : public testing::TestWithParam<TUnprivilegedCase> {};

TEST_P(ReplaceAsNobody, RefusesWhatMayNotBeWrittenAndWritesInPlaceWhereOnlyTheFileMayBe)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX users and modes; see TheReadOnlyAttributeRefusesTheWrite";
#else
    const TUnprivilegedCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the user nobody";
    const std::filesystem::path folder = FreshFolder(std::string("nobody_") + c.Name);
    const std::filesystem::path path = folder / "kalvuna.ini";
    const std::string old(300, 'o');
    ReplaceFileContents(path, old);
    if (c.OwnedByNobody) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.FileMode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    const ino_t inode = StatOf(path).st_ino;
    const std::string wanted = c.SizeLimit ? std::string(100000, 'n') : std::string("new");

    const int result = test_support::RunUnprivileged([&] {
        std::optional<test_support::TFileSizeLimit> limit;
        if (c.SizeLimit)
            limit.emplace(c.SizeLimit);
        try {
            ReplaceFileContents(path, wanted);
        } catch (const EFileWriteError& e) {
            return std::string(e.what()).find(c.Expected) != std::string::npos ? 0 : 2;
        }
        return c.Expected == std::string("new") ? 0 : 1;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(result, 0) << "1: written although refused; 2: another error";
    EXPECT_EQ(ReadWholeFile(path), c.Expected == std::string("new") ? wanted : old);
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(StatOf(path).st_mode & 07777, c.FileMode);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"kalvuna.ini"});
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAsNobody,
    testing::Values(TUnprivilegedCase{"write_protected_file", 0777, 0444, true, 0, "Permission denied"},
                    TUnprivilegedCase{"others_file", 0777, 0644, false, 0, "Permission denied"},
                    TUnprivilegedCase{"folder_protected_file", 0755, 0644, false, 0, "Permission denied"},
                    TUnprivilegedCase{"folder_writable_file", 0755, 0666, false, 0, "new"},
                    TUnprivilegedCase{"folder_own_file", 0755, 0600, true, 0, "new"},
                    TUnprivilegedCase{"folder_full_disk", 0755, 0666, false, 4096, "File too large"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What is no regular file is refused as a target before anything is written,
// also for root, whose rename would put a plain file in place of a device.
TEST(ReplaceFileContents, ATargetThatIsNoRegularFileIsRefusedAndStays)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs, device nodes and links";
#else
    const std::filesystem::path folder = FreshFolder("no_regular_file");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
    std::filesystem::create_directories(folder / "folder");
    std::vector<std::string> targets = {"fifo", "folder"};
    // A node of the device /dev/full, where the system lets us make one.
    if (::mknod((folder / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
        targets.push_back("full");
    std::filesystem::create_symlink("fifo", folder / "link");
    targets.push_back("link");
    const std::vector<std::string> before = FolderEntries(folder);
    for (const std::string& name : targets) {
        const std::filesystem::file_type type = std::filesystem::status(folder / name).type();
        try {
            ReplaceFileContents(folder / name, "x");
            ADD_FAILURE() << name << ": no error";
        } catch (const EFileWriteError& e) {
            EXPECT_EQ(e.Error(), name == "folder" ? EISDIR : 0) << name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find((folder / name).string()), std::string::npos) << e.what();
        }
        EXPECT_EQ(std::filesystem::status(folder / name).type(), type) << name;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    EXPECT_EQ(FolderEntries(folder), before);
#endif
}

TEST(TFileReplacement, RandomAccessForWritersThatFillInAHeader)
{
    const std::filesystem::path folder = FreshFolder("random_access");
    TFileReplacement replacement(folder / "x.lzh");
    replacement.Write("header....data");
    replacement.WriteAt(6, "HEAD", 4);
    char buffer[32] = {};
    EXPECT_EQ(replacement.ReadAt(0, buffer, sizeof buffer), 14u);
    EXPECT_EQ(std::string(buffer), "headerHEADdata");
    replacement.Resize(10);
    EXPECT_EQ(replacement.Size(), 10u);
    EXPECT_TRUE(std::filesystem::exists(replacement.TemporaryPath()));
    EXPECT_EQ(replacement.TemporaryPath().parent_path(), folder);
    EXPECT_FALSE(std::filesystem::exists(folder / "x.lzh"));
    replacement.Commit();
    EXPECT_EQ(ReadWholeFile(folder / "x.lzh"), "headerHEAD");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"x.lzh"});
}

// Run as root, the replaced file keeps its owner, so that its user can still
// write it; mode and group come along as before.
TEST(ReplaceFileContents, AsRootTheOwnerIsKept)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX owners";
#else
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const std::filesystem::path folder = FreshFolder("owner");
    const std::filesystem::path path = folder / "Probe.Kalvuna";
    ReplaceFileContents(path, "old");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path.c_str(), 04640), 0); // the set-user bit, which a change of owner clears, survives too

    ReplaceFileContents(path, "new");
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_EQ(after.st_mode & 07777, 04640u);
    EXPECT_EQ(ReadWholeFile(path), "new");
#endif
}

// Two files committed as one: when the second cannot be put in place, the
// first gets its old file back, and no temporary file or second name stays.
TEST(CommitTogether, ASecondRenameThatFailsPutsTheFirstBack)
{
    const std::filesystem::path folder = FreshFolder("together");
    ReplaceFileContents(folder / "A.LAB", "old table");
    ReplaceFileContents(folder / "A.LA2", "old settings");
    const std::uint64_t tableInode = FileIdentity(folder / "A.LAB");
    {
        TFileReplacement table(folder / "A.LAB");
        table.Write("new table");
        TFileReplacement settings(folder / "A.LA2");
        settings.Write("new settings");
        // The settings' name becomes a folder that holds something: its rename must fail.
        std::filesystem::remove(folder / "A.LA2");
        std::filesystem::create_directories(folder / "A.LA2" / "inside");
        EXPECT_THROW(CommitTogether({&table, &settings}), EFileRenameError);
    }
    EXPECT_EQ(ReadWholeFile(folder / "A.LAB"), "old table");
    EXPECT_EQ(FileIdentity(folder / "A.LAB"), tableInode);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"A.LA2", "A.LAB"}));

    std::filesystem::remove_all(folder / "A.LA2");
    TFileReplacement table(folder / "A.LAB");
    table.Write("new table");
    TFileReplacement settings(folder / "A.LA2");
    settings.Write("new settings");
    CommitTogether({&table, &settings});
    EXPECT_EQ(ReadWholeFile(folder / "A.LAB"), "new table");
    EXPECT_EQ(ReadWholeFile(folder / "A.LA2"), "new settings");
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"A.LA2", "A.LAB"}));
}

// Only the temporary files of that name, the caller's own, regular and older
// than the age given, are removed; nothing else in the folder.
TEST(RemoveStaleTemporaryFiles, RemovesOnlyOldTemporaryFilesOfThatName)
{
    const std::filesystem::path folder = FreshFolder("stale");
    const std::string hex = "0123456789abcdef";
    const auto make = [&](const std::string& name, bool old) {
        ReplaceFileContents(folder / name, "x");
        if (old) {
#ifdef _WIN32
            std::filesystem::last_write_time(folder / name, std::filesystem::file_time_type::clock::now() -
                                                                 std::chrono::hours(24 * 365 * 10));
#else
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
#endif
        }
    };
    make("A.Kalvuna", true);
    make(".A.Kalvuna." + hex + ".tmp", true);               // stale: removed
    make(".A.Kalvuna.fedcba9876543210.tmp", true);           // stale: removed
    make(".A.Kalvuna.00000000000000ff.tmp", false);          // a save going on now: kept
    make(".B.Kalvuna." + hex + ".tmp", true);                // another file's
    make(".A.Kalvuna.0123456789ABCDEF.tmp", true);           // not a name we make
    make(".A.Kalvuna.0123456789abcde.tmp", true);            // one digit short
    make("A.Kalvuna." + hex + ".tmp", true);                 // not hidden
    make(".A.Kalvuna." + hex + ".tmp.bak", true);
    std::filesystem::create_directories(folder / (".A.Kalvuna.1111111111111111.tmp"));
#ifndef _WIN32
    std::filesystem::create_symlink("A.Kalvuna", folder / (".A.Kalvuna.2222222222222222.tmp"));
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / ".A.Kalvuna.2222222222222222.tmp").c_str(), times, AT_SYMLINK_NOFOLLOW),
              0);
#endif
    std::vector<std::string> expected = FolderEntries(folder);
    std::erase(expected, ".A.Kalvuna." + hex + ".tmp");
    std::erase(expected, ".A.Kalvuna.fedcba9876543210.tmp");

    RemoveStaleTemporaryFiles(folder / "A.Kalvuna", std::chrono::minutes(1));
    EXPECT_EQ(FolderEntries(folder), expected);
}

// Anything but a regular file is no file to read, and it is refused at once:
// a FIFO without a writer would hold the reader for ever.
TEST(TryReadWholeFile, AFifoOrAFolderIsNoFileAndNeverWaitedFor)
{
#ifdef _WIN32
    // No FIFOs here: a folder and the null device are no files either.
    const std::filesystem::path folder = FreshFolder("read_fifo");
    std::string bytes = "stale";
    EXPECT_FALSE(TryReadWholeFile(folder, bytes));
    EXPECT_FALSE(TryReadWholeFile("NUL", bytes));
    EXPECT_FALSE(TryReadWholeFile(folder / "missing", bytes));
    ReplaceFileContents(folder / "file", "bytes");
    EXPECT_TRUE(TryReadWholeFile(folder / "file", bytes));
    EXPECT_EQ(bytes, "bytes");
#else
    const std::filesystem::path folder = FreshFolder("read_fifo");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
    const int result = test_support::RunUnprivileged([&] {
        ::alarm(5);
        std::string bytes;
        if (TryReadWholeFile(folder / "fifo", bytes) || TryReadWholeFile(folder, bytes))
            return 1;
        return TryReadWholeFile("/dev/null", bytes) ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "-1: killed while waiting for the FIFO; 1: read";
#endif
}

#ifdef _WIN32
// Windows' own rules: the read-only attribute is its write protection, the
// other attributes stand for the mode, and every name is UTF-16.

TEST(ReplaceFileContentsOnWindows, TheReadOnlyAttributeRefusesTheWrite)
{
    const std::filesystem::path folder = FreshFolder("read_only");
    const std::filesystem::path path = folder / "Probe.Kalvuna";
    ReplaceFileContents(path, "old");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    int error = 0;
    EXPECT_EQ(ReplaceRefusal(path, &error), "Permission denied");
    EXPECT_EQ(error, EACCES);
    try {
        ReplaceFileContents(path, "new");
        ADD_FAILURE() << "no error";
    } catch (const EFileWriteError& e) {
        EXPECT_EQ(e.Error(), EACCES);
        EXPECT_EQ(e.Path(), PathText(path));
        EXPECT_EQ(std::string(e.what()), "The file \"" + PathText(path) + "\" could not be written: Permission denied");
    }
    EXPECT_EQ(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD {FILE_ATTRIBUTE_READONLY});
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Probe.Kalvuna"});
    // Without the attribute the same file is replaced.
    EXPECT_EQ(ReplaceRefusal(path), "");
    ReplaceFileContents(path, "new");
    EXPECT_EQ(ReadWholeFile(path), "new");
}

TEST(ReplaceFileContentsOnWindows, FileAttributesSurviveAndTheFileIsNew)
{
    const std::filesystem::path folder = FreshFolder("attributes");
    // The archive bit is the system's: new content is always to be backed up.
    const struct {
        const char* Name;
        DWORD Attributes;
    } cases[] = {
        {"plain", 0},
        {"hidden", FILE_ATTRIBUTE_HIDDEN},
        {"hidden_system", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
    };
    constexpr DWORD kSeen = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path path = folder / (std::string(c.Name) + ".LAB");
        ReplaceFileContents(path, "old");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), c.Attributes ? c.Attributes : FILE_ATTRIBUTE_NORMAL));
        const std::uint64_t before = FileIdentity(path);
        ReplaceFileContents(path, "new content");
        EXPECT_EQ(::GetFileAttributesW(path.c_str()) & kSeen, c.Attributes);
        EXPECT_NE(FileIdentity(path), before); // a new file, renamed into place
        EXPECT_EQ(ReadWholeFile(path), "new content");
    }
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"hidden.LAB", "hidden_system.LAB", "plain.LAB"}));
}

// The names a replacement tries, taken by a file and a folder: neither is
// opened nor removed, and the next free name is used.
TEST(ReplaceFileContentsOnWindows, PlantedFilesAndFoldersAreNeverOpenedNorRemoved)
{
    const std::filesystem::path folder = FreshFolder("planted_windows");
    ReplaceFileContents(folder / "lab.Kalvuna", "old");
    ReplaceFileContents(folder / TCountedNames::NameFor("lab.Kalvuna", 1), "someone else's");
    std::filesystem::create_directories(folder / TCountedNames::NameFor("lab.Kalvuna", 2) / "inside");
    TCountedNames names;
    const std::uint64_t before = FileIdentity(folder / "lab.Kalvuna");

    ReplaceFileContents(folder / "lab.Kalvuna", "new");
    EXPECT_EQ(ReadWholeFile(folder / "lab.Kalvuna"), "new");
    EXPECT_NE(FileIdentity(folder / "lab.Kalvuna"), before); // renamed into place, not written in place
    EXPECT_EQ(ReadWholeFile(folder / TCountedNames::NameFor("lab.Kalvuna", 1)), "someone else's");
    EXPECT_TRUE(std::filesystem::is_directory(folder / TCountedNames::NameFor("lab.Kalvuna", 2) / "inside"));
    EXPECT_EQ(FolderEntries(folder).size(), 3u);
}

// Whole paths as a Windows user types them: a drive letter, backslashes,
// blanks and umlauts, in the folder's name and the file's.
TEST(ReplaceFileContentsOnWindows, PathsWithDriveLettersBlanksAndUmlautsAreWrittenAndReadBack)
{
    const std::wstring base = std::filesystem::absolute(FreshFolder("names")).native();
    ASSERT_GE(base.size(), 3u);
    ASSERT_TRUE(base[1] == L':' && base[2] == L'\\') << PathText(base);
    const struct {
        const char* Name;
        std::wstring Folder; // below the test's folder
        std::wstring File;
    } cases[] = {
        {"drive letter and backslashes", L"", L"Probe.LAB"},
        {"blanks", L"Ringversuch 2026", L"Labor Nr 7.LA2"},
        {"umlauts", L"Prüfung Ölwerte", L"Maßlösung äöüß ÄÖÜ €.Kalvuna"},
        {"forward slashes", L"unter/ordner", L"Größe.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::filesystem::path folder = std::filesystem::path(base + (c.Folder.empty() ? L"" : L"\\" + c.Folder));
        std::filesystem::create_directories(folder);
        const std::filesystem::path path = std::filesystem::path(folder.native() + L"\\" + c.File);
        ReplaceFileContents(path, "old");
        {
            TFileReplacement replacement(path);
            EXPECT_EQ(replacement.TemporaryPath().parent_path(), path.parent_path());
            replacement.Write("new \xE4");
            replacement.Commit();
        }
        EXPECT_EQ(ReadWholeFile(path), "new \xE4");
        // The same file through its UTF-8 text, as the program's other layers name it.
        EXPECT_EQ(ReadWholeFile(PathFromText(PathText(path))), "new \xE4");
        const std::u8string name = std::filesystem::path(c.File).u8string();
        const std::vector<std::string> entries = FolderEntries(folder);
        EXPECT_NE(std::find(entries.begin(), entries.end(), std::string(name.begin(), name.end())), entries.end());
        EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                [](const std::string& entry) { return entry.ends_with(".tmp"); }),
                  0);
    }
}

// A stale temporary file of a name with umlauts is found by its UTF-16 name.
TEST(RemoveStaleTemporaryFilesOnWindows, FindsNamesWithUmlauts)
{
    const std::filesystem::path folder = FreshFolder("stale_umlauts");
    const std::filesystem::path target = folder / std::filesystem::path(L"Prüfung Ä.Kalvuna");
    ReplaceFileContents(target, "x");
    const std::filesystem::path stale = folder / std::filesystem::path(L".Prüfung Ä.Kalvuna.0000000000000001.tmp");
    const std::filesystem::path fresh = folder / std::filesystem::path(L".Prüfung Ä.Kalvuna.0000000000000002.tmp");
    ReplaceFileContents(stale, "x");
    ReplaceFileContents(fresh, "x");
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    RemoveStaleTemporaryFiles(target, std::chrono::minutes(1));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_TRUE(std::filesystem::exists(target));
}
#endif
