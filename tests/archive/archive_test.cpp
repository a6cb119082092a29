// TCompLHA: the member directory, extraction, deletion and adding, on real
// files, with well-formed and hostile archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <typeinfo>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "comp_lha.h"
#include "../support/file_test_support.h"
#include "test_support.h"

using namespace archive_test;

namespace {

// A zero byte where the next member's header size would stand ends the archive. It is built with
// an explicit count because a string made from the literal "\0" would be empty.
const std::string kEndMarker(1, '\0');

using test_support::FolderEntries;

// Reads one member into a fresh stream through the lookup by name. An absent name is no error
// there and leaves the stream alone, so an empty result can mean an empty member or none of that
// name. Callers that care check MemberNames() first.
std::string ExtractOrThrow(TCompLHA& lha, const std::string& path, const std::string& name)
{
    TMemoryStream out;
    lha.ExtractMemberToStream(path, out, name);
    return out.Bytes();
}

// Appends the content as one member, and creates the archive if the path does not exist yet. The
// stream starts at position 0, so the whole content is taken. A second add of the same name gives
// a second member and does not replace the first.
void Add(TCompLHA& lha, const std::string& path, const std::string& content, const std::string& name,
         TCompLHACompressionMethod method = colh5)
{
    TMemoryStream source(content);
    lha.AddStreamAsMember(path, source, method, name);
}

struct TInput {
    const char* Name;
    // A function and not a string, so the inputs of 2 MB are built when a test asks for them. Each
    // call builds the content again, so a caller that compares later must keep the result.
    std::function<std::string()> Make;
    const char* MethodWithLh5; // the method id the member gets when lh5 is asked for
};

// The position in this list is the link between the tests' data: entry i becomes member "M" + i +
// ".BIN" and is looked up again by the same i. Inputs that do not shrink, such as the single byte
// and the random bytes, are expected back as "-lh0-" although lh5 was asked for. The empty input
// keeps "-lh5-".
const std::vector<TInput>& Inputs()
{
    static const std::vector<TInput> inputs = {
        {"empty", [] { return std::string(); }, "-lh5-"},
        {"one byte", [] { return std::string("x"); }, "-lh0-"},
        {"100 equal bytes", [] { return std::string(100, 'a'); }, "-lh5-"},
        {"8448 bytes", [] { return CsvText(8448, 1); }, "-lh5-"},
        {"8449 bytes", [] { return CsvText(8449, 2); }, "-lh5-"},
        {"16385 bytes", [] { return CsvText(16385, 3); }, "-lh5-"},
        {"random", [] { return RandomBytes(100000, 4); }, "-lh0-"},
        {"2 MB text", [] { return CsvText(2 * 1024 * 1024, 5); }, "-lh5-"},
        {"2 MB binary with long repeats", [] { return BinaryWithRepeats(2 * 1024 * 1024, 6); }, "-lh5-"},
        {"long runs", [] { return std::string(70000, '\0') + std::string(300, 'z') + std::string(9000, '\0'); }, "-lh5-"},
    };
    return inputs;
}

} // namespace

// The parameter is the compression method asked for. A member may still be stored when packing
// does not make it smaller.
class RoundTrip : public testing::TestWithParam<TCompLHACompressionMethod> {};

// Puts all inputs into one archive, so a wrong packed size or offset of one member also breaks
// those behind it. One scan then gives the directory, which is compared entry by entry with the
// contents kept in the order of adding, and each member is expanded and compared.
TEST_P(RoundTrip, EveryInputExpandsBackWithTheRightDirectory)
{
    TTempDir dir;
    const std::string path = dir.File("round.Kalvuna");
    TCompLHA lha;
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < Inputs().size(); ++i) {
        contents.push_back(Inputs()[i].Make());
        Add(lha, path, contents.back(), "M" + std::to_string(i) + ".BIN", GetParam());
    }
    // ScanArchive works on ArchiveName, while the adds above took the path as an argument, so the
    // name must be set before the scan.
    lha.ArchiveName = path;
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames().size(), contents.size());
    for (std::size_t i = 0; i < contents.size(); ++i) {
        SCOPED_TRACE(Inputs()[i].Name);
        const TCompLHAFileInfo& info = lha.MemberInfos()[i];
        EXPECT_EQ(lha.MemberNames()[i], "M" + std::to_string(i) + ".BIN");
        EXPECT_EQ(info.ExpandedSize, contents[i].size());
        // Packed data never gets longer than its content, because such a member is stored instead.
        // Equality is allowed for exactly that case.
        EXPECT_LE(info.PackedSize, contents[i].size());
        EXPECT_EQ(info.CRC, ReferenceCrc16(contents[i]));
        // A stream has no file date or attributes to take over, so the header gets fixed values.
        // This also makes the written bytes repeatable, which the byte-for-byte test below relies
        // on.
        EXPECT_EQ(info.TimeStamp, 0u);
        EXPECT_EQ(info.Attribute, 0x20);
        EXPECT_EQ(info.HeaderLevel, 0);
        EXPECT_FALSE(info.PasswordProtected);
        // The expected ids in the table hold for lh5 only. For another method only the general
        // rules around this check apply.
        if (GetParam() == colh5) {
            EXPECT_STREQ(CompLHAMethodId(info.MethodIndex), Inputs()[i].MethodWithLh5);
        }
        if (info.MethodIndex == kMethodLh0) {
            EXPECT_EQ(info.PackedSize, info.ExpandedSize);
        }
        EXPECT_EQ(ExtractOrThrow(lha, path, lha.MemberNames()[i]), contents[i]);
    }
}

// Every method of the table that can compress.
std::vector<TCompLHACompressionMethod> WritableMethods()
{
    // The list is taken from the method table, so a method that gains an encoder is tested without
    // a change here. The cast requires that Index has the same value as the enumerator of that
    // method.
    std::vector<TCompLHACompressionMethod> methods;
    for (const TCompLHAMethod& m : kCompLHAMethods)
        if (m.Encode)
            methods.push_back(static_cast<TCompLHACompressionMethod>(m.Index));
    return methods;
}

// Test names may hold only letters, digits and underscores, so the dashes are cut off: "-lh5-"
// becomes "lh5". The names must also differ from each other, which the ids do.
INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::ValuesIn(WritableMethods()),
                         [](const auto& info) { return std::string(CompLHAMethodId(info.param)).substr(1, 3); });

// Compares the whole file with one assembled by the test's own header writer. The second add has
// to write over the end marker of the first, so exactly one marker remains at the end. The empty
// member keeps the lh5 id, while "x" is stored and so needs no Method set in its header.
TEST(AddStreamAsMember, WritesALevel0HeaderByteForByte)
{
    TTempDir dir;
    const std::string path = dir.File("a.Kalvuna");
    TCompLHA lha;
    Add(lha, path, "", "Probe.LAB");
    Add(lha, path, "x", "Probe.LA2");
    THeaderSpec empty;
    empty.Method = "-lh5-";
    empty.Name = "Probe.LAB";
    THeaderSpec one;
    one.Name = "Probe.LA2";
    EXPECT_EQ(ReadFile(path), Member(empty, "", "") + Member(one, "x", "x") + kEndMarker);
}

TEST(AddStreamAsMember, TakesTheSourceFromItsCurrentPosition)
{
    TTempDir dir;
    const std::string path = dir.File("a.Kalvuna");
    TCompLHA lha;
    TMemoryStream source("headerBODY");
    // Six characters are skipped, the length of "header", so only "BODY" may reach the archive.
    source.Seek(6);
    lha.AddStreamAsMember(path, source, colh5, "B");
    EXPECT_EQ(ExtractOrThrow(lha, path, "B"), "BODY");
}

// With ArchiveType caLHA the writer uses level-1 headers and splits the name at the backslash: the
// base name goes into the main header, the directory into an extended one. The scan must join them
// again, and the lookup ignores case in the directory part too.
TEST(AddStreamAsMember, Level1WritesDirectoryAndMarksOsM)
{
    TTempDir dir;
    const std::string path = dir.File("a.Kalvuna");
    TCompLHA lha;
    lha.ArchiveType = caLHA;
    const std::string content = CsvText(5000, 8);
    Add(lha, path, content, "Daten\\Probe.LAB");
    lha.ArchiveName = path;
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), std::vector<std::string>{"Daten\\Probe.LAB"});
    EXPECT_EQ(lha.MemberInfos()[0].HeaderLevel, 1);
    EXPECT_EQ(ExtractOrThrow(lha, path, "daten\\probe.lab"), content);

    const std::string bytes = ReadFile(path);
    // The size counts from byte 2 up to the size of the first extended header. With 9 characters
    // the name takes bytes 22 to 30, the CRC 31 and 32, the OS mark 33 and the next size 34 and
    // 35. That is 34 bytes behind the first two, or 9 + 25.
    EXPECT_EQ(bytes[0], static_cast<char>(9 + 25));                       // header size: base name + 25
    EXPECT_EQ(bytes.substr(22, 9), "Probe.LAB");                          // directory split off
    EXPECT_EQ(bytes[24 + 9], 'M');
    // The literal is split after \x02 because a hexadecimal escape takes every hex digit that
    // follows, and the "Da" of "Daten" would be read as part of it.
    EXPECT_EQ(bytes.substr(27 + 9, 7), std::string("\x02" "Daten\xFF", 7)); // directory header, '\' as 0xFF
}

// Only a missing file makes the scan return false. A file that holds no member is a valid empty
// archive and gives true with empty lists.
TEST(ScanArchive, MissingFileShortFileAndEndMarker)
{
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("missing.Kalvuna");
    EXPECT_FALSE(lha.ScanArchive());
    EXPECT_TRUE(lha.MemberNames().empty());

    // The 21 bytes are one too few for the fixed fields, since a name begins at byte 22. They are
    // not zero, so it is the length and not an end marker that stops the scan.
    for (const std::string& content : {kEndMarker, std::string(21, 'x'), std::string()}) {
        lha.ArchiveName = dir.File("short.Kalvuna");
        WriteFile(lha.ArchiveName, content);
        EXPECT_TRUE(lha.ScanArchive());
        EXPECT_TRUE(lha.MemberNames().empty());
    }
}

// Six bytes stand between the CRC and the packed data. They count in the header size and the
// checksum, so the data of "hello" and the second header are found only if the scan steps over
// them. Both members are called A.TXT, the name a header spec has by default, and the lookup takes
// the first.
TEST(ScanArchive, ForeignBytesAfterTheLevel0CrcAreSkippedAndChecksummed)
{
    TTempDir dir;
    THeaderSpec h;
    h.Name = "A.TXT";
    h.ExtraAfterCrc = std::string("U\x01\x02\x03\x04\x05", 6);
    const std::string archive = Member(h, "hello", "hello") + Member(THeaderSpec{}, "second", "second") + kEndMarker;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.lzh");
    WriteFile(lha.ArchiveName, archive);
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames().size(), 2u);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "A.TXT"), "hello");
}

// Adding normally writes over the marker at the end. Here the last byte belongs to the data of the
// first member, so the new member must begin behind it. The prefix check would fail if that byte
// were taken for a marker.
TEST(ScanArchive, ReadsAnArchiveWithoutEndMarkerAndAddingAppendsBehindIt)
{
    TTempDir dir;
    const std::string first = Member(THeaderSpec{}, "first", "first");
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    WriteFile(lha.ArchiveName, first);
    ASSERT_TRUE(lha.ScanArchive());
    EXPECT_EQ(lha.MemberNames().size(), 1u);
    Add(lha, lha.ArchiveName, "second", "B.TXT", colh0);
    const std::string bytes = ReadFile(lha.ArchiveName);
    EXPECT_EQ(bytes.substr(0, first.size()), first);
    EXPECT_EQ(bytes.back(), '\0');
    ASSERT_TRUE(lha.ScanArchive());
    EXPECT_EQ(lha.MemberNames(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

// The three extended headers cover an unknown type, an attribute and a directory. The unknown one
// is passed over, the attribute 0x21 replaces the 0x20 of the main header, and 0xFF separates the
// parts of the directory. The explicit lengths are needed where a header holds a zero byte.
TEST(ScanArchive, Level1DirectoryAndAttributeHeaders)
{
    TTempDir dir;
    THeaderSpec h;
    h.LevelByte = 1;
    h.OsId = 'U';
    h.Name = "A.LAB";
    h.Attribute = 0x20;
    h.Extended = {std::string("\x7F" "unknown", 8), std::string("\x40\x21\x00", 3), std::string("\x02" "Sub\xFF" "Dir\xFF", 9)};
    const std::string archive = Member(h, "level one", "level one") + Member(THeaderSpec{}, "zero", "zero") + kEndMarker;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.lzh");
    WriteFile(lha.ArchiveName, archive);
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), (std::vector<std::string>{"Sub\\Dir\\A.LAB", "A.TXT"}));
    const TCompLHAFileInfo& info = lha.MemberInfos()[0];
    EXPECT_EQ(info.PackedSize, 9u); // the extended headers are not packed data
    EXPECT_EQ(info.Attribute, 0x21);
    EXPECT_EQ(info.HeaderLevel, 1);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "SUB\\DIR\\a.lab"), "level one");

    // "*" has no directory part, so it keeps the level-1 member. The copy is
    // written by our header writer: OS "M", the unknown header dropped.
    lha.FilesToProcess = {"*"};
    // Deleting copies the remaining members into a new archive. The packed data goes over
    // unchanged, but the header is written anew, so this step shows which fields survive the copy.
    lha.DeleteMembers();
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), std::vector<std::string>{"Sub\\Dir\\A.LAB"});
    EXPECT_EQ(lha.MemberInfos()[0].Attribute, 0x21);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "Sub\\Dir\\A.LAB"), "level one");
    // The expected header differs from the original in the OS mark and the dropped 0x7F header
    // only. Name, attribute and directory must come out as they were read.
    THeaderSpec rewritten = h;
    rewritten.OsId = 'M';
    rewritten.Extended = {std::string("\x40\x21\x00", 3), std::string("\x02" "Sub\xFF" "Dir\xFF", 9)};
    EXPECT_EQ(ReadFile(lha.ArchiveName), Member(rewritten, "level one", "level one") + kEndMarker);
}

// Follows the way an archive is replaced as a whole: delete everything, then add both members
// again. Deleting all members leaves the file in place with nothing but the end marker, and the
// adds write over that marker.
TEST(DeleteMembers, StarThenTwoAddsGiveExactlyTwoLevel0MembersAndTheMarker)
{
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("Ringversuch.Kalvuna");
    Add(lha, lha.ArchiveName, "old table", "Ringversuch.LAB");
    Add(lha, lha.ArchiveName, "old settings", "Ringversuch.LA2");
    lha.FilesToProcess = {"*"};
    lha.DeleteMembers();
    EXPECT_EQ(ReadFile(lha.ArchiveName), kEndMarker);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Ringversuch.$$$")));

    const std::string table = CsvText(3000, 1);
    const std::string settings = "[General]\r\nName=Test\r\n";
    Add(lha, lha.ArchiveName, table, "Ringversuch.LAB");
    Add(lha, lha.ArchiveName, settings, "Ringversuch.LA2");
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), (std::vector<std::string>{"Ringversuch.LAB", "Ringversuch.LA2"}));
    // Starts at 1 for the end marker. Each level-0 member adds 24 bytes of header fields, its name
    // and its packed data, so any stray byte left between the members shows in the file size.
    std::uint64_t size = 1;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(lha.MemberInfos()[i].HeaderLevel, 0);
        size += 24 + lha.MemberNames()[i].size() + lha.MemberInfos()[i].PackedSize;
    }
    EXPECT_EQ(std::filesystem::file_size(lha.ArchiveName), size);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "Ringversuch.LAB"), table);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "Ringversuch.LA2"), settings);
}

// "*.la?" takes A.LAB and A.LA2, and "notes" takes NOTES, so only B.TXT stays. The file x.$$$
// stands beside the archive during the delete and must be neither used, overwritten nor removed.
TEST(DeleteMembers, KeepsWhatMatchesNoPatternAndLeavesAFileAtTheOldTemporaryNameAlone)
{
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    for (const char* name : {"A.LAB", "A.LA2", "B.TXT", "NOTES"})
        Add(lha, lha.ArchiveName, std::string(name) + " content", name);
    WriteFile(dir.File("x.$$$"), "left over from a crash");
    lha.FilesToProcess = {"*.la?", "notes"};
    lha.DeleteMembers();
    ASSERT_TRUE(lha.ScanArchive());
    EXPECT_EQ(lha.MemberNames(), std::vector<std::string>{"B.TXT"});
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "B.TXT"), "B.TXT content");
    EXPECT_EQ(ReadFile(dir.File("x.$$$")), "left over from a crash");

    lha.FilesToProcess.clear(); // nothing to do, not even a rewrite
    // The modification time is compared because a rewrite that keeps every member could give the
    // same bytes again and would not be noticed in the content.
    const auto before = std::filesystem::last_write_time(lha.ArchiveName);
    lha.DeleteMembers();
    EXPECT_EQ(std::filesystem::last_write_time(lha.ArchiveName), before);
}

// The member to delete is in order, but the header behind it has a checksum that is off by one.
// The error comes while the archive is being read, and the original must still be complete. The
// folder listing shows that no half-written copy stays behind.
TEST(DeleteMembers, FailureLeavesTheArchiveUnchangedAndNoTemporaryFile)
{
    TTempDir dir;
    THeaderSpec bad;
    bad.Name = "BAD.TXT";
    bad.ChecksumDelta = 1;
    const std::string archive = Member(THeaderSpec{}, "good", "good") + Member(bad, "bad", "bad") + kEndMarker;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    WriteFile(lha.ArchiveName, archive);
    lha.FilesToProcess = {"A.TXT"};
    EXPECT_THROW(lha.DeleteMembers(), ECompLHABadChecksum);
    EXPECT_EQ(ReadFile(lha.ArchiveName), archive);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"x.Kalvuna"});
}

TEST(DeleteMembers, DeclinedConfirmationKeepsTheMember)
{
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    Add(lha, lha.ArchiveName, "a", "A.TXT");
    Add(lha, lha.ArchiveName, "b", "B.TXT");
    std::vector<std::string> asked;
    lha.Confirm = true;
    // Returning true lets the member be deleted, false keeps it. The callback is asked once for
    // each matching member in archive order, and here it declines B.TXT only.
    lha.OnConfirm = [&](const std::string& caption, const std::string& question) {
        EXPECT_EQ(caption, "Please confirm");
        asked.push_back(question);
        return question.find("B.TXT") == std::string::npos;
    };
    lha.FilesToProcess = {"*"};
    lha.DeleteMembers();
    EXPECT_EQ(asked, (std::vector<std::string>{"Delete A.TXT from the archive?", "Delete B.TXT from the archive?"}));
    ASSERT_TRUE(lha.ScanArchive());
    EXPECT_EQ(lha.MemberNames(), std::vector<std::string>{"B.TXT"});
}

// Extraction compares names with only A to Z folded, unlike the patterns for deleting, which also
// fold Windows-1252 letters. So "\xC4.txt" finds "\xC4.TXT", but "\xE4.TXT" does not. An absent
// name changes neither the bytes nor the position of the destination.
TEST(ExtractMemberToStream, LooksNamesUpIgnoringAsciiCaseAndLeavesTheStreamAloneWhenAbsent)
{
    TTempDir dir;
    TCompLHA lha;
    const std::string path = dir.File("x.Kalvuna");
    Add(lha, path, "first", "Probe.LAB");
    Add(lha, path, "second", "PROBE.LAB");
    Add(lha, path, "umlaut", "\xC4.TXT"); // "Ä.TXT" in Windows-1252
    EXPECT_EQ(ExtractOrThrow(lha, path, "probe.lab"), "first"); // the first of equal names
    EXPECT_EQ(ExtractOrThrow(lha, path, "\xC4.txt"), "umlaut");

    TMemoryStream out("keep");
    // With the position at 4, behind "keep", the five bytes of "first" must end at position 9. Had
    // one of the two failed lookups moved the position, the text would land elsewhere.
    out.Seek(4);
    lha.ExtractMemberToStream(path, out, "\xE4.TXT"); // "ä" is not ASCII, so it is not "Ä"
    lha.ExtractMemberToStream(path, out, "Probe.LA2");
    EXPECT_EQ(out.Bytes(), "keep");
    EXPECT_EQ(out.Position(), 4u);

    // Expansion writes at the destination's position and leaves it behind the data.
    lha.ExtractMemberToStream(path, out, "Probe.LAB");
    EXPECT_EQ(out.Bytes(), "keepfirst");
    EXPECT_EQ(out.Position(), 9u);
}

TEST(ExtractMemberToStream, ProtectedMemberIsListedAndRefused)
{
    TTempDir dir;
    THeaderSpec h;
    // The top bit of the level byte marks protection and the rest is the level, so 0x80 is a
    // protected level-0 member. Listing it needs no password. Extracting it is refused before a
    // byte is written.
    h.LevelByte = 0x80;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.lzh");
    WriteFile(lha.ArchiveName, Member(h, "secret", "secret") + kEndMarker);
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberInfos().size(), 1u);
    EXPECT_TRUE(lha.MemberInfos()[0].PasswordProtected);
    EXPECT_EQ(lha.MemberInfos()[0].HeaderLevel, 0);
    TMemoryStream out;
    try {
        lha.ExtractMemberToStream(lha.ArchiveName, out, "A.TXT");
        FAIL() << "no error";
    } catch (const EcompLHAEncrypted& e) {
        EXPECT_STREQ(e.what(), "File is encrypted -- password required");
    }
    EXPECT_EQ(out.Size(), 0u);
}

// Works on streams, so no copy of a file can rescue the archive: AppendMember itself must put back
// what it has overwritten, including the old end marker. The first append gives the original
// bytes, the second one runs out of room.
TEST(AddStreamAsMember, FailedWriteLeavesTheArchiveAsItWas)
{
    TCompLHA lha;
    TMemoryStream first;
    TMemoryStream source(CsvText(50000, 3));
    lha.AppendMember(first, source, colh5, "A.LAB");
    const std::string original = first.Bytes();

    // Leaves room for 100 bytes beyond the existing archive, so the write fails part of the way
    // through the new member.
    TFullDiskStream full(original, original.size() + 100);
    TMemoryStream second(CsvText(50000, 4));
    try {
        lha.AppendMember(full, second, colh5, "B.LAB");
        FAIL() << "no error";
    } catch (const ECompLHAInsufficientDiskSpace& e) {
        EXPECT_STREQ(e.what(), "Disk protected or full during compression");
    }
    EXPECT_EQ(full.Bytes(), original);
}

TEST(AddStreamAsMember, RefusesWhatItCannotWriteBeforeTouchingTheArchive)
{
    TTempDir dir;
    const std::string path = dir.File("x.Kalvuna");
    TCompLHA lha;
    Add(lha, path, "content", "A.TXT");
    const std::string before = ReadFile(path);

    // A level-0 header size is the length of the name plus 22. With 234 characters that is 256,
    // one more than a byte can hold, so 233 is the longest name.
    EXPECT_THROW(Add(lha, path, "x", std::string(234, 'n')), ECompLHAInvalidHeader); // header size is one byte
    EXPECT_THROW(Add(lha, path, "x", "A.TXT", coTCR), ECompLHAUnrecognizedCompressionMethod);
    // A set password makes adding fail, since members cannot be written encrypted. It stays set on
    // the object until it is cleared, which the checks on the new archive below need.
    lha.Password = "geheim";
    EXPECT_THROW(Add(lha, path, "x", "B.TXT"), EcompLHAEncrypted);
    EXPECT_EQ(ReadFile(path), before);

    // A failed add to a new archive leaves no file behind.
    lha.Password.clear();
    const std::string fresh = dir.File("new.Kalvuna");
    EXPECT_THROW(Add(lha, fresh, "x", std::string(300, 'n')), ECompLHAInvalidHeader);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // A missing folder is an open error and not an invalid header: the name "A" is valid, so it is
    // the file that cannot be made.
    EXPECT_THROW(Add(lha, dir.File("no/such/folder.Kalvuna"), "x", "A"), EFileOpenError);
}

// An open TFileStream keeps the file in use even when it only reads, and this holds against a scan
// as well as an add. The holder must be opened after the first add, which would otherwise fail
// itself, and stays open to the end of the test.
TEST(TCompLHA, ArchiveInUseCannotBeOpened)
{
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    Add(lha, lha.ArchiveName, "content", "A.TXT");
    TFileStream holder(lha.ArchiveName, TFileStream::TMode::Read);
    EXPECT_THROW(lha.ScanArchive(), EFileOpenError);
    EXPECT_THROW(Add(lha, lha.ArchiveName, "more", "B.TXT"), EFileOpenError);
}

// --- hostile archives ---

namespace {

struct THostile {
    const char* Name;
    std::function<std::string()> Archive;
    // Exactly one of two paths applies. With a type set here the scan must fail and ExtractError
    // is not looked at. With nullptr the scan must succeed, and ExtractError decides what each
    // extraction does, nullptr meaning that it succeeds too.
    const std::type_info* ScanError;    // nullptr: the scan succeeds
    // An empty text means that only the type of the error is checked.
    std::string Message;                // of the scan error, or of extracting member 0
    const std::type_info* ExtractError; // when the scan succeeds: error of extracting every member
};

// The address of a type_info stays valid for the whole run, so the static table may keep it. The
// comparison is by exact type: an error class derived from the expected one does not pass, as it
// would in a catch clause.
template <typename T>
const std::type_info* Error()
{
    return &typeid(T);
}

// Builds a level-1 archive whose statements about its extended headers can be false. A firstNext
// other than -1 replaces the size stated for the first one, and countExtended = false leaves their
// bytes out of the packed size.
std::string Level1With(std::vector<std::string> extended, int firstNext = -1, bool countExtended = true)
{
    THeaderSpec h;
    h.LevelByte = 1;
    h.Extended = std::move(extended);
    h.FirstNextSizeOverride = firstNext;
    h.PackedCountsExtended = countExtended;
    return Member(h, "data", "data") + kEndMarker;
}

// Uses only the header bytes of the spec and puts the packed data behind them as given, so the
// stated expanded size and CRC need not fit the data. With the CRC left at 0, a stream that ends
// early is expected to fail the CRC check.
std::string Lh5Member(const std::string& packed, std::uint32_t expanded, std::uint16_t crc = 0)
{
    THeaderSpec h;
    h.Method = "-lh5-";
    h.Packed = static_cast<std::uint32_t>(packed.size());
    h.Expanded = expanded;
    h.Crc = crc;
    return h.Bytes() + packed + kEndMarker;
}

// Each entry has one thing wrong. Data cut off at the end of a level-0 archive passes the scan and
// shows at extraction, if a member is listed at all, while a cut inside a level-1 header is a scan
// error. The overfull table gives three codes a length of one bit, where only two fit. For an
// unsupported level the message names the whole level byte, so 0x83 appears as 131.
const THostile kHostile[] = {
    {"HeaderSizeBelowItsFields",
     [] {
         THeaderSpec h;
         // The default name A.TXT has 5 characters, so the fields need 5 + 22 = 27 bytes. A stated
         // size of 20 would end the header inside them.
         h.HeaderSizeOverride = 20;
         return Member(h, "x", "x");
     },
     Error<ECompLHAInvalidHeader>(), "Header size 20 too small for its fields in archive", nullptr},
    {"NameLengthPastTheEnd", [] { return Member(THeaderSpec{}, "", "").substr(0, 21) + "\xC8" "ABC"; }, nullptr, "", nullptr},
    {"PackedSizePastTheEnd",
     [] {
         // The scan accepts a packed size that reaches past the end of the file, because it does
         // not read the data. Extraction finds 16 bytes instead of 1000 and ends with the CRC
         // error.
         THeaderSpec h;
         h.Packed = 1000;
         h.Expanded = 1000;
         return h.Bytes() + "only a few bytes";
     },
     nullptr, "", Error<ECompLHABadCRC>()},
    {"Level0ChecksumOffByOne",
     [] {
         THeaderSpec h;
         h.ChecksumDelta = 1;
         const std::string m = Member(h, "x", "x");
         return m;
     },
     Error<ECompLHABadChecksum>(), "", nullptr},
    {"Level1ChecksumOffByOne",
     [] {
         THeaderSpec h;
         h.LevelByte = 1;
         h.ChecksumDelta = -1;
         return Member(h, "x", "x");
     },
     Error<ECompLHABadChecksum>(), "", nullptr},
    {"Level1EndsBeforeOsId", [] { THeaderSpec h; h.LevelByte = 1; return h.Bytes().substr(0, 22 + 5 + 2); },
     Error<ECompLHAInvalidHeader>(), "Unexpected end of extended header section in archive", nullptr},
    {"ExtendedHeaderRunsPastTheEnd", [] { return Level1With({}, 50).substr(0, 40); }, Error<ECompLHAInvalidHeader>(),
     "Unexpected end of extended header section in archive", nullptr},
    {"NextSizeOne", [] { return Level1With({std::string("\x7F", 1)}, 1); }, Error<ECompLHAInvalidHeader>(),
     "Invalid extended header size 1 in archive", nullptr},
    {"NextSizeTwo", [] { return Level1With({std::string("\x7F", 1)}, 2); }, Error<ECompLHAInvalidHeader>(),
     "Invalid extended header size 2 in archive", nullptr},
    {"ExtendedHeadersLongerThanThePackedSize",
     [] { return Level1With({std::string("\x7F") + std::string(40, 'e')}, -1, false); }, Error<ECompLHAInvalidHeader>(),
     "Extended headers run past the packed data in archive", nullptr},
    {"LongChainOfEmptyExtendedHeaders",
     [] { return Level1With(std::vector<std::string>(20000, std::string("\x7F", 1))); }, nullptr, "", nullptr},
    {"Level2", [] { THeaderSpec h; h.LevelByte = 2; return Member(h, "x", "x"); }, Error<ECompLHAInvalidHeaderLevel>(),
     "Unsupported header level in archive: 2", nullptr},
    {"Level3Protected", [] { THeaderSpec h; h.LevelByte = 0x83; return Member(h, "x", "x"); },
     Error<ECompLHAInvalidHeaderLevel>(), "Unsupported header level in archive: 131", nullptr},
    {"UnknownMethod", [] { THeaderSpec h; h.Method = "-lh7-"; return Member(h, "x", "x"); },
     Error<ECompLHAUnrecognizedCompressionMethod>(), "Unrecognized compression method: \"-lh7-\" in header", nullptr},
    {"UnknownOs", [] { THeaderSpec h; h.LevelByte = 1; h.OsId = 'X'; return Member(h, "x", "x"); },
     Error<ECompLHAInvalidHeader>(), "Unsupported OS mode in archive: X", nullptr},
    {"OverfullDecodeTable",
     [] { return Lh5Member(TBitBuilder().Put(16, 1).Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Bytes(), 10); },
     nullptr, "Bad decode table in archive!", Error<ELZHBadDecodeTable>()},
    {"Lh5StreamEndsEarly", [] { return Lh5Member(TBitBuilder().Put(16, 100).Put(5, 0).Bytes(), 100); }, nullptr,
     "Bad CRC during expansion -- data may be invalid", Error<ECompLHABadCRC>()},
    {"Lh1StreamEndsEarly",
     [] {
         THeaderSpec h;
         h.Method = "-lh1-";
         h.Packed = 1;
         h.Expanded = 500;
         return h.Bytes() + "\xFF" + kEndMarker;
     },
     nullptr, "", Error<ECompLHABadCRC>()},
    {"ExpandedSize4GiBWithAFewBytes",
     [] {
         // One block states 65535 codes, and its tables hold a single code each, which takes no
         // bits to read. A few bytes could therefore give megabytes of output. The stated size is
         // above the limit, so the member is refused before any of this is expanded.
         return Lh5Member(TBitBuilder().Put(16, 65535).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 509).Put(4, 0).Put(4, 0).Bytes(),
                          0xFFFFFFFFu);
     },
     nullptr, "The member A.TXT would expand to 4294967295 bytes, more than the limit of 1073741824 bytes",
     Error<ECompLHAMemberTooLarge>()},
    {"RleRunPastTheExpandedSize",
     [] {
         // The three bytes mean "A", the run mark 0x94 and a count of 255 that includes the first
         // "A". The header states 3 bytes, so the run must be cut there. The result "AAA" then
         // fits the CRC and the extraction succeeds.
         THeaderSpec h;
         h.Method = "-rle-";
         h.Packed = 3;
         h.Expanded = 3;
         h.Crc = ReferenceCrc16("AAA");
         return h.Bytes() + "\x41\x94\xFF" + kEndMarker;
     },
     nullptr, "", nullptr},
};

class HostileArchive : public testing::TestWithParam<THostile> {};

} // namespace

// Writes the case to a file, scans it, and extracts every listed member if the scan went through.
// Both paths compare the exact error type, and the message where the table gives one.
TEST_P(HostileArchive, GivesItsErrorAndNeverMoreThanTheExpandedSize)
{
    const THostile& c = GetParam();
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("hostile.lzh");
    WriteFile(lha.ArchiveName, c.Archive());
    if (c.ScanError) {
        try {
            lha.ScanArchive();
            FAIL() << "the scan succeeded";
        } catch (const std::exception& e) {
            EXPECT_EQ(typeid(e), *c.ScanError) << e.what();
            if (!c.Message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.Message);
            }
        }
        // A failed scan must not leave the members it had read so far, or a caller could work with
        // a partial directory.
        EXPECT_TRUE(lha.MemberNames().empty());
        EXPECT_TRUE(lha.MemberInfos().empty());
        return;
    }
    ASSERT_TRUE(lha.ScanArchive());
    for (std::size_t i = 0; i < lha.MemberNames().size(); ++i) {
        TMemoryStream out;
        try {
            lha.ExtractMemberToStream(lha.ArchiveName, out, lha.MemberNames()[i]);
            EXPECT_EQ(c.ExtractError, nullptr) << "no error";
        } catch (const std::exception& e) {
            ASSERT_NE(c.ExtractError, nullptr) << e.what();
            EXPECT_EQ(typeid(e), *c.ExtractError) << e.what();
            if (!c.Message.empty()) {
                EXPECT_EQ(std::string(e.what()), c.Message);
            }
        }
        // Holds after a failed extraction too: what was written before the error may not exceed
        // the size the directory states.
        EXPECT_LE(out.Size(), lha.MemberInfos()[i].ExpandedSize);
        // The most that one lh5 block can give: 65535 codes of 256 bytes each, or 16,776,960
        // bytes.
        EXPECT_LE(out.Size(), 65535u * 256u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HostileArchive, ChecksumErrorsNameTheComputedSum)
{
    TTempDir dir;
    for (const int level : {0, 1}) {
        THeaderSpec h;
        h.LevelByte = static_cast<std::uint8_t>(level);
        const std::string good = Member(h, "x", "x");
        // Byte 1 of the header is its checksum. It is taken from a member built before
        // ChecksumDelta is set, so it is the right sum. The cast keeps values above 127 from
        // turning negative where char is signed.
        const unsigned computed = static_cast<unsigned char>(good[1]);
        h.ChecksumDelta = 1;
        TCompLHA lha;
        lha.ArchiveName = dir.File("x.lzh");
        WriteFile(lha.ArchiveName, Member(h, "x", "x"));
        try {
            lha.ScanArchive();
            FAIL() << "no error";
        } catch (const ECompLHABadChecksum& e) {
            // The number in the message is the sum computed from the header and not the wrong one
            // stored in it. The wording depends on the level: "LHA" for level 1, "LHARC" for level
            // 0.
            EXPECT_EQ(std::string(e.what()), std::string(level == 1 ? "Bad checksum in LHA archive header: "
                                                                    : "Bad checksum in LHARC archive header: ") +
                                                 std::to_string(computed));
        }
    }
}

// Cuts one archive at many lengths and allows three outcomes: the member is not listed, it expands
// completely, or it ends with the CRC error after a correct beginning. Any other exception fails
// the test.
TEST(HostileArchive, TruncatedAnywhereNeverCrashesOrGivesWrongData)
{
    TTempDir dir;
    TCompLHA writer;
    TMemoryStream archive;
    const std::string a = CsvText(20000, 11);
    const std::string b = RandomBytes(300, 12);
    TMemoryStream sa(a), sb(b);
    writer.AppendMember(archive, sa, colh5, "A.LAB");
    writer.AppendMember(archive, sb, colh5, "B.BIN");
    // Switches the same writer to level 1 for the last member, so the archive mixes both header
    // levels and three kinds of data.
    writer.ArchiveType = caLHA;
    TMemoryStream sc(a.substr(0, 5000));
    writer.AppendMember(archive, sc, colh1, "Dir\\C.LAB");
    const std::string whole = archive.Bytes();

    // Tries every length up to 50, where the first header lies, and then goes on in steps of about
    // 2 percent: from 100 the next cut is 103, from 5000 it is 5101. This keeps the number of runs
    // small.
    for (std::size_t cut = 0; cut < whole.size(); cut += 1 + cut / 50) {
        TMemoryStream partial(whole.substr(0, cut));
        TCompLHA lha;
        try {
            lha.ScanArchive(partial);
        } catch (const ECompLHAInvalidHeader&) {
            continue; // cut inside a level-1 header
        }
        for (std::size_t i = 0; i < lha.MemberNames().size(); ++i) {
            TMemoryStream out;
            const std::string expected = i == 0 ? a : i == 1 ? b : a.substr(0, 5000);
            try {
                lha.ExtractMemberToStream(partial, out, lha.MemberNames()[i]);
                EXPECT_EQ(out.Bytes(), expected) << "cut " << cut;
            } catch (const ECompLHABadCRC&) {
                // The data written before the error must be a true prefix of the content. Wrong
                // bytes are not excused by the error that follows.
                EXPECT_EQ(out.Bytes(), expected.substr(0, out.Bytes().size())) << "cut " << cut;
            }
        }
    }
}

// --- the older multi-file format ---

namespace {

// Builds an archive of the older format: 21 bytes of file header with the multi-file flag at byte
// 12, then for each member a header of 25 bytes, the name and the packed data, without an end
// marker. The tuple holds name, method code, packed data, expanded content and lock value. Numbers
// are stored with the low byte first.
std::string QzraArchive(std::uint8_t multiFile, const std::vector<std::tuple<std::string, int, std::string, std::string, std::int32_t>>& members,
                        int checkDelta = 0)
{
    std::string s = std::string("QZRA\x1A", 5) + std::string(16, '\0');
    s[12] = static_cast<char>(multiFile);
    for (const auto& [name, code, packed, content, lock] : members) {
        // The check value is the plain sum of the expanded bytes, of which the low 16 bits are
        // stored. A checkDelta other than 0 makes it wrong for every member.
        unsigned sum = 0;
        for (const char ch : content)
            sum += static_cast<unsigned char>(ch);
        sum += static_cast<unsigned>(checkDelta);
        std::string h(25, '\0');
        h[0] = static_cast<char>(name.size());
        h[6] = 0x20;
        for (int k = 0; k < 4; ++k) {
            h[8 + k] = static_cast<char>((content.size() >> (8 * k)) & 0xFF);
            h[12 + k] = static_cast<char>((packed.size() >> (8 * k)) & 0xFF);
            // The lock is converted to unsigned before the shifts, so -1 is stored as four bytes
            // of 0xFF.
            h[21 + k] = static_cast<char>((static_cast<std::uint32_t>(lock) >> (8 * k)) & 0xFF);
        }
        h[16] = static_cast<char>(code);
        h[17] = static_cast<char>(sum & 0xFF);
        h[18] = static_cast<char>((sum >> 8) & 0xFF);
        s += h + name + packed;
    }
    return s;
}

// The packed data of a member written with the method (behind its 25-byte
// level-0 header, before the end marker).
std::string Packed(const std::string& content, TCompLHACompressionMethod method)
{
    // The content must shrink with the method asked for. Otherwise AppendMember stores it, and the
    // bytes returned would not fit the method code the caller writes beside them. The name "x" is
    // one character long, which gives the 24 + 1 bytes cut off in front. The last 1 is the end
    // marker.
    TCompLHA lha;
    TMemoryStream archive, source(content);
    lha.AppendMember(archive, source, method, "x");
    return archive.Bytes().substr(24 + 1, archive.Bytes().size() - 24 - 1 - 1);
}

} // namespace

// The codes 0, 1, 2 and 4 must appear as the methods lh0, rle, lh1 and lh5, and the data expands
// with the same decoders. In RUN.TXT the count 5 includes the literal "A" before the mark, so the
// result is five letters. A lock value of -1 is accepted like 0.
TEST(OlderFormat, IsListedAndExpandedWithTheByteSumButNeverAltered)
{
    TTempDir dir;
    const std::string text = CsvText(5000, 21);
    const std::string archive = QzraArchive(
        1, {{"STORED.TXT", 0, "stored", "stored", 0}, {"RUN.TXT", 1, "\x41\x94\x05", "AAAAA", 0},
            {"TABLE.LAB", 4, Packed(text, colh5), text, -1}, {"RING.LAB", 2, Packed(text, colh1), text, 0}});
    TCompLHA lha;
    lha.ArchiveName = dir.File("old.Kalvuna");
    WriteFile(lha.ArchiveName, archive);
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), (std::vector<std::string>{"STORED.TXT", "RUN.TXT", "TABLE.LAB", "RING.LAB"}));
    EXPECT_EQ(CompLHAMethodId(lha.MemberInfos()[0].MethodIndex), std::string("-lh0-"));
    EXPECT_EQ(CompLHAMethodId(lha.MemberInfos()[1].MethodIndex), std::string("-rle-"));
    EXPECT_EQ(CompLHAMethodId(lha.MemberInfos()[2].MethodIndex), std::string("-lh5-"));
    EXPECT_EQ(CompLHAMethodId(lha.MemberInfos()[3].MethodIndex), std::string("-lh1-"));
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "run.txt"), "AAAAA");
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "TABLE.LAB"), text);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "RING.LAB"), text);

    try {
        Add(lha, lha.ArchiveName, "x", "NEW.TXT");
        FAIL() << "added";
    } catch (const ECompLHAInvalidHeader& e) {
        EXPECT_STREQ(e.what(), "Cannot alter TQzrapack archives!");
    }
    // Even a pattern that matches everything must not start a rewrite, since the new archive would
    // be in the other format. The comparison with the original bytes covers the refused add as
    // well.
    lha.FilesToProcess = {"*"};
    EXPECT_THROW(lha.DeleteMembers(), ECompLHAInvalidHeader);
    EXPECT_EQ(ReadFile(lha.ArchiveName), archive);

    // A wrong byte sum is an error, except for stored members.
    WriteFile(lha.ArchiveName, QzraArchive(1, {{"S", 0, "abc", "abc", 0}, {"R", 1, "xyz", "xyz", 0}}, 1));
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "S"), "abc");
    // "xyz" holds no run mark and expands to itself. Its bytes add up to 363, but the header says
    // 364.
    EXPECT_THROW(ExtractOrThrow(lha, lha.ArchiveName, "R"), ECompLHABadCRC);
}

TEST(OlderFormat, RefusalsHaveTheirMessages)
{
    TTempDir dir;
    // Each archive has one property the reader refuses: the multi-file flag is 0, the lock value
    // is 1, or the method code is 3. All three are refused by the scan, before any extraction.
    const std::pair<std::string, std::string> cases[] = {
        {QzraArchive(0, {{"A", 0, "a", "a", 0}}), "TQzrapack archive type must be multi-file"},
        {QzraArchive(1, {{"A", 0, "a", "a", 1}}), "Sorry - can't handle locked TQzrapack archives"},
        {QzraArchive(1, {{"A", 3, "a", "a", 0}}), "Sorry - can't handle custom TQzrapack compression method"},
    };
    for (const auto& [archive, message] : cases) {
        TCompLHA lha;
        lha.ArchiveName = dir.File("old.Kalvuna");
        WriteFile(lha.ArchiveName, archive);
        try {
            lha.ScanArchive();
            FAIL() << message;
        } catch (const ECompLHAError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// --- name patterns ---

struct TPatternCase {
    const char* Pattern;
    const char* Name;
    bool Matches;
};

class NamePattern : public testing::TestWithParam<TPatternCase> {};

// The pattern is the first argument and the name the second. The order matters, because '*' and
// '?' have a meaning in the pattern only.
TEST_P(NamePattern, Matches)
{
    EXPECT_EQ(CompLHANameMatches(GetParam().Pattern, GetParam().Name), GetParam().Matches)
        << GetParam().Pattern << " / " << GetParam().Name;
}

// The cases fix these rules: the directory parts must agree, a pattern without an extension
// matches any extension, and the name is split at its last dot, so "a.*" does not match A.B.C. The
// bytes 0xD7 and 0xF7 lie 0x20 apart like a pair of letters but are signs, so they do not fold.
// The tests are numbered because patterns hold characters a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamePattern,
    testing::Values(TPatternCase{"*", "Probe.LAB", true}, TPatternCase{"*", "NOEXT", true},
                    TPatternCase{"*", "Dir\\Probe.LAB", false}, // the directory parts differ
                    TPatternCase{"dir\\*", "DIR\\Probe.LAB", true},
                    TPatternCase{"*.lab", "Probe.LAB", true}, TPatternCase{"*.lab", "Probe.LA2", false},
                    TPatternCase{"probe.la?", "PROBE.LA2", true}, TPatternCase{"pro*.lab", "Probe.LAB", true},
                    TPatternCase{"pro*.lab", "Pr.LAB", false}, TPatternCase{"probe", "Probe.anything", true},
                    TPatternCase{"probe.lab", "Probe.LABX", false}, TPatternCase{"?robe.lab", "Xrobe.lab", true},
                    // A leading '*' of a longer part is an ordinary character.
                    TPatternCase{"*obe.lab", "Probe.LAB", false}, TPatternCase{"*obe.lab", "*obe.lab", true},
                    TPatternCase{"\xC4*.txt", "\xE4rger.TXT", true}, // Windows-1252 letters fold too
                    TPatternCase{"\x8A*.txt", "\x9A.TXT", true}, TPatternCase{"\xD7.txt", "\xF7.TXT", false},
                    TPatternCase{"a.b.c", "A.B.C", true}, TPatternCase{"a.*", "A.B.C", false}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TCompLHA, EachOperationStartsUncancelledAndTheProgressCallbackCanCancel)
{
    TTempDir dir;
    TCompLHA lha;
    const std::string path = dir.File("x.Kalvuna");
    const std::string content = CsvText(200000, 31);
    lha.CancelRequested = true; // left over from an earlier operation
    Add(lha, path, content, "A.LAB");
    EXPECT_EQ(ExtractOrThrow(lha, path, "A.LAB"), content);

    std::vector<int> seen;
    // Cancels only between 0 and 100, so the first call with 0 goes through and a later one stops
    // the work. The content must be large enough for a report in between, or nothing would be
    // cancelled.
    lha.OnShowProgress = [&](int& percent) {
        seen.push_back(percent);
        if (percent > 0 && percent < 100)
            lha.CancelRequested = true;
    };
    TMemoryStream out;
    EXPECT_THROW(lha.ExtractMemberToStream(path, out, "A.LAB"), ECompLHAOperationAborted);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0);

    // A cancelled add leaves the archive as it was.
    const std::string before = ReadFile(path);
    seen.clear();
    // The callback is still set and cancels this add too. The aborted extraction left
    // CancelRequested at true, which the add must reset at its start before the callback sets it
    // again.
    EXPECT_THROW(Add(lha, path, content, "B.LAB"), ECompLHAOperationAborted);
    EXPECT_EQ(ReadFile(path), before);
}

// --- files that replace the archive ---

#ifndef _WIN32
namespace {

// Masks out the file type and keeps the permission bits with the set-id and sticky bits. The
// structure starts zeroed, so a failed stat gives mode 0 besides the reported failure.
mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

} // namespace
#endif

// A newly made file gets its mode from the umask, usually readable for others. The mode is
// therefore narrowed to 0600 first and checked after the delete and again after the add, as either
// could put a new file in the archive's place.
TEST(ReplacingTheArchive, DeleteAndAddKeepAPrivateArchivePrivate)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permission bits";
#else
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("Probe.Kalvuna");
    Add(lha, lha.ArchiveName, "table", "Probe.LAB");
    ASSERT_EQ(::chmod(lha.ArchiveName.c_str(), 0600), 0);
    lha.FilesToProcess = {"*"};
    lha.DeleteMembers();
    EXPECT_EQ(ModeOf(lha.ArchiveName), 0600u);
    Add(lha, lha.ArchiveName, "new table", "Probe.LAB");
    EXPECT_EQ(ModeOf(lha.ArchiveName), 0600u);
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "Probe.LAB"), "new table");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Probe.Kalvuna"});
#endif
}

// Files named like the temporary files of old: the archive itself, and links
// planted at the names a delete once wrote to.
TEST(ReplacingTheArchive, NothingButTheArchiveIsWrittenOrRemoved)
{
#ifdef _WIN32
    GTEST_SKIP() << "plants symbolic links, which the Windows tests cannot make";
#else
    TTempDir dir;
    const std::string victim = dir.File("victim");
    WriteFile(victim, "the victim's bytes");
    // The cases pair archive names with names that could be derived from them by changing or
    // adding an extension. In two of them the archive itself already ends in .$$$ or .part, so a
    // fixed temporary name could fall on the archive or on the planted link.
    struct TCase {
        std::string Archive;
        std::string Planted; // a link to the victim, or nothing
    } cases[] = {{"data.$$$", ""}, {"lab.Kalvuna", "lab.$$$"}, {"x.part", "x.part.part"}, {"Probe", "Probe.$$$"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Archive);
        TCompLHA lha;
        lha.ArchiveName = dir.File(c.Archive);
        Add(lha, lha.ArchiveName, "a", "A.TXT");
        Add(lha, lha.ArchiveName, "b", "B.TXT");
        if (!c.Planted.empty())
            std::filesystem::create_symlink(victim, dir.File(c.Planted));
        lha.FilesToProcess = {"A.TXT"};
        lha.DeleteMembers();
        Add(lha, lha.ArchiveName, "c", "C.TXT");
        ASSERT_TRUE(lha.ScanArchive());
        EXPECT_EQ(lha.MemberNames(), (std::vector<std::string>{"B.TXT", "C.TXT"}));
        EXPECT_EQ(ReadFile(victim), "the victim's bytes");
        // The link must still be a link: writing through it would change the victim, and renaming
        // over it would replace it. Only both checks together exclude both.
        if (!c.Planted.empty()) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir.File(c.Planted)));
        }
    }
    // The full listing shows that no other file was left in the folder by any of the cases.
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"Probe", "Probe.$$$", "data.$$$", "lab.$$$",
                                                                   "lab.Kalvuna", "victim", "x.part", "x.part.part"}));
#endif
}

TEST(ReplacingTheArchive, AFailedWriteLeavesTheArchiveAsItWasAndNoTemporaryFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX file-size limit and the user nobody";
#else
    TTempDir dir;
    TCompLHA lha;
    lha.ArchiveName = dir.File("x.Kalvuna");
    // Random bytes do not shrink and are stored, which makes the sizes predictable: 24 + 5 + 20000
    // + 1 = 20030 bytes. With the limit 1000 bytes above that, a copy fits, but the 40059 bytes
    // with a second member do not.
    Add(lha, lha.ArchiveName, RandomBytes(20000, 1), "A.BIN");
    const std::string before = ReadFile(lha.ArchiveName);
    {
        // Room for a copy of the archive, not for the new member as well.
        const test_support::TFileSizeLimit limit(before.size() + 1000);
        try {
            Add(lha, lha.ArchiveName, RandomBytes(20000, 2), "B.BIN");
            ADD_FAILURE() << "no error";
        } catch (const ECompLHAInsufficientDiskSpace& e) {
            EXPECT_STREQ(e.what(), "Disk protected or full during compression");
        }
    }
    {
        // Not even room for the copy: add and delete both fail.
        const test_support::TFileSizeLimit limit(before.size() / 2);
        EXPECT_THROW(Add(lha, lha.ArchiveName, "x", "C.TXT"), ECompLHAInsufficientDiskSpace);
        // The pattern matches no member, yet the delete still writes a copy and so meets the
        // limit. Only an empty list of patterns skips the rewrite. The delete reports the stream's
        // write error, while the add turns it into its own disk-space error.
        lha.FilesToProcess = {"nothing"};
        EXPECT_THROW(lha.DeleteMembers(), EStreamWriteError);
    }
    EXPECT_EQ(ReadFile(lha.ArchiveName), before);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"x.Kalvuna"});

    // A folder the user may not write to, run as an unprivileged user: an
    // archive the user may not write is refused before anything is written.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    // With the folder at 0755 and the archive at 0644, the other user can read both but can
    // neither write the archive nor make a file beside it.
    ASSERT_EQ(::chmod(lha.ArchiveName.c_str(), 0644), 0);
    // Reports the outcome as a number: 1 for a successful add, 2 for an open error that says
    // permission was denied, 3 for any other open error.
    const auto addAsNobody = [&] {
        return test_support::RunUnprivileged([&] {
            try {
                Add(lha, lha.ArchiveName, "x", "C.TXT");
            } catch (const EFileOpenError& e) {
                return std::string(e.what()).find("Permission denied") != std::string::npos ? 2 : 3;
            }
            return 1;
        });
    };
    EXPECT_EQ(addAsNobody(), 2) << "1: the add succeeded; 3: another error";
    EXPECT_EQ(ReadFile(lha.ArchiveName), before);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"x.Kalvuna"});

    // One the user may write is changed in place, as no new file can be made beside it.
    ASSERT_EQ(::chmod(lha.ArchiveName.c_str(), 0666), 0);
    struct stat old {};
    ASSERT_EQ(::stat(lha.ArchiveName.c_str(), &old), 0);
    EXPECT_EQ(addAsNobody(), 1) << "2, 3: refused";
    struct stat now {};
    ASSERT_EQ(::stat(lha.ArchiveName.c_str(), &now), 0);
    // The same inode means the file was written in place. A new file renamed over the old one
    // would have another.
    EXPECT_EQ(now.st_ino, old.st_ino);
    // The last byte is left out because it was the end marker, which the first byte of the new
    // member replaces.
    EXPECT_EQ(ReadFile(lha.ArchiveName).substr(0, before.size() - 1), before.substr(0, before.size() - 1));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"x.Kalvuna"});
#endif
}

// An archive past 4 GiB, made sparse: a stored member of almost 4 GiB, then a
// small one whose header lies behind the 4 GiB mark.
TEST(LargeArchive, AHeaderPast4GiBIsReadWhereItIs)
{
    TTempDir dir;
    const std::string path = dir.File("big.lzh");
    THeaderSpec big;
    big.Name = "BIG.BIN";
    // The largest size the 32-bit field can state. The CRC of this member does not matter, as it
    // is never extracted.
    big.Packed = big.Expanded = 0xFFFFFFFFu;
    const std::string bigHeader = big.Bytes();
    THeaderSpec small;
    small.Name = "SMALL.TXT";
    small.Packed = small.Expanded = 4;
    small.Crc = ReferenceCrc16("tail");
    const std::string tail = small.Bytes() + "tail" + kEndMarker;
    // Added in 64 bits, since the sum no longer fits into 32: the header takes 24 + 7 = 31 bytes,
    // and 31 + 4294967295 = 4294967326.
    const std::uint64_t smallAt = bigHeader.size() + std::uint64_t{big.Packed};
#ifdef _WIN32
    {
        // Sparse where Wine runs it on a Linux file system; a real NTFS writes the zeros.
        std::ofstream out(PathFromText(path), std::ios::binary | std::ios::trunc);
        out.write(bigHeader.data(), static_cast<std::streamsize>(bigHeader.size()));
        out.seekp(static_cast<std::streamoff>(smallAt));
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(out.good());
    }
#else
    {
        const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(handle, 0);
        // Only the header and the tail are written, each at its own offset. The gap between them
        // stays a hole that reads as zeros and takes hardly any disk space where the file system
        // supports sparse files.
        ASSERT_EQ(::pwrite(handle, bigHeader.data(), bigHeader.size(), 0), static_cast<ssize_t>(bigHeader.size()));
        ASSERT_EQ(::pwrite(handle, tail.data(), tail.size(), static_cast<off_t>(smallAt)), static_cast<ssize_t>(tail.size()));
        ::close(handle);
    }
#endif
    ASSERT_GT(smallAt, 0xFFFFFFFFu);

    TCompLHA lha;
    lha.ArchiveName = path;
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberNames(), (std::vector<std::string>{"BIG.BIN", "SMALL.TXT"}));
    // The header of SMALL.TXT takes 24 + 9 = 33 bytes, so its data begins at 4294967359. An offset
    // kept in 32 bits would wrap around to a small number.
    EXPECT_EQ(lha.MemberInfos()[1].DataOffset, smallAt + small.Bytes().size());
    EXPECT_EQ(ExtractOrThrow(lha, path, "SMALL.TXT"), "tail");

    // Deleting the big member copies only the small one.
    lha.FilesToProcess = {"BIG.BIN"};
    lha.DeleteMembers();
    // What remains is the small member with its marker, 38 bytes in all.
    EXPECT_EQ(ReadFile(path), tail);
}

// Checks both sides of the limit: exactly the limit is allowed, one byte more is refused. Every
// member holds only 4 stored bytes, so the allowed case ends with the CRC error instead of writing
// a gigabyte. That error shows that the size check let it pass. No scan is needed beforehand, as
// the extraction finds the member itself.
TEST(MemberSizeLimit, AMemberStatingMoreThanTheLimitIsRefusedBeforeExpanding)
{
    struct TCase {
        std::uint32_t Expanded;
        bool Refused;
    } cases[] = {{static_cast<std::uint32_t>(kCompLHAMaxExpandedSize), false},
                 {static_cast<std::uint32_t>(kCompLHAMaxExpandedSize) + 1, true},
                 {0xFFFFFFFFu, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Expanded);
        THeaderSpec h;
        h.Method = "-lh0-";
        h.Packed = 4;
        h.Expanded = c.Expanded;
        TMemoryStream archive(h.Bytes() + "data" + kEndMarker);
        TMemoryStream out;
        TCompLHA lha;
        try {
            lha.ExtractMemberToStream(archive, out, "A.TXT");
            ADD_FAILURE() << "no error";
        } catch (const ECompLHAMemberTooLarge& e) {
            EXPECT_TRUE(c.Refused);
            EXPECT_EQ(std::string(e.what()), "The member A.TXT would expand to " + std::to_string(c.Expanded) +
                                                 " bytes, more than the limit of 1073741824 bytes");
        } catch (const ECompLHABadCRC&) {
            EXPECT_FALSE(c.Refused); // stored data shorter than stated
        }
        EXPECT_LE(out.Size(), 4u);
    }
}

#ifdef _WIN32
// The archive's name is UTF-8 text on Windows: a folder and a file with
// blanks and umlauts are opened, replaced and read back under their names.
TEST(ArchiveOnWindows, NamesWithBlanksAndUmlautsAreTheirOwnFiles)
{
    TTempDir dir;
    // Built from wide text, so the name does not depend on the code page of the system. PathText
    // then turns the path into the text form that ArchiveName takes.
    const std::filesystem::path folder = dir.Path() / std::filesystem::path(L"Ringversuch Öl");
    std::filesystem::create_directories(folder);
    TCompLHA lha;
    lha.ArchiveName = PathText(folder / std::filesystem::path(L"Prüfung Maß.Kalvuna"));
    Add(lha, lha.ArchiveName, "table", "Probe.LAB");
    Add(lha, lha.ArchiveName, "settings", "Probe.LA2");
    ASSERT_TRUE(lha.ScanArchive());
    EXPECT_EQ(lha.MemberNames(), (std::vector<std::string>{"Probe.LAB", "Probe.LA2"}));
    lha.FilesToProcess = {"Probe.LAB"};
    lha.DeleteMembers();
    EXPECT_EQ(ExtractOrThrow(lha, lha.ArchiveName, "Probe.LA2"), "settings");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"Prüfung Maß.Kalvuna"});
    // Held open, it is in use for the next operation, as on Linux.
    TFileStream holder(lha.ArchiveName, TFileStream::TMode::Read);
    EXPECT_THROW(Add(lha, lha.ArchiveName, "more", "B.TXT"), EFileOpenError);
}
#endif
