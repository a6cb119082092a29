// The one safe file replace, under the failures a user's disk and an attacker
// sharing a folder can cause. Tests run as root in CI, so a folder that may
// not be written is produced by running that case as "nobody".
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

using test_support::FolderEntries;

struct stat StatOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// The unique part of the temporary names, 1, 2, 3, ... while the object lives.
class TCountedNames {
public:
    TCountedNames()
    {
        SetTemporaryNameSourceForTests([this] { return ++Next_; });
    }
    ~TCountedNames() { SetTemporaryNameSourceForTests({}); }
    static std::string NameFor(const std::string& target, std::uint64_t n)
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(n));
        return "." + target + "." + hex + ".tmp";
    }

private:
    std::uint64_t Next_ = 0;
};

} // namespace

struct TModeCase {
    const char* Name;
    mode_t Mode;
};

class ReplaceKeepsMode : public testing::TestWithParam<TModeCase> {};

TEST_P(ReplaceKeepsMode, PermissionBitsAndGroupSurviveAndTheContentIsNew)
{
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
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplaceKeepsMode,
                         testing::Values(TModeCase{"private", 0600}, TModeCase{"group_read", 0640},
                                         TModeCase{"executable", 0755}, TModeCase{"read_only", 0444},
                                         TModeCase{"set_group", 02770}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ReplaceFileContents, ANewFileGetsTheUsualModeUnderTheUmask)
{
    const std::filesystem::path folder = FreshFolder("new_file");
    const mode_t mask = ::umask(022);
    ReplaceFileContents(folder / "neu.txt", "x");
    ::umask(mask);
    EXPECT_EQ(StatOf(folder / "neu.txt").st_mode & 07777, 0644u);
}

TEST(ReplaceFileContents, WhatIsPlantedAtATemporaryNameIsNeverOpenedNorRemoved)
{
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
}

TEST(ReplaceFileContents, ALinkAsTargetStaysALinkAndItsFileIsReplacedInItsOwnFolder)
{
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

TEST(ReplaceFileContents, AFolderThatMayNotBeWrittenRefusesWithTheReason)
{
    const std::filesystem::path folder = FreshFolder("read_only");
    const std::filesystem::path path = folder / "kalvuna.ini";
    ReplaceFileContents(path, "old");
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0); // the file itself is writable; its folder is not
    const int result = test_support::RunUnprivileged([&] {
        try {
            ReplaceFileContents(path, "new");
        } catch (const EFileWriteError& e) {
            return std::string(e.what()).find("Permission denied") != std::string::npos ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(result, 0) << "1: the write succeeded; 2: another error";
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"kalvuna.ini"});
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
