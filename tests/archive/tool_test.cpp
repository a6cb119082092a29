// kalvuna-tool's archive commands, run as a separate program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "comp_lha.h"
#include "../support/file_test_support.h"
#include "test_support.h"

using namespace archive_test;

namespace {

// In an English locale: the tool's own messages follow the locale.
TProcessResult Tool(std::vector<std::string> args)
{
    // LC_ALL and LC_MESSAGES take precedence over LANG, so they are removed first; otherwise a
    // German setting of the calling shell could change the texts compared below. The caller's
    // arguments end up after the tool's path.
    args.insert(args.begin(), {"env", "-u", "LC_ALL", "-u", "LC_MESSAGES", "LANG=C.UTF-8", KALVUNA_TOOL});
    return RunProgram(args);
}

} // namespace

// Takes one archive through its whole life. The steps build on each other: the listing expects the
// members in the order they were added, and the deletion at the end has to leave none of them.
TEST(KalvunaTool, AddListExtractDelete)
{
    TTempDir dir;
    const std::string archive = dir.File("Probe.Kalvuna");
    // The first argument is the length in bytes, which the listing below shows again as the
    // expanded size.
    const std::string table = CsvText(20000, 1);
    WriteFile(dir.File("table"), table);
    WriteFile(dir.File("one"), "1");
    WriteFile(dir.File("empty"), "");

    // No earlier step creates the archive, so this first add has to do it. No method is named
    // here, and the listing expects -lh5- for the table but -lh0-, plain storage, for the single
    // byte "1".
    EXPECT_EQ(Tool({"add", archive, "Probe.LAB", dir.File("table")}).ExitCode, 0);
    EXPECT_EQ(Tool({"add", archive, "Prüfung.LA2", dir.File("one")}).ExitCode, 0); // UTF-8 on the command line
    EXPECT_EQ(Tool({"add", "--method", "lh1", archive, "Empty.TXT", dir.File("empty")}).ExitCode, 0);

    // Names are stored in Windows-1252.
    EXPECT_NE(ReadFile(archive).find("Pr\xFC" "fung.LA2"), std::string::npos);

    // The packed size depends on the compressor, so it is read back through the library instead of
    // being fixed here. Index 0 is Probe.LAB, the first member added.
    TCompLHA lha;
    lha.ArchiveName = archive;
    ASSERT_TRUE(lha.ScanArchive());
    // Four hex digits and the closing zero. The padding matters: a CRC of 0, as for the empty
    // member, has to read 0000.
    char crc[5];
    std::snprintf(crc, sizeof crc, "%04x", ReferenceCrc16(table));
    const TProcessResult list = Tool({"list", archive});
    EXPECT_EQ(list.ExitCode, 0);
    // The columns are method, packed size, expanded size, CRC and name, separated by tabs. The
    // empty member keeps the -lh1- asked for, although there is nothing to pack.
    EXPECT_EQ(list.Out, "-lh5-\t" + std::to_string(lha.MemberInfos()[0].PackedSize) + "\t20000\t" + crc +
                            "\tProbe.LAB\n"
                            "-lh0-\t1\t1\t" + [] { char c[5]; std::snprintf(c, sizeof c, "%04x", ReferenceCrc16("1")); return std::string(c); }() +
                            "\tPrüfung.LA2\n"
                            "-lh1-\t0\t0\t0000\tEmpty.TXT\n");

    // The lower-case name has to find Probe.LAB. With no output path given, the member's bytes go
    // to standard output and nothing else may be mixed in.
    const TProcessResult toStdout = Tool({"extract", archive, "probe.lab"});
    EXPECT_EQ(toStdout.ExitCode, 0);
    EXPECT_EQ(toStdout.Out, table);
    EXPECT_EQ(Tool({"extract", archive, "Prüfung.LA2", dir.File("out")}).ExitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("out")), "1");

    // Without regard to case, the pattern covers Probe.LAB and Prüfung.LA2, and the plain name
    // takes the third member.
    EXPECT_EQ(Tool({"delete", archive, "*.la?", "empty.txt"}).ExitCode, 0);
    EXPECT_EQ(Tool({"list", archive}).Out, "");
    // An emptied archive stays as a file holding just the zero byte that ends the member list. The
    // archives built by hand in the tests below end with the same byte.
    EXPECT_EQ(ReadFile(archive), std::string(1, '\0'));
}

// An operation that fails gives status 1, its message on standard error and nothing on standard
// output.
TEST(KalvunaTool, ErrorsGiveTheMessageAndStatus1)
{
#ifdef _WIN32
    GTEST_SKIP() << "the cases expect the Linux system's own words for its errors";
#endif
    TTempDir dir;
    THeaderSpec bad;
    bad.ChecksumDelta = 1;
    const std::string member = Member(bad, "x", "x");
    WriteFile(dir.File("bad.Kalvuna"), member + std::string(1, '\0'));
    // Byte 1 of a member is the stored header checksum, here one too high because of
    // ChecksumDelta. Taking the 1 off gives the sum that the message reports. The cast keeps a
    // byte such as 0xE0 at 224 where char is signed.
    const unsigned computed = static_cast<unsigned char>(member[1]) - 1u;

    // The last case adds to the damaged archive but expects the complaint about the missing
    // source, so the source has to be opened before the archive's headers are judged.
    struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"list", dir.File("bad.Kalvuna")}, "Bad checksum in LHARC archive header: " + std::to_string(computed) + "\n"},
        {{"list", dir.File("missing.Kalvuna")}, "Cannot open file \"" + dir.File("missing.Kalvuna") + "\": No such file or directory\n"},
        {{"add", dir.File("bad.Kalvuna"), "X", dir.File("missing")},
         "Cannot open file \"" + dir.File("missing") + "\": No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const TProcessResult r = Tool(c.Args);
        EXPECT_EQ(r.ExitCode, 1) << c.Args[0];
        EXPECT_EQ(r.Err, c.Message);
        EXPECT_EQ(r.Out, "");
    }

    // A member that fails its CRC leaves no output file.
    THeaderSpec wrongCrc;
    // Both sizes match the five bytes of "hello" and the header checksum is left correct, so the
    // member is found and the error shows up only once its data has been expanded and the CRC
    // compared.
    wrongCrc.Packed = 5;
    wrongCrc.Expanded = 5;
    wrongCrc.Crc = 1;
    WriteFile(dir.File("crc.Kalvuna"), wrongCrc.Bytes() + "hello" + std::string(1, '\0'));
    const TProcessResult r = Tool({"extract", dir.File("crc.Kalvuna"), "A.TXT", dir.File("out.txt")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Err, "Bad CRC during expansion -- data may be invalid\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt.part")));

    // A name that is not found is reported before any data is expanded, so the wrong CRC in the
    // same archive plays no part here.
    const TProcessResult absent = Tool({"extract", dir.File("crc.Kalvuna"), "NONE.TXT"});
    EXPECT_EQ(absent.ExitCode, 1);
    EXPECT_EQ(absent.Err, "No member NONE.TXT in " + dir.File("crc.Kalvuna") + "\n");
}

// Status 2 sets a wrong command line apart from an operation that failed, which gives 1. The files
// named here are not created, so the arguments have to be judged before any file is opened.
TEST(KalvunaTool, WrongUsageGivesTheUsageAndStatus2)
{
    // The cases cover no command, an unknown one, too few and too many operands, methods the tool
    // does not accept, and a --method with no value after it.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"frobnicate"}, {"list"}, {"list", "a", "b"}, {"extract", "a"},
        {"add", "a", "b"}, {"add", "a", "b", "c", "--method", "lh7"}, {"add", "a", "b", "c", "--method", "rle"}, {"add", "a", "b", "c", "--method"}, {"delete", "a"},
    };
    for (const auto& args : cases) {
        const TProcessResult r = Tool(args);
        EXPECT_EQ(r.ExitCode, 2) << (args.empty() ? "" : args[0]);
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix; the rest of the usage text may change freely.
        EXPECT_EQ(r.Err.rfind("usage: kalvuna-tool COMMAND ARGS...\n", 0), 0u);
    }
    // Asked for, the usage is no error: standard output, status 0.
    const TProcessResult help = Tool({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("usage: kalvuna-tool COMMAND ARGS...\n", 0), 0u);
    EXPECT_EQ(help.Err, "");
}

// The sample container holds exactly the sample pair. It is made with this
// tool; after the pair changes, make it again:
//   kalvuna-tool add samples/Ringversuch_Trinkwasser_2026.Kalvuna Ringversuch_Trinkwasser_2026.LAB samples/Ringversuch_Trinkwasser_2026.LAB
//   kalvuna-tool add samples/Ringversuch_Trinkwasser_2026.Kalvuna Ringversuch_Trinkwasser_2026.LA2 samples/Ringversuch_Trinkwasser_2026.LA2
// (into a new file).
TEST(SampleContainer, HoldsExactlyTheSamplePair)
{
    // The test run has to set this variable to the source tree. The null check must stop the test,
    // since a std::string must not be built from a null pointer.
    const char* source = std::getenv("KALVUNA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string base = std::string(source) + "/samples/Ringversuch_Trinkwasser_2026";
    ASSERT_TRUE(std::filesystem::exists(base + ".Kalvuna")) << base << ".Kalvuna is missing";

    const TProcessResult list = Tool({"list", base + ".Kalvuna"});
    ASSERT_EQ(list.ExitCode, 0) << list.Err;
    const std::string lab = ReadFile(base + ".LAB");
    const std::string la2 = ReadFile(base + ".LA2");
    TCompLHA lha;
    lha.ArchiveName = base + ".Kalvuna";
    ASSERT_TRUE(lha.ScanArchive());
    // This has to stop the test on a mismatch, because the members are indexed as 0 and 1 below.
    ASSERT_EQ(lha.MemberNames(), (std::vector<std::string>{"Ringversuch_Trinkwasser_2026.LAB", "Ringversuch_Trinkwasser_2026.LA2"}));
    char crcLab[5], crcLa2[5];
    std::snprintf(crcLab, sizeof crcLab, "%04x", ReferenceCrc16(lab));
    std::snprintf(crcLa2, sizeof crcLa2, "%04x", ReferenceCrc16(la2));
    // Sizes and CRCs come from the loose files, so a container made from older ones fails here.
    // Only the packed sizes are taken from the container itself.
    EXPECT_EQ(list.Out, "-lh5-\t" + std::to_string(lha.MemberInfos()[0].PackedSize) + "\t" + std::to_string(lab.size()) + "\t" +
                            crcLab + "\tRingversuch_Trinkwasser_2026.LAB\n" + "-lh5-\t" +
                            std::to_string(lha.MemberInfos()[1].PackedSize) + "\t" + std::to_string(la2.size()) + "\t" +
                            crcLa2 + "\tRingversuch_Trinkwasser_2026.LA2\n")
        << "the container is older than the pair; make it again (see above)";

    const TProcessResult extractedLab = Tool({"extract", base + ".Kalvuna", "Ringversuch_Trinkwasser_2026.LAB"});
    const TProcessResult extractedLa2 = Tool({"extract", base + ".Kalvuna", "Ringversuch_Trinkwasser_2026.LA2"});
    EXPECT_EQ(extractedLab.ExitCode, 0);
    EXPECT_EQ(extractedLa2.ExitCode, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(extractedLab.Out == lab);
    EXPECT_TRUE(extractedLa2.Out == la2);
}

TEST(KalvunaTool, ExtractWritesOnlyTheNamedFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "it plants a symbolic link, which needs rights Windows users lack";
#endif
    TTempDir dir;
    const std::string victim = dir.File("victim");
    WriteFile(victim, "the victim's bytes");
    THeaderSpec good;
    good.Name = "M";
    good.Packed = good.Expanded = 5;
    good.Crc = ReferenceCrc16("hello");
    THeaderSpec damaged = good;
    damaged.Name = "BAD";
    // The sum is an int, so it is cut back to 16 bits: 0xFFFF + 1 becomes 0, which still differs
    // from the right CRC.
    damaged.Crc = static_cast<std::uint16_t>(good.Crc + 1);
    const std::string archive = good.Bytes() + "hello" + damaged.Bytes() + "hello" + std::string(1, '\0');

    // The archive carries the name the output's temporary file once had.
    WriteFile(dir.File("x.part"), archive);
    // Writing by way of x.part would destroy the very archive being read, so both the output and
    // the archive are checked afterwards.
    EXPECT_EQ(Tool({"extract", dir.File("x.part"), "M", dir.File("x")}).ExitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("x")), "hello");
    EXPECT_EQ(ReadFile(dir.File("x.part")), archive);

    // Links planted at that name are never followed, also when the member is damaged.
    std::filesystem::create_symlink(victim, dir.File("OUT.part"));
    // The damaged member goes first, while OUT does not exist yet; the good one then meets the
    // same link on the path that succeeds.
    const TProcessResult damagedRun = Tool({"extract", dir.File("x.part"), "BAD", dir.File("OUT")});
    EXPECT_EQ(damagedRun.ExitCode, 1);
    EXPECT_EQ(damagedRun.Err, "Bad CRC during expansion -- data may be invalid\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("OUT")));
    EXPECT_EQ(Tool({"extract", dir.File("x.part"), "M", dir.File("OUT")}).ExitCode, 0);
    EXPECT_EQ(ReadFile(dir.File("OUT")), "hello");
    EXPECT_EQ(ReadFile(victim), "the victim's bytes");
    // is_symlink looks at the link itself, whereas exists would follow it and answer for the
    // victim.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("OUT.part")));

    // A folder as the output names the real reason, in the window's words.
    std::filesystem::create_directory(dir.File("adir"));
    const TProcessResult toFolder = Tool({"extract", dir.File("x.part"), "M", dir.File("adir")});
    EXPECT_EQ(toFolder.ExitCode, 1);
    EXPECT_EQ(toFolder.Err, "The file '" + dir.File("adir") + "' could not be saved.\nA folder of that name already exists.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("adir")));

    // The full listing also catches temporary files left under a name this test does not know.
    EXPECT_EQ(test_support::FolderEntries(dir.Path()), (std::vector<std::string>{"OUT", "OUT.part", "adir", "victim", "x", "x.part"}));
}

TEST(KalvunaTool, ListShowsControlCharactersInNamesEscaped)
{
    TTempDir dir;
    const std::string archive = dir.File("names.lzh");
    TCompLHA lha;
    // Stored holds Windows-1252 bytes and Listed the UTF-8 text expected for them. Byte 0x80
    // becomes €, while a line feed becomes the four characters \x0a, so one name cannot spread
    // over two rows.
    const struct {
        std::string Stored;
        std::string Listed;
    } names[] = {
        {"A\x1B[31mB\nC.TXT", "A\\x1b[31mB\\x0aC.TXT"},
        {"tab\there\r.TXT", "tab\\x09here\\x0d.TXT"},
        {"\x7F\x90\x9D.TXT", "\\x7f\\x90\\x9d.TXT"},  // DEL and the C1 controls of undefined bytes
        {"Dir\\Gr\xFC\xDF" "e \x80.TXT", "Dir\\Grüße €.TXT"}, // printable text stays as it is
    };
    std::string expected;
    for (const auto& n : names) {
        TMemoryStream source("x");
        // Adding through the library puts these names in without passing them on a command line.
        // colh0 stores the byte unpacked, which fixes both sizes at 1.
        lha.AddStreamAsMember(archive, source, colh0, n.Stored);
        char crc[5];
        std::snprintf(crc, sizeof crc, "%04x", ReferenceCrc16("x"));
        expected += std::string("-lh0-\t1\t1\t") + crc + "\t" + n.Listed + "\n";
    }
    const TProcessResult list = Tool({"list", archive});
    EXPECT_EQ(list.ExitCode, 0) << list.Err;
    EXPECT_EQ(list.Out, expected);
}
