// Peers, both ways: what we write, lhasa and bsdtar read back identically;
// what jlha writes, we read identically. The tools come from
// scripts/install-deps; a missing tool fails the test instead of skipping it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "comp_lha.h"
#include "test_support.h"

using namespace archive_test;

namespace {

void RequireTool(const std::string& tool)
{
    const std::string path = "/usr/bin/" + tool;
    ASSERT_EQ(access(path.c_str(), X_OK), 0)
        << "the peer tool " << path << " is missing; scripts/install-deps installs it (packages lhasa, "
           "libarchive-tools, jlha-utils)";
}

struct TContent {
    std::string Name;
    std::string Bytes;
};

std::vector<TContent> Contents(bool withDirectory)
{
    std::vector<TContent> c = {
        {"EMPTY.TXT", ""},
        {"One.bin", "x"},
        {"Hundred.txt", std::string(100, 'a')},
        {"Shift_8449.LAB", CsvText(8449, 1)},
        {"Ringversuch_2026.LAB", CsvText(300000, 2)},
        {"Repeats.bin", BinaryWithRepeats(300000, 3)},
        {"Random.bin", RandomBytes(20000, 4)},
    };
    if (withDirectory)
        c.push_back({"Daten\\Probe.LA2", "[General]\r\nName=Probe\r\n"});
    return c;
}

// lhasa and bsdtar show a level-1 directory with '/'.
std::string PeerName(std::string name)
{
    for (char& ch : name)
        if (ch == '\\')
            ch = '/';
    return name;
}

// Where the peers disagree with the container: lhasa takes a name without
// lower-case letters from an MS-DOS header for a DOS name and shows it in lower
// case. The archive keeps the name exactly as given (bsdtar and our reader
// show "EMPTY.TXT"); only lhasa's view of it differs.
std::string LhasaName(const std::string& name)
{
    std::string peer = PeerName(name);
    if (std::none_of(peer.begin(), peer.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
        for (char& ch : peer)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch + 32);
    return peer;
}

struct TOurArchive {
    TCompLHACompressionMethod Method;
    TCompLHAArchiveType Type;
};

class OurArchive : public testing::TestWithParam<TOurArchive> {};

} // namespace

TEST_P(OurArchive, IsTestedListedAndExtractedByLhasaAndBsdtar)
{
    RequireTool("lhasa");
    RequireTool("bsdtar");
    const TOurArchive p = GetParam();
    TTempDir dir;
    const std::string path = dir.File("ours.lzh");
    TCompLHA lha;
    lha.ArchiveType = p.Type;
    const auto contents = Contents(p.Type == caLHA);
    for (const auto& c : contents) {
        TMemoryStream source(c.Bytes);
        lha.AddStreamAsMember(path, source, p.Method, c.Name);
    }

    const TProcessResult test = RunProgram({"lhasa", "t", path});
    EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
    for (const auto& c : contents)
        EXPECT_NE(test.Out.find(LhasaName(c.Name) + "\t- Tested"), std::string::npos) << c.Name << "\n" << test.Out;
    EXPECT_EQ(test.Out.find("CRC"), std::string::npos) << test.Out;

    const TProcessResult list = RunProgram({"lhasa", "l", path});
    EXPECT_EQ(list.ExitCode, 0);
    for (const auto& c : contents) {
        SCOPED_TRACE(c.Name);
        EXPECT_NE(list.Out.find(LhasaName(c.Name)), std::string::npos);
        const TProcessResult printed = RunProgram({"lhasa", "pq", path, LhasaName(c.Name)});
        EXPECT_EQ(printed.ExitCode, 0);
        EXPECT_TRUE(printed.Out == c.Bytes) << "lhasa expands " << printed.Out.size() << " bytes instead of " << c.Bytes.size();
    }

    // libarchive has no "-lh1-" decoder, so bsdtar reads "-lh0-" and "-lh5-" archives only.
    if (p.Method == colh1)
        return;
    const TProcessResult names = RunProgram({"bsdtar", "-tf", path});
    EXPECT_EQ(names.ExitCode, 0) << names.Err;
    std::string expectedNames;
    for (const auto& c : contents)
        expectedNames += PeerName(c.Name) + "\n";
    EXPECT_EQ(names.Out, expectedNames);
    for (const auto& c : contents) {
        const TProcessResult printed = RunProgram({"bsdtar", "-xOf", path, PeerName(c.Name)});
        EXPECT_EQ(printed.ExitCode, 0) << printed.Err;
        EXPECT_TRUE(printed.Out == c.Bytes) << c.Name << ": bsdtar expands " << printed.Out.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OurArchive,
                         testing::Values(TOurArchive{colh5, caLHARC}, TOurArchive{colh5, caLHA},
                                         TOurArchive{colh0, caLHARC}, TOurArchive{colh0, caLHA},
                                         TOurArchive{colh1, caLHARC}, TOurArchive{colh1, caLHA}),
                         [](const auto& info) {
                             return std::string(CompLHAMethodId(info.param.Method)).substr(1, 3) +
                                    (info.param.Type == caLHA ? "_level1" : "_level0");
                         });

TEST(JlhaArchive, Level0Lh5AndLh0AreListedAndExtractedByUs)
{
    RequireTool("jlha");
    TTempDir dir;
    std::vector<TContent> contents = Contents(false);
    std::vector<std::string> names;
    for (const auto& c : contents) {
        WriteFile(dir.File(c.Name), c.Bytes);
        names.push_back(c.Name);
    }
    // "0" asks jlha for level-0 headers, "z" for stored members.
    for (const std::string command : {"a0q", "az0q"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> argv = {"jlha", command, "peer.lzh"};
        argv.insert(argv.end(), names.begin(), names.end());
        const TProcessResult made = RunProgram(argv, dir.Path().string());
        ASSERT_EQ(made.ExitCode, 0) << made.Out << made.Err;

        TCompLHA lha;
        lha.ArchiveName = dir.File("peer.lzh");
        ASSERT_TRUE(lha.ScanArchive());
        ASSERT_EQ(lha.MemberNames(), names);
        bool anyLh5 = false;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            SCOPED_TRACE(contents[i].Name);
            const TCompLHAFileInfo& info = lha.MemberInfos()[i];
            EXPECT_EQ(info.HeaderLevel, 0);
            EXPECT_EQ(info.ExpandedSize, contents[i].Bytes.size());
            EXPECT_EQ(info.CRC, ReferenceCrc16(contents[i].Bytes));
            anyLh5 = anyLh5 || info.MethodIndex == kMethodLh5;
            if (command == "az0q") {
                EXPECT_EQ(info.MethodIndex, kMethodLh0);
            }
            TMemoryStream out;
            lha.ExtractMemberToStream(lha.ArchiveName, out, lha.MemberNames()[i]);
            EXPECT_TRUE(out.Bytes() == contents[i].Bytes);
        }
        EXPECT_EQ(anyLh5, command == "a0q");
        std::filesystem::remove(dir.File("peer.lzh"));
    }
}

TEST(JlhaArchive, WhereJlhaDisagreesThePartsHold)
{
    RequireTool("jlha");
    TTempDir dir;
    WriteFile(dir.File("A.TXT"), "abc");
    WriteFile(dir.File("E.TXT"), "");

    // An empty file: jlha stores it as "-lh0-", we as "-lh5-" with no packed
    // data. Both are valid; our reader accepts jlha's form.
    ASSERT_EQ(RunProgram({"jlha", "a0q", "empty.lzh", "E.TXT"}, dir.Path().string()).ExitCode, 0);
    TCompLHA lha;
    lha.ArchiveName = dir.File("empty.lzh");
    ASSERT_TRUE(lha.ScanArchive());
    ASSERT_EQ(lha.MemberInfos().size(), 1u);
    EXPECT_EQ(lha.MemberInfos()[0].MethodIndex, kMethodLh0);

    // jlha's level-1 headers carry OS id 0 ("generic"); the container accepts
    // only "M" and "U", so such an archive is refused with a clear message.
    ASSERT_EQ(RunProgram({"jlha", "a1q", "level1.lzh", "A.TXT"}, dir.Path().string()).ExitCode, 0);
    lha.ArchiveName = dir.File("level1.lzh");
    try {
        lha.ScanArchive();
        FAIL() << "jlha's level-1 archive was accepted";
    } catch (const ECompLHAInvalidHeader& e) {
        EXPECT_STREQ(e.what(), "Unsupported OS mode in archive: #0");
    }

    // jlha writes level 2 unless told otherwise; the container reads levels 0 and 1 only.
    ASSERT_EQ(RunProgram({"jlha", "aq", "level2.lzh", "A.TXT"}, dir.Path().string()).ExitCode, 0);
    lha.ArchiveName = dir.File("level2.lzh");
    EXPECT_THROW(lha.ScanArchive(), ECompLHAInvalidHeaderLevel);
}
