// kalvuna-tool's lab-file commands on the samples and on small lab files.
#include "labfile_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

using archive_test::ReadFile;
using archive_test::RunProgram;
using archive_test::TTempDir;
using archive_test::WriteFile;
using namespace labfile_test;

namespace {

const std::filesystem::path kSamples = std::filesystem::path(KALVUNA_SOURCE_DIR) / "samples";
const std::string kSample = "Ringversuch_Trinkwasser_2026";

// The arguments come by value, so the tool's path can be put in front of them without touching the
// caller's list. The tool runs as a process of its own; a test sees its exit code, the texts Out
// and Err, and the files it leaves behind.
archive_test::TProcessResult Tool(std::vector<std::string> args)
{
    args.insert(args.begin(), KALVUNA_TOOL);
    return RunProgram(args);
}

TEST(ToolShowTest, SamplesInBothForms)
{
    // Three names for two forms: .Kalvuna is the container, .LAB and .LA2 are the two halves of a
    // pair. Either half may be named, but the output shows the .LAB path for both, which is why
    // the expected name maps .LA2 to .LAB.
    for (const std::string extension : {".Kalvuna", ".LAB", ".LA2"}) {
        const auto result = Tool({"show", (kSamples / (kSample + extension)).string()});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        // The path as the system writes it (backslashes on Windows).
        const std::string file =
            (kSamples / (kSample + (extension == ".Kalvuna" ? ".Kalvuna" : ".LAB"))).make_preferred().string();
        // The output is split here. What stands before the count is compared in full, while the
        // list of 56 rows after it is checked only by its first row, its last row and the saving
        // line.
        const std::size_t missing = result.Out.find("missing entries\t");
        ASSERT_NE(missing, std::string::npos) << result.Out;
        EXPECT_EQ(result.Out.substr(0, missing), "file\t" + file +
                                  "\nlaboratory\tLaborcode: TW26-017\n"
                                  "comparison\tRingversuch Trinkwasser 2026 – Anionen, Metalle und Uran\n"
                                  "finalized\tno\nrecords\t12\naddress pages\tMessstelle, Analysenlabor, "
                                  "Rechnungsanschrift\n")
            << extension;
        // The sample's 56 mandatory cells are all still empty; saving is allowed all the same.
        EXPECT_TRUE(result.Out.find("missing entries\t56\nmissing\tProbe A\tNitrat\tGH\n", missing) == missing);
        // Probe D with Uran is the last pair, so a list that was cut short or followed by other
        // rows would fail here although the count of 56 is right.
        EXPECT_TRUE(result.Out.ends_with("missing\tProbe D\tUran\tPV\nsaving\tallowed\n"));
    }
}

TEST(ToolShowTest, FinalizedUnnamedFile)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    // Neither a laboratory nor a comparison is named, so both lines are printed with nothing after
    // the tab instead of being left out. The section [Labordetails] has no keys and still counts
    // as an address page.
    WriteFile(dir.File("A.LA2"), "[Abschluss]\r\nAbschluss=1\r\nDatum=2026-03-27\r\n[Labordetails]\r\n");
    const auto result = Tool({"show", dir.File("A.LAB")});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "file\t" + dir.File("A.LAB") +
                              "\nlaboratory\t\ncomparison\t\nfinalized\tyes 2026-03-27\nrecords\t2\n"
                              "address pages\tLabordetails\nmissing entries\t0\nsaving\trefused (finalized)\n");
}

TEST(ToolShowTest, MissingMandatoryEntriesAndTheSaveRefusal)
{
    struct TCase {
        std::string Table;
        std::string Settings;
        std::string Tail; // what follows the address pages
    };
    const std::string flags = ReadFile((std::filesystem::path(KALVUNA_SOURCE_DIR) /
                                       "tests/fixtures/measurements/three_flags.LA2").string());
    // The count of missing entries does not decide the saving line: the first case has three and
    // may be saved, the second has none and is refused. The third shows the rule for partly filled
    // rows: P1 has the Ergebnis 1, so its empty Bemerkung is missing, while P2 has no filled cell
    // besides its names and adds nothing, which gives one entry.
    const TCase cases[] = {
        {ReadFile((std::filesystem::path(KALVUNA_SOURCE_DIR) / "tests/fixtures/measurements/three_flags.LAB")
                      .string()),
         flags,
         "missing entries\t3\nmissing\tS1\tCd\tErgebnis1\nmissing\tS1\tCd\tErgebnis3\n"
         "missing\tS2\tCd\tErgebnis2\nsaving\tallowed\n"},
        {kTable, "[Test]\r\nOk=1\r\n",
         "missing entries\t0\nsaving\trefused (Mindestens ein Wert fehlt. Die Daten k\xC3\xB6nnen nicht gespeichert "
         "werden.)\n"},
        {"PName;MName;Ergebnis;Bemerkung;\r\nP1;Cd;1;\r\nP2;Cd;;",
         "[General]\r\nbRowIsMandatoryIfAnyCellIsFilled=1\r\n",
         "missing entries\t1\nmissing\tP1\tCd\tBemerkung\nsaving\tallowed\n"},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        WriteFile(dir.File("A.LAB"), c.Table);
        WriteFile(dir.File("A.LA2"), c.Settings);
        const auto result = Tool({"show", dir.File("A.LAB")});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        const std::size_t pages = result.Out.find("address pages\t");
        ASSERT_NE(pages, std::string::npos) << result.Out;
        // The tail starts after the line end that closes the address pages. Without such a line
        // end, npos + 1 would wrap to 0, the whole output would be compared and the case would
        // fail.
        EXPECT_EQ(result.Out.substr(result.Out.find('\n', pages) + 1), c.Tail) << c.Settings;
    }
}

struct TErrorCase {
    const char* Title;
    std::vector<std::string> Args; // "@" stands for the temporary folder
    int Exit;
    std::string Err;               // "@" as above; empty: any text
};

// The fixture keeps no state. Each case builds its own folder in the test body, so the cases may
// run in any order.
class ToolErrorTest : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(ToolErrorTest, RefusalsInGermanUsageWithTwo)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    // The members are called C while the container is called B. The case of the renamed container
    // depends on this difference, and A.LAB has no A.LA2 beside it for the cases that need a pair
    // without settings.
    WriteFile(dir.File("B.Kalvuna"), ContainerBytes({{"C.LAB", kTable}, {"C.LA2", kSettings}}));
    // Replaces each '@' in turn, searching from the start again every time. The loop ends only if
    // the folder's own path contains no '@', so the temporary folder must not have one in its
    // name.
    auto expand = [&](std::string text) {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, dir.Path().string());
        return text;
    };
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().Args)
        args.push_back(expand(arg));
    // Taken before the tool runs and compared at the end: a refused command may neither leave a
    // half-made container or member behind nor change an input.
    const auto before = FolderSnapshot(dir.Path());
    const auto result = Tool(args);
    EXPECT_EQ(result.ExitCode, GetParam().Exit);
    // The tool names files with the system's separator.
    auto shown = [&](std::string text) {
#ifdef _WIN32
        // The separator has to be changed while the '@' is still there to mark it; once expand has
        // put the path in, the place can no longer be found.
        for (std::size_t at; (at = text.find("@/")) != std::string::npos;)
            text.replace(at, 2, "@\\");
#endif
        return expand(text);
    };
    if (!GetParam().Err.empty())
        EXPECT_EQ(result.Err, shown(GetParam().Err));
    else
        EXPECT_FALSE(result.Err.empty());
    EXPECT_TRUE(result.Out.empty());
    EXPECT_EQ(FolderSnapshot(dir.Path()), before);
}

// Exit code 1 means that a file was refused, 2 that the command line does not fit the command. A
// wrong extension can give either: show answers A.txt with 1 and a message about the file, while
// pack given a container and unpack given a .LAB answer 2. A.txt is never created, yet the message
// expected is the one about its kind, not about a missing file.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolErrorTest,
    ::testing::Values(
        TErrorCase{"pair without settings", {"show", "@/A.LAB"}, 1,
                   "Die Datei \"@/A.LA2\" wurde nicht gefunden. Daher fehlen einige Informationen, die der "
                   "Ringversuchsveranstalter Ihnen zur Verfügung stellen wollte.\n"},
        TErrorCase{"renamed container", {"unpack", "@/B.Kalvuna", "@"}, 1,
                   "Die Datei \"@/B.Kalvuna\" kann nicht geöffnet werden.\n"},
        TErrorCase{"other extension", {"show", "@/A.txt"}, 1,
                   "Die Datei \"@/A.txt\" ist keine gültige Kalvuna-Datei.\n"},
        TErrorCase{"missing file", {"show", "@/Z.Kalvuna"}, 1, ""},
        TErrorCase{"pack of a pair without settings", {"pack", "@/A.LAB", "@/A.Kalvuna"}, 1, ""},
        TErrorCase{"show without a file", {"show"}, 2, ""},
        TErrorCase{"pack of a container", {"pack", "@/B.Kalvuna"}, 2, ""},
        TErrorCase{"unpack of a pair", {"unpack", "@/A.LAB"}, 2, ""},
        TErrorCase{"unpack with too many arguments", {"unpack", "@/B.Kalvuna", "@", "x"}, 2, ""}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ToolPackTest, PackThenUnpackGivesThePairBackByteForByte)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    const std::string container = dir.File("Packed.Kalvuna");
    auto result = Tool({"pack", (kSamples / (kSample + ".LAB")).string(), container});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    // The members take their names from the container and not from the source:
    // Ringversuch_Trinkwasser_2026.LAB goes in and Packed.LAB comes out. The order is fixed too,
    // with the table first and the settings second.
    const TMembers members = ContainerMembers(ReadFile(container));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "Packed.LAB");
    EXPECT_EQ(members[1].first, "Packed.LA2");
    // A second program tests the archive, so an error that pack and unpack share cannot hide
    // itself. The test needs lhasa to be installed.
    const auto test = RunProgram({"lhasa", "t", container});
    EXPECT_EQ(test.ExitCode, 0) << test.Err;

    // The target folder is made beforehand, so this test says nothing about unpacking into a
    // folder that does not exist.
    std::filesystem::create_directory(dir.Path() / "out");
    result = Tool({"unpack", container, dir.File("out")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(dir.File("out/Packed.LAB")), ReadFile((kSamples / (kSample + ".LAB")).string()));
    EXPECT_EQ(ReadFile(dir.File("out/Packed.LA2")), ReadFile((kSamples / (kSample + ".LA2")).string()));
}

TEST(ToolPackTest, DefaultsBesideTheFile)
{
    TTempDir dir;
    // A comment line and bare line feeds would hardly survive if the settings were parsed and
    // written anew, so getting this text back unchanged shows that the bytes are carried over as
    // they are.
    const std::string la2 = "; kept as it is\n[Namen]\nLCode=L\n";
    WriteFile(dir.File("a.lab"), "X\n1");
    WriteFile(dir.File("a.la2"), la2);
    // The settings half is named, and in lower case. The tool has to find a.lab beside it and,
    // without a second argument, put the container in the same folder under the same stem.
    auto result = Tool({"pack", dir.File("a.la2")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    ASSERT_TRUE(std::filesystem::exists(dir.File("a.Kalvuna")));
    // Both sources go away before unpacking, so what is read below can only come from the
    // container. On a file system that ignores case, a leftover a.lab would otherwise be found as
    // a.LAB.
    std::filesystem::remove(dir.File("a.lab"));
    std::filesystem::remove(dir.File("a.la2"));
    result = Tool({"unpack", dir.File("a.Kalvuna")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadFile(dir.File("a.LAB")), "X\n1");
    EXPECT_EQ(ReadFile(dir.File("a.LA2")), la2);
}

// FIFOs, devices and file owners are POSIX.
#ifndef _WIN32
// Every command that replaces a file refuses a target its user may not write,
// or that is no regular file, before anything is written. The commands run as
// the user nobody where write protection must hold (root may write anything),
// as root where a rename would put a plain file in place of a device or FIFO.
TEST(ToolWriteProtectionTest, ProtectedAndSpecialTargetsAreRefusedAndStay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run commands as the user nobody";
    TTempDir dir;
    // The user nobody must be able to pass through every folder above the test folder and the
    // tool. Otherwise the commands would fail for that reason and seem to be refused as expected.
    if (!FoldersAboveOpenToAll(dir.Path()) || !FoldersAboveOpenToAll(KALVUNA_TOOL))
        GTEST_SKIP() << "the user nobody cannot reach " << dir.Path() << " or " << KALVUNA_TOOL;
    const std::string lab = ContainerBytes({{"A.LAB", kTable}, {"A.LA2", kSettings}});
    std::filesystem::create_directories(dir.Path() / "round");
    WriteFile(dir.File("A.Kalvuna"), lab);
    // The members carry the container's own stem, source. A container with other names can be
    // refused on opening, and the export cases would then end with 1 without ever reaching their
    // target.
    WriteFile(dir.File("source.Kalvuna"), ContainerBytes({{"source.LAB", kTable}, {"source.LA2", kSettings}}));
    WriteFile(dir.File("member.txt"), "member");
    WriteFile(dir.File("out.csv"), "old export");
    // The code X1 names the lab file that make writes, so this list leads it to round/X1.Kalvuna,
    // which is protected below.
    WriteFile(dir.File("participants.csv"), "LCode;LName\r\nX1;Labor eins\r\n");
    WriteFile(dir.File("round/X1.Kalvuna"), lab);
    ASSERT_EQ(::mkfifo(dir.File("fifo.csv").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/full", dir.File("devfull.csv"));
    // Creating a device node can be forbidden even to root, for instance inside a container. Then
    // device is false, and both the case for the node and its closing check are left out.
    const bool device = ::mknod(dir.File("full.csv").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    ::chmod(dir.Path().c_str(), 0777);
    ::chmod(dir.File("round").c_str(), 0777);
    // The user nobody owns these files and may write to both folders, so a rename over them would
    // succeed in spite of mode 0444. Only a check by the tool itself can keep them, and this is
    // what the first four cases test.
    for (const std::string name : {"A.Kalvuna", "out.csv", "round/X1.Kalvuna"}) {
        ASSERT_EQ(::chown(dir.File(name).c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(dir.File(name).c_str(), 0444), 0);
    }
    // Taken after all owners and modes are set, as one snapshot serves every case. A case that
    // changes the folder therefore makes the later ones fail as well; look at the first failure.
    const auto before = FolderSnapshot(dir.Path());

    struct TCase {
        const char* Name;
        bool AsNobody;
        std::vector<std::string> Args; // "@" stands for the folder
    };
    std::vector<TCase> cases = {
        {"add to a protected container", true, {"add", "@/A.Kalvuna", "X.TXT", "@/member.txt"}},
        {"delete from a protected container", true, {"delete", "@/A.Kalvuna", "A.LA2"}},
        {"export onto a protected file", true, {"export", "@/source.Kalvuna", "-o", "@/out.csv"}},
        {"make onto a protected lab file", true,
         {"make", (kSamples / (kSample + ".Kalvuna")).string(), "@/participants.csv", "@/round"}},
        // The export names its format by the extension: /dev/full through a link.
        {"export onto /dev/full", true, {"export", "@/source.Kalvuna", "-o", "@/devfull.csv"}},
        {"export onto a FIFO", false, {"export", "@/source.Kalvuna", "-o", "@/fifo.csv"}},
    };
    if (device)
        cases.push_back({"export onto a device node", false, {"export", "@/source.Kalvuna", "-o", "@/full.csv"}});
    for (const TCase& c : cases) {
        std::vector<std::string> args;
        // setpriv starts the tool with the rights of nobody. Clearing the groups matters because
        // the process would otherwise keep root's supplementary groups and might gain access
        // through them.
        if (c.AsNobody)
            args = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        args.push_back(KALVUNA_TOOL);
        for (std::string arg : c.Args) {
            if (arg.starts_with("@"))
                arg = dir.Path().string() + arg.substr(1);
            args.push_back(arg);
        }
        const auto result = RunProgram(args);
        EXPECT_EQ(result.ExitCode, 1) << c.Name << ": " << result.Err;
        EXPECT_FALSE(result.Err.empty()) << c.Name;
        EXPECT_EQ(FolderSnapshot(dir.Path()), before) << c.Name;
    }
    // The target of the link lies outside the test folder, so it gets a check of its own: it must
    // still be a character device and not a plain file.
    struct stat full {};
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
    EXPECT_EQ(std::filesystem::status(dir.File("fifo.csv")).type(), std::filesystem::file_type::fifo);
    if (device) {
        EXPECT_EQ(std::filesystem::status(dir.File("full.csv")).type(), std::filesystem::file_type::character);
    }
}
#endif

// FIFOs and devices are POSIX files.
#ifndef _WIN32
// A FIFO in place of a lab file, a part of one, an archive or an input file:
// every command refuses it at once instead of waiting for a writer.
TEST(ToolNoRegularFileTest, EveryCommandRefusesAFifoAtOnce)
{
    TTempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("F.Kalvuna").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.csv").c_str(), 0666), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.txt").c_str(), 0666), 0);
    WriteFile(dir.File("P.LAB"), kTable);
    // The table of this pair is a regular file and only its settings are a FIFO, so show and pack
    // must also look at the half that was not named.
    ASSERT_EQ(::mkfifo(dir.File("P.LA2").c_str(), 0666), 0);
    WriteFile(dir.File("A.Kalvuna"), ContainerBytes({{"A.LAB", kTable}, {"A.LA2", kSettings}}));
    WriteFile(dir.File("participants.csv"), "LCode;LName\r\nX1;Labor eins\r\n");
    const std::string sample = (kSamples / (kSample + ".Kalvuna")).string();
    // Each command meets exactly one FIFO, and its other inputs are regular files. The refusal can
    // therefore be put down to that one argument, be it the lab file, the settings, the member to
    // add or the participant list.
    const std::vector<std::vector<std::string>> commands = {
        {"list", "@/F.Kalvuna"},
        {"extract", "@/F.Kalvuna", "F.LAB", "@/out.LAB"},
        {"add", "@/F.Kalvuna", "X.TXT", "@/participants.csv"},
        {"add", "@/A.Kalvuna", "X.TXT", "@/fifo.txt"},
        {"delete", "@/F.Kalvuna", "F.LA2"},
        {"show", "@/F.Kalvuna"},
        {"show", "@/P.LAB"},
        {"pack", "@/P.LAB", "@/P.Kalvuna"},
        {"unpack", "@/F.Kalvuna", "@"},
        {"check", "@/F.Kalvuna"},
        {"export", "@/F.Kalvuna", "-o", "@/out.csv"},
        {"protocol", "@/F.Kalvuna", "@/out.pdf"},
        {"make", "@/F.Kalvuna", "@/participants.csv", "@/round"},
        {"make", sample, "@/fifo.csv", "@/round"},
    };
    for (const auto& command : commands) {
        // Opening a FIFO for reading normally blocks until someone opens it for writing, and
        // nobody does here. timeout ends such a run after 10 seconds with exit code 124, so a
        // command that waits fails its check instead of holding up the whole test program.
        std::vector<std::string> args = {"timeout", "10", KALVUNA_TOOL};
        for (std::string arg : command) {
            if (arg.starts_with("@"))
                arg = dir.Path().string() + arg.substr(1);
            args.push_back(arg);
        }
        const auto result = RunProgram(args);
        EXPECT_EQ(result.ExitCode, 1) << command[0] << " " << command[1] << " (124: it waited): " << result.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("P.Kalvuna")));
}
#endif

// File owners are POSIX.
#ifndef _WIN32
// Run as root, a rewrite gives the file back to its owner: the user keeps
// write access to their own container.
TEST(ToolOwnerTest, AddAsRootKeepsTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    TTempDir dir;
    WriteFile(dir.File("A.Kalvuna"), ContainerBytes({{"A.LAB", kTable}, {"A.LA2", kSettings}}));
    WriteFile(dir.File("member.txt"), "member");
    ASSERT_EQ(::chown(dir.File("A.Kalvuna").c_str(), 65534, 65534), 0);
    // Mode 0640 differs from the usual mode of a new file, so finding it afterwards shows that it
    // was carried over and not just left to the umask.
    ASSERT_EQ(::chmod(dir.File("A.Kalvuna").c_str(), 0640), 0);
    const auto result = Tool({"add", dir.File("A.Kalvuna"), "X.TXT", dir.File("member.txt")});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("A.Kalvuna").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    // The mask removes the file type from st_mode and leaves the permission bits together with
    // setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Two members plus the added one make three. Without this check, a command that did not touch
    // the container would pass the owner and mode checks too.
    EXPECT_EQ(ContainerMembers(ReadFile(dir.File("A.Kalvuna"))).size(), 3u);
}
#endif

// Under a file-size limit a write fails like on a full disk: the command
// reports it and ends, and leaves no temporary file. The signal's default
// action is restored for the command, so nothing of the test's own hides it.
TEST(ToolFaultTest, AFileSizeLimitFailsTheWriteWithAMessage)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    TTempDir dir;
    std::string table = "PName;GH;\r\n";
    std::uint32_t x = 1;
    for (int i = 0; i < 30000; ++i) {
        // Unsigned arithmetic wraps at 2^32, so every run yields the same numbers, beginning with
        // the row P0;1103527590. They hardly compress: at about four bytes each, 30000 of them
        // still need some 120000 bytes, more than the limit of 100000 set below. A regular table
        // could shrink beneath it, and the write would succeed.
        x = x * 1103515245u + 12345u;
        table += "P" + std::to_string(i) + ";" + std::to_string(x) + ";\r\n";
    }
    WriteFile(dir.File("big.LAB"), table);
    WriteFile(dir.File("big.LA2"), kSettings);
    // One snapshot serves both commands, since the failed pack must leave no container and add
    // thus starts from the same folder.
    const auto before = FolderSnapshot(dir.Path());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"pack", dir.File("big.LAB"), dir.File("big.Kalvuna")},
          std::vector<std::string>{"add", dir.File("big.Kalvuna"), "big.LAB", dir.File("big.LAB")}}) {
        // A write past the limit raises SIGXFSZ, whose default action ends the process. Exit code
        // 1 is therefore reached only if the tool keeps the signal from ending it and handles the
        // failed write as an error.
        std::vector<std::string> args = {"env", "--default-signal=XFSZ", "prlimit", "--fsize=100000", KALVUNA_TOOL};
        args.insert(args.end(), command.begin(), command.end());
        const auto result = RunProgram(args);
        EXPECT_EQ(result.ExitCode, 1) << command[0] << " (-1: ended by a signal): " << result.Err;
        EXPECT_FALSE(result.Err.empty()) << command[0];
        EXPECT_EQ(FolderSnapshot(dir.Path()), before) << command[0];
    }
}

} // namespace
