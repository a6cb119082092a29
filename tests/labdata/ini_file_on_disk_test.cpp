/*
 * Checks how a single INI key is changed, first on plain bytes with SetIniValueInBytes, then in a
 * file through IniFileOnDisk, and last how ReplaceFileContents swaps a whole file. The byte tests
 * are a table of complete inputs and outputs, so a change outside the edited line fails them as
 * well. The disk tests each start from their own folder made by FreshFolder and look at the raw
 * file afterwards, not just at what the class reads back.
 */
#include "labdata_test_support.h"
#include "errors.h"
#include "file_io.h"
#include "ini_file_on_disk.h"

#include <gtest/gtest.h>

#include "../support/file_test_support.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// Removes what an earlier run left behind before creating the folder. Each test needs its own
// name, because a second call with the same name deletes the first one's files.
std::filesystem::path FreshFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to be comparable with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// One edit: the section and key are given as the caller would spell them, which may differ in
// letter case from the file, and the output is the whole file after the edit.
struct EditCase {
    const char* name;
    std::string input;
    std::string section;
    std::string key;
    std::string value;
    std::string output;
};

class IniEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(IniEditTest, ChangesExactlyOneKeyAndLeavesEveryOtherByte)
{
    const EditCase& c = GetParam();
    EXPECT_EQ(Printable(SetIniValueInBytes(c.input, c.section, c.key, c.value)), Printable(c.output));
}

// A new key goes after the section's last key line, ahead of trailing comments and blank lines, or
// right after the header if there is no key line. Line ends follow the file, and an empty file
// gets CR LF. A new section is set off by one blank line, which is not doubled if the file already
// ends with one. Only the first section of a name counts: a key found just in a later duplicate is
// added to the first. Literals such as "\xDF" "e" are split because the e would otherwise be read
// as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Edits, IniEditTest,
    ::testing::Values(
        EditCase{"ReplaceKeepsCommentsBlankLinesAndLf", "; Kalvuna\n[General]\nLanguage=Deutsch\n\n[MRU]\n1=/x\n",
                 "general", "LANGUAGE", "English", "; Kalvuna\n[General]\nLanguage=English\n\n[MRU]\n1=/x\n"},
        EditCase{"ReplaceInLastLineWithoutLineEnd", "[A]\r\nx=1", "A", "x", "22", "[A]\r\nx=22"},
        EditCase{"AppendAfterLastLineOfSection", "[A]\r\nx=1\r\n; c\r\n\r\n[B]\r\n", "A", "y", "2",
                 "[A]\r\nx=1\r\ny=2\r\n; c\r\n\r\n[B]\r\n"},
        EditCase{"AppendToEmptySection", "[A]\n[B]\nq=1\n", "A", "k", "v", "[A]\nk=v\n[B]\nq=1\n"},
        EditCase{"AppendAfterUnendedLastLine", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        EditCase{"AppendWithLoneCrLineEnds", "[A]\rx=1\r", "A", "y", "2", "[A]\rx=1\ry=2\r"},
        EditCase{"NewSectionAfterBlankLine", "[A]\r\nx=1\r\n", "Page", "Index", "4",
                 "[A]\r\nx=1\r\n\r\n[Page]\r\nIndex=4\r\n"},
        EditCase{"NewSectionAfterUnendedLine", "[A]\nx=1", "New", "k", "v", "[A]\nx=1\n\n[New]\nk=v\n"},
        EditCase{"NewSectionWhenFileEndsBlank", "[A]\r\nx=1\r\n\r\n", "New", "k", "v",
                 "[A]\r\nx=1\r\n\r\n[New]\r\nk=v\r\n"},
        EditCase{"EmptyFile", "", "MRU", "1", "/home/lab", "[MRU]\r\n1=/home/lab\r\n"},
        EditCase{"BlankBeforeEqualsIsAnotherKey", "[A]\nk =1\n", "A", "k", "2", "[A]\nk =1\nk=2\n"},
        EditCase{"FirstSectionFirstKeyLine", "[A]\nk=1\nk=2\n[a]\nk=3\n", "a", "K", "9", "[A]\nk=9\nk=2\n[a]\nk=3\n"},
        EditCase{"KeyOnlyInLaterDuplicateGoesToFirst", "[A]\nx=1\n[A]\nk=3\n", "A", "k", "9",
                 "[A]\nx=1\nk=9\n[A]\nk=3\n"},
        EditCase{"LinesBeforeFirstSectionIgnored", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
        EditCase{"CommentedKeyIsNoKey", "[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n;k=1\n"},
        EditCase{"UmlautSectionIgnoresCase", "[Gr\xF6\xDF" "e]\nk=1\n", "GR\xD6\xDF" "E", "k", "2",
                 "[Gr\xF6\xDF" "e]\nk=2\n"},
        EditCase{"ValueLineBreakBecomesBr", "[A]\n", "A", "k", "a\r\nb", "[A]\nk=a<br />b\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileOnDiskTest, ReadsAnewAndWritesSingleKeys)
{
    const std::filesystem::path folder = FreshFolder("ini_on_disk_rw");
    IniFileOnDisk ini(folder / "kalvuna.ini");
    EXPECT_EQ(ini.ReadString("MRU", "1", "/programm"), "/programm");
    // Reading with a default must not create the section.
    EXPECT_FALSE(ini.SectionExists("MRU"));

    ini.WriteBool("Admin_settings", "IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions", false);
    ini.WriteString("Admin_settings", "ReadLabFilesFrom", "%HOME%/Labor");
    ini.WriteInteger("Page", "Index", 4);
    // The file did not exist before these writes. Sections appear in the order of their first
    // write, parted by a blank line, and false is stored as 0.
    EXPECT_EQ(ReadWholeFile(ini.Path()),
              "[Admin_settings]\r\nIgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions=0\r\n"
              "ReadLabFilesFrom=%HOME%/Labor\r\n\r\n[Page]\r\nIndex=4\r\n");
    // The default is true, so a false result shows that the stored 0 was found despite the other
    // spelling of the section.
    EXPECT_FALSE(ini.ReadBool("admin_settings", "IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions", true));
    EXPECT_EQ(ini.ReadInteger("PAGE", "index", 0), 4);
    EXPECT_TRUE(ini.ValueExists("Admin_settings", "ReadLabFilesFrom"));

    // Another program changes the file between two reads.
    ReplaceFileContents(ini.Path(), "[Page]\nIndex=2\n");
    // The same object returned 4 a moment ago. Getting 2 now shows that values are not kept from
    // an earlier read.
    EXPECT_EQ(ini.ReadInteger("Page", "Index", 0), 2);
}

TEST(IniFileOnDiskTest, AnUnchangedValueLeavesTheFileAlone)
{
    const std::filesystem::path folder = FreshFolder("ini_on_disk_same");
    const std::filesystem::path path = folder / "kalvuna.ini";
    ReplaceFileContents(path, "[General]\nLanguage=Deutsch\n");
    // The identity is taken before the write, since equal contents alone could not tell an
    // untouched file from one replaced by the same bytes.
    const std::uint64_t before = test_support::FileIdentity(path);
    IniFileOnDisk(path).WriteString("General", "Language", "Deutsch");
    EXPECT_EQ(test_support::FileIdentity(path), before);
    // The counterpart with a different value shows that the write does happen when there is
    // something to change.
    IniFileOnDisk(path).WriteString("General", "Language", "English");
    EXPECT_EQ(ReadWholeFile(path), "[General]\nLanguage=English\n");
}

TEST(IniFileOnDiskTest, FailedWriteNamesTheFile)
{
    const std::filesystem::path folder = FreshFolder("ini_on_disk_fail");
    ReplaceFileContents(folder / "datei", "x");
    IniFileOnDisk ini(folder / "datei" / "kalvuna.ini"); // a file is no folder, also for root
    try {
        ini.WriteString("MRU", "1", "/x");
        FAIL() << "no error";
    } catch (const EKalvunaError& error) {
        EXPECT_NE(std::string(error.what()).find("kalvuna.ini"), std::string::npos) << error.what();
    }
    // A path that cannot be read yields the default, whereas writing to the same path throws.
    EXPECT_EQ(ini.ReadString("MRU", "1", "default"), "default");
}

TEST(ReplaceFileContentsTest, AnInterruptedWriteKeepsTheOldContentAndLeavesNoTemporaryFile)
{
    const std::filesystem::path folder = FreshFolder("replace_interrupted");
    const std::filesystem::path path = folder / "Probe.LA2";
    ReplaceFileContents(path, "alt");
    // The writer callback hands over 100000 bytes and then throws, so the failure comes after
    // output has begun. The exception has to reach the caller, the old text has to stay, and the
    // folder listing must show no second file.
    EXPECT_THROW(ReplaceFileContents(path,
                                     [](const TByteSink& sink) {
                                         sink(std::string(100000, 'n'));
                                         throw EKalvunaError("Abbruch mitten im Schreiben");
                                     }),
                 EKalvunaError);
    EXPECT_EQ(ReadWholeFile(path), "alt");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Probe.LA2"});
}

TEST(ReplaceFileContentsTest, KeepsPermissionsAndFollowsSymbolicLinks)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits and symbolic links";
#else
    const std::filesystem::path folder = FreshFolder("replace_links");
    const std::filesystem::path target = folder / "echt.ini";
    ReplaceFileContents(target, "alt");
    // Read and write for the owner and read for the group, 0640, differs from the 0644 that a new
    // file gets under the common umask 022. Permissions that were not carried over would therefore
    // show.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    std::filesystem::create_symlink(target, folder / "link.ini");

    // Writing through the link has to change the target's contents and leave the link itself a
    // link. Renaming a new file over the link's own path would turn it into a regular file.
    ReplaceFileContents(folder / "link.ini", "neu");
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
    EXPECT_EQ(ReadWholeFile(target), "neu");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    // Both names and nothing else: a temporary file left in the folder would be a third entry.
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"echt.ini", "link.ini"}));
#endif
}
