// The document over small lab files in a temporary folder: opening both forms,
// every refusal, the rules read from the settings, saving and its byte-exact
// round trip, checked with the peer tool lhasa.
#include "lab_file.h"
#include "lab_file_refusal.h"
#include "labfile_test_support.h"
#include "string_consts.h"
#include "test_support.h"
#include "value_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>


#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

using archive_test::ReadFile;
#ifndef _WIN32
using archive_test::RunProgram;
#endif
using archive_test::TTempDir;
using archive_test::WriteFile;
using namespace labfile_test;

namespace {

// In Qt's form, with forward slashes on every system.
QString Q(const std::filesystem::path& path) { return QDir::fromNativeSeparators(QString::fromStdU16String(path.u16string())); }

// A pair "A.LAB" with the small table and these settings, opened.
struct TOpenPair {
    explicit TOpenPair(const std::string& settings)
    {
        WriteFile(Dir.File("A.LAB"), kTable);
        WriteFile(Dir.File("A.LA2"), settings);
        Doc.Open(Q(Dir.Path() / "A.LAB"));
    }
    TTempDir Dir;
    TLabFile Doc;
};

// --- Opening: forms, refusals and bad input ----------------------------------

struct TFile {
    std::string Name;
    std::string Bytes;
    bool Folder = false;
};

TFile Plain(std::string name, std::string bytes) { return {std::move(name), std::move(bytes), false}; }
TFile Container(std::string name, const TMembers& members) { return {std::move(name), ContainerBytes(members), false}; }
TFile Folder(std::string name) { return {std::move(name), "", true}; }

// Expected: an open document named Opened, a refusal by its string constant
// naming a file, or an error of another kind.
struct TOpenCase {
    std::string Title;
    std::vector<TFile> Files;
    std::string Open;
    std::string Opened;
    bool Container = false;
    int Records = 2;
    std::string Refusal;
    std::string RefusalNames;
    bool OtherError = false;
};

TOpenCase Opens(std::string title, std::vector<TFile> files, std::string open, std::string opened, int records = 2)
{
    const bool container = opened.find('.') != std::string::npos &&
                           QString::fromStdString(opened).endsWith(".kalvuna", Qt::CaseInsensitive);
    return {std::move(title), std::move(files), std::move(open), std::move(opened), container, records, "", "", false};
}

TOpenCase Refused(std::string title, std::vector<TFile> files, std::string open, std::string refusal,
                  std::string names)
{
    return {std::move(title), std::move(files), std::move(open), "", false, 0, std::move(refusal), std::move(names),
            false};
}

TOpenCase Fails(std::string title, std::vector<TFile> files, std::string open)
{
    return {std::move(title), std::move(files), std::move(open), "", false, 0, "", "", true};
}

std::string MemberTooLarge()
{
    archive_test::THeaderSpec header;
    header.Name = "A.LAB";
    header.Expanded = 0x80000000u;
    header.Packed = 4;
    return header.Bytes() + "abcd";
}

std::vector<TOpenCase> OpenCases()
{
    const TMembers both = {{"A.LAB", kTable}, {"A.LA2", kSettings}};
    const TFile lab = Plain("A.LAB", kTable);
    const TFile la2 = Plain("A.LA2", kSettings);
    return {
        Opens("container", {Container("A.Kalvuna", both)}, "A.Kalvuna", "A.Kalvuna"),
        Opens("pair by its table", {lab, la2}, "A.LAB", "A.LAB"),
        Opens("pair by its settings", {lab, la2}, "A.LA2", "A.LAB"),
        Opens("pair in lower case", {Plain("a.lab", kTable), Plain("a.la2", kSettings)}, "a.lab", "a.lab"),
        Opens("pair, settings chosen in lower case", {Plain("a.lab", kTable), Plain("a.la2", kSettings)}, "a.la2",
              "a.lab"),
        Opens("container in mixed case", {Container("A.KaLvUnA", both)}, "A.KaLvUnA", "A.KaLvUnA"),
        Opens("members in other case", {Container("A.Kalvuna", {{"a.lab", kTable}, {"a.La2", kSettings}})},
              "A.Kalvuna", "A.Kalvuna"),
        Refused("container renamed after it was made",
                {Container("A.Kalvuna", {{"B.LAB", kTable}, {"B.LA2", kSettings}})}, "A.Kalvuna", "FileIncomplete",
                "A.Kalvuna"),
        Refused("container without settings", {Container("A.Kalvuna", {{"A.LAB", kTable}})}, "A.Kalvuna",
                "FileIncomplete", "A.Kalvuna"),
        Refused("pair without settings", {lab}, "A.LAB", "NoLA2Message", "A.LA2"),
        Refused("other extension", {Plain("A.txt", kTable)}, "A.txt", "FileInvalid", "A.txt"),
        Refused("no extension", {Plain("A", kTable)}, "A", "FileInvalid", "A"),
        Refused("empty container", {Plain("A.Kalvuna", "")}, "A.Kalvuna", "FileIncomplete", "A.Kalvuna"),
        Opens("three members", {Container("A.Kalvuna", {{"A.LAB", kTable}, {"X.TXT", "x"}, {"A.LA2", kSettings}})},
              "A.Kalvuna", "A.Kalvuna"),
        Opens("duplicate member names, the first counts",
              {Container("A.Kalvuna", {{"A.LAB", kTable}, {"A.LA2", kSettings}, {"A.LAB", "X;\r\n1;\r\n2;\r\n3;"}})},
              "A.Kalvuna", "A.Kalvuna"),
        Opens("settings that are not text", {lab, Plain("A.LA2", std::string("\0\x01\xff[\x80=\0\r\n", 10))}, "A.LAB",
              "A.LAB"),
        Opens("version that is no number", {lab, Plain("A.LA2", "[Versionen]\r\nMinVersionKalvuna=abc\r\n")}, "A.LAB",
              "A.LAB"),
        Opens("empty table", {Plain("A.LAB", ""), la2}, "A.LAB", "A.LAB", 0),
        Fails("member over the size limit", {Plain("A.Kalvuna", MemberTooLarge())}, "A.Kalvuna"),
        Fails("damaged container", {Plain("A.Kalvuna", std::string("\x20\x00-lh5-garbage garbage garbage", 30))},
              "A.Kalvuna"),
        Fails("folder named like a table", {Folder("x.LAB"), Plain("x.LA2", kSettings)}, "x.LAB"),
        Fails("folder named like a container", {Folder("x.Kalvuna")}, "x.Kalvuna"),
        Fails("missing table", {la2}, "A.LA2"),
    };
}

class OpenTest : public ::testing::TestWithParam<TOpenCase> {};

TEST_P(OpenTest, OpensOrRefusesAndChangesNothingOnDisk)
{
    const TOpenCase& c = GetParam();
    TTempDir dir;
    for (const TFile& f : c.Files) {
        if (f.Folder)
            std::filesystem::create_directory(dir.Path() / f.Name);
        else
            WriteFile(dir.File(f.Name), f.Bytes);
    }
    const auto before = FolderSnapshot(dir.Path());

    TLabFile doc;
    doc.SetProgramVersion("3.2.7.0");
    std::optional<ELabFileRefused> refusal;
    std::string error;
    try {
        doc.Open(Q(dir.Path() / c.Open));
    } catch (const ELabFileRefused& e) {
        refusal = e;
    } catch (const std::exception& e) {
        error = e.what();
    }

    if (!c.Refusal.empty()) {
        ASSERT_TRUE(refusal) << "no refusal; error: " << error;
        EXPECT_EQ(refusal->StringConst(), c.Refusal);
        const std::string named = (dir.Path() / c.RefusalNames).string();
        EXPECT_EQ(refusal->Arguments(), std::vector<std::string>{named});
        EXPECT_EQ(std::string(refusal->what()), FillStringConst(GermanStringConst(c.Refusal), {named}));
        EXPECT_NE(std::string(refusal->what()).find(named), std::string::npos);
    } else if (c.OtherError) {
        EXPECT_FALSE(refusal) << "refused with " << refusal->StringConst();
        EXPECT_FALSE(error.empty()) << "opened";
    } else {
        ASSERT_TRUE(error.empty() && !refusal) << error << (refusal ? refusal->what() : "");
        EXPECT_EQ(doc.FileName(), Q(dir.Path() / c.Opened));
        EXPECT_EQ(doc.ContainerMode(), c.Container);
        EXPECT_EQ(doc.Table().RecordCount(), c.Records);
        EXPECT_FALSE(doc.ReadOnlyMode());
    }
    if (!c.Refusal.empty() || c.OtherError) {
        EXPECT_FALSE(doc.FileIsOpen());
        EXPECT_TRUE(doc.FileName().isEmpty());
    }
    doc.Close();
    EXPECT_EQ(FolderSnapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenTest, ::testing::ValuesIn(OpenCases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.Title)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// A line, header or settings value longer than any real lab file holds is
// refused at opening with its reason, before the text is taken apart, in both
// forms; one just under the limit opens.
TEST(OpenTest, ALineOverTheLimitIsRefusedBeforeItIsRead)
{
    const std::string longText(kMaxLabFileLine + 1, 'x');
    const std::string limitText(kMaxLabFileLine - 40, 'x');
    const std::string longHeader = "PName;PCode;MName;" + longText + ";\r\nProbe A;A1;Nitrat;1;";
    const std::string longRemark = "PName;PCode;MName;Bemerkung;\r\nProbe A;A1;Nitrat;" + longText + ";";
    const std::string longValue = kSettings + "[Protokoll]\r\nHinweise=" + longText + "\r\n";
    const std::string limitValue = kSettings + "[Protokoll]\r\nHinweise=" + limitText + "\r\n";
    const struct {
        const char* Title;
        std::vector<TFile> Files;
        std::string Open;
        bool Refused;
    } cases[] = {
        {"header of a pair", {Plain("A.LAB", longHeader), Plain("A.LA2", kSettings)}, "A.LAB", true},
        {"record line of a pair", {Plain("A.LAB", longRemark), Plain("A.LA2", kSettings)}, "A.LAB", true},
        {"settings value of a pair", {Plain("A.LAB", kTable), Plain("A.LA2", longValue)}, "A.LAB", true},
        {"header in a container", {Container("A.Kalvuna", {{"A.LAB", longHeader}, {"A.LA2", kSettings}})},
         "A.Kalvuna", true},
        {"settings value in a container", {Container("A.Kalvuna", {{"A.LAB", kTable}, {"A.LA2", longValue}})},
         "A.Kalvuna", true},
        {"value just under the limit", {Plain("A.LAB", kTable), Plain("A.LA2", limitValue)}, "A.LAB", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TTempDir dir;
        for (const TFile& f : c.Files)
            WriteFile(dir.File(f.Name), f.Bytes);
        TLabFile doc;
        std::string error;
        try {
            doc.Open(Q(dir.Path() / c.Open));
        } catch (const EFailedToOpen& e) {
            error = e.what();
        }
        EXPECT_EQ(doc.FileIsOpen(), !c.Refused) << error;
        if (c.Refused) {
            EXPECT_NE(error.find("longer than 1 MB"), std::string::npos) << error;
        }
    }
}

TEST(OpenTest, RefusalAfterAnOpenFileLeavesNoDocument)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), kSettings);
    WriteFile(dir.File("B.LAB"), kTable);
    TLabFile doc;
    doc.Open(Q(dir.Path() / "A.LAB"));
    EXPECT_THROW(doc.Open(Q(dir.Path() / "B.LAB")), ELabFileRefused);
    EXPECT_FALSE(doc.FileIsOpen());
    // The first pair's lock went with it.
    TLabFile again;
    EXPECT_NO_THROW(again.Open(Q(dir.Path() / "A.LAB")));
}

// --- The refusals' texts ---------------------------------------------------------

struct TFillCase {
    std::string Text;
    std::vector<std::string> Arguments;
    std::string Filled;
};

class StringConstTest : public ::testing::TestWithParam<TFillCase> {};

TEST_P(StringConstTest, FillsPlaceholdersInOrder)
{
    EXPECT_EQ(FillStringConst(GetParam().Text, GetParam().Arguments), GetParam().Filled);
}

INSTANTIATE_TEST_SUITE_P(Texts, StringConstTest,
                         ::testing::Values(TFillCase{"a %s b %s c", {"1", "2"}, "a 1 b 2 c"},
                                           TFillCase{"100%% von %s", {"x"}, "100% von x"},
                                           TFillCase{"%s und %s", {"%s"}, "%s und %s"},
                                           TFillCase{"%d %", {"x"}, "%d %"}, TFillCase{"", {"x"}, ""}));

TEST(StringConstTest, EveryRefusalHasItsGermanText)
{
    EXPECT_EQ(GermanStringConst("FileInvalid"), "Die Datei \"%s\" ist keine gültige Kalvuna-Datei.");
    EXPECT_EQ(GermanStringConst("FileIncomplete"), "Die Datei \"%s\" kann nicht geöffnet werden.");
    EXPECT_EQ(GermanStringConst("NoLA2Message"),
              "Die Datei \"%s\" wurde nicht gefunden. Daher fehlen einige Informationen, die der "
              "Ringversuchsveranstalter Ihnen zur Verfügung stellen wollte.");
    EXPECT_EQ(GermanStringConst("VersionRequired"),
              "Die Datei \"%s\" kann nicht mit Kalvuna Version %s geöffnet werden, da sie mindestens Version %s "
              "erfordert.");
    EXPECT_EQ(GermanStringConst("NoSuchItem"), "");
    std::set<std::string_view> names;
    for (const TStringConst& item : StringConstTable())
        EXPECT_TRUE(names.insert(item.Name).second) << "twice: " << item.Name;
}

// --- The version check ---------------------------------------------------------

struct TVersionCase {
    const char* Required;
    bool Refused;
};

class VersionTest : public ::testing::TestWithParam<TVersionCase> {};

TEST_P(VersionTest, ComparesFourNumbersWithTheProgram)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), std::string("[Versionen]\r\nMinVersionKalvuna=") + GetParam().Required + "\r\n");
    TLabFile doc;
    doc.SetProgramVersion("3.2.7.0");
    if (!GetParam().Refused) {
        EXPECT_NO_THROW(doc.Open(Q(dir.Path() / "A.LAB")));
        return;
    }
    try {
        doc.Open(Q(dir.Path() / "A.LAB"));
        FAIL() << "opened";
    } catch (const ELabFileRefused& e) {
        EXPECT_EQ(e.StringConst(), "VersionRequired");
        const std::vector<std::string> expected = {dir.File("A.LAB"), "3.2.7.0", GetParam().Required};
        EXPECT_EQ(e.Arguments(), expected);
        EXPECT_EQ(std::string(e.what()), "Die Datei \"" + dir.File("A.LAB") +
                                             "\" kann nicht mit Kalvuna Version 3.2.7.0 geöffnet werden, da sie "
                                             "mindestens Version " + GetParam().Required + " erfordert.");
        EXPECT_EQ(e.Text("File %s needs %s < %s"),
                  "File " + dir.File("A.LAB") + " needs 3.2.7.0 < " + GetParam().Required);
    }
    EXPECT_FALSE(doc.FileIsOpen());
}

INSTANTIATE_TEST_SUITE_P(Program3270, VersionTest,
                         ::testing::Values(TVersionCase{"3.2.7.1", true}, TVersionCase{"3.3", true},
                                           TVersionCase{"4", true}, TVersionCase{"3.2.7", false},
                                           TVersionCase{"3.2.7.0", false}, TVersionCase{"3.1.12.9", false},
                                           TVersionCase{"", false}, TVersionCase{"3.2.7.0.9", false},
                                           TVersionCase{"abc", false}));

// --- What the settings say ---------------------------------------------------

struct TRulesCase {
    const char* Title;
    std::string Settings;
    std::string LabText;
    bool CodeShown;
    bool Identified;
    bool SampleCodesEditable;
    std::string Caption;
};

class LabRulesTest : public ::testing::TestWithParam<TRulesCase> {};

TEST_P(LabRulesTest, LaboratoryLabelAndSampleCodes)
{
    const TRulesCase& c = GetParam();
    TOpenPair pair(c.Settings);
    TLabFile& doc = pair.Doc;
    EXPECT_EQ(doc.LabText().toStdString(), c.LabText);
    EXPECT_EQ(doc.LabCodeShown(), c.CodeShown);
    EXPECT_EQ(doc.LabIdentified(), c.Identified);
    EXPECT_EQ(doc.SampleCodesEditable(), c.SampleCodesEditable);
    EXPECT_EQ(doc.LaborCaption("Laborcode: ", "Labor: ").toStdString(), c.Caption);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LabRulesTest,
    ::testing::Values(
        TRulesCase{"code", "[Namen]\r\nLCode=L-17\r\nLName=Wasserlabor\r\n[ProbenCode]\r\nPCode=1\r\n", "L-17", true,
                   true, false, "Laborcode: L-17"},
        TRulesCase{"name", "[Namen]\r\nLName=Wasserlabor M\xfc\x6cler\r\n[ProbenCode]\r\nPCode=1\r\n",
                   "Wasserlabor Müller", false, true, false, "Labor: Wasserlabor Müller"},
        TRulesCase{"neither, sample codes", "[Namen]\r\nLCode=\r\n[ProbenCode]\r\nPCode=1\r\n", "", false, false, true,
                   "...................."},
        TRulesCase{"neither, any number", "[ProbenCode]\r\nPCode=7\r\n", "", false, false, true,
                   "...................."},
        TRulesCase{"neither, PCode 0", "[ProbenCode]\r\nPCode=0\r\n", "", false, false, false,
                   "...................."},
        TRulesCase{"nothing", "[Namen]\r\n", "", false, false, false, "...................."}),
    [](const auto& info) { return std::to_string(info.index); });

struct TFlagCase {
    std::string Settings;
    bool Orv, RowMandatory, Hints, Comment;
};

class FlagTest : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(FlagTest, OnOnlyWhenExactlyOne)
{
    TOpenPair pair(GetParam().Settings);
    TLabFile& doc = pair.Doc;
    EXPECT_EQ(doc.OrvLayout(), GetParam().Orv);
    EXPECT_EQ(doc.RowMandatoryIfPartlyFilled(), GetParam().RowMandatory);
    EXPECT_EQ(doc.PrintHints(), GetParam().Hints);
    EXPECT_EQ(doc.PrintComment(), GetParam().Comment);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FlagTest,
    ::testing::Values(
        TFlagCase{"[General]\r\nORV=1\r\nbRowIsMandatoryIfAnyCellIsFilled=1\r\n[Protokoll]\r\nHinweis=1\r\n"
                  "[Comment]\r\nOk=1\r\n",
                  true, true, true, true},
        TFlagCase{"[General]\r\nORV=2\r\nbRowIsMandatoryIfAnyCellIsFilled=-1\r\n[Protokoll]\r\nHinweis=yes\r\n"
                  "[Comment]\r\nOk=0\r\n",
                  false, false, false, false},
        TFlagCase{"[general]\r\norv=$1\r\n[comment]\r\nok=1\r\n", true, false, false, true},
        TFlagCase{"", false, false, false, false}));

struct TPagesCase {
    std::string Sections;
    std::vector<std::pair<int, std::string>> Pages; // slot, caption constant
};

class AddressPagesTest : public ::testing::TestWithParam<TPagesCase> {};

TEST_P(AddressPagesTest, PagesBySections)
{
    TOpenPair pair(GetParam().Sections);
    TLabFile& doc = pair.Doc;
    std::vector<std::pair<int, std::string>> pages;
    for (const TAddressPage& page : doc.AddressPages())
        pages.emplace_back(page.Slot, page.CaptionConst);
    EXPECT_EQ(pages, GetParam().Pages);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AddressPagesTest,
    ::testing::Values(
        TPagesCase{"[Labordetails]\r\n[Messstelle]\r\n[Analysenlabor]\r\n[Rechnungsanschrift]\r\n",
                   {{0, "Labordetails"}}},
        TPagesCase{"[Messstelle]\r\n[Rechnungsanschrift]\r\n", {{0, "Messstelle"}, {2, "Rechnungsdetails"}}},
        TPagesCase{"[Rechnungsanschrift]\r\n[Analysenlabor]\r\n[messstelle]\r\n",
                   {{0, "Messstelle"}, {1, "Analysenlabor"}, {2, "Rechnungsdetails"}}},
        TPagesCase{"[Analysenlabor]\r\n[Rechnungsanschrift]\r\n", {}}, TPagesCase{"", {}}));

struct TFinalizedCase {
    std::string Section;
    bool Finalized;
};

class FinalizedTest : public ::testing::TestWithParam<TFinalizedCase> {};

TEST_P(FinalizedTest, MarkRule)
{
    TOpenPair pair(kSettings + GetParam().Section);
    TLabFile& doc = pair.Doc;
    EXPECT_EQ(doc.IsFinalized(), GetParam().Finalized);
}

INSTANTIATE_TEST_SUITE_P(Settings, FinalizedTest,
                         ::testing::Values(TFinalizedCase{"", false},
                                           TFinalizedCase{"[Abschluss]\r\nDatum=2026-03-01\r\n", true},
                                           TFinalizedCase{"[Abschluss]\r\n", true},
                                           TFinalizedCase{"[Abschluss]\r\nAbschluss=0\r\n", false},
                                           TFinalizedCase{"[Abschluss]\r\nAbschluss=1\r\n", true},
                                           TFinalizedCase{"[Abschluss]\r\nAbschluss=2\r\n", true},
                                           TFinalizedCase{"[Abschluss]\r\nAbschluss=nein\r\n", true},
                                           TFinalizedCase{"[ABSCHLUSS]\r\nabschluss=$0\r\n", false}));

// --- The lock on the table of a pair --------------------------------------------

TEST(LockTest, ReadOnlyTableOpensReadOnlyAndCannotBeSaved)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), kSettings);
    const auto before = FolderSnapshot(dir.Path());
    auto openReadOnly = [&] {
        TLabFile doc;
        doc.Open(Q(dir.Path() / "A.LAB"));
        if (!doc.ReadOnlyMode() || doc.Table().RecordCount() != 2)
            return 1;
        doc.Table().SetCell(0, 3, "1,5");
        try {
            doc.Save("German");
            return 2;
        } catch (const std::exception& e) {
            return std::string(e.what()).find("read only") == std::string::npos ? 3 : 0;
        }
    };
    if (RunningAsRoot()) {
        if (!FoldersAboveOpenToAll(dir.Path()))
            GTEST_SKIP() << "the user nobody cannot reach " << dir.Path() << "; set TMPDIR to a folder it can";
        // Root may write any file; a user who may only read it is the real case.
        std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
        EXPECT_EQ(RunInChild([&] {
                      BecomeNobody();
                      return openReadOnly();
                  }),
                  0);
    } else {
        // On Windows this sets the read-only attribute.
        std::filesystem::permissions(dir.File("A.LAB"), std::filesystem::perms(0444));
        EXPECT_EQ(openReadOnly(), 0);
    }
    EXPECT_EQ(FolderSnapshot(dir.Path()), before);
}

// On Linux the lock is an exclusive flock() on the table: another process that
// opens the pair is refused with an error naming the file in use, both before
// and after a save, and no document is left open there.
TEST(LockTest, SecondOpenOfALockedPairIsRefused)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), kSettings);
    TLabFile doc;
    doc.Open(Q(dir.Path() / "A.LAB"));
    auto secondOpen = [&] {
        return RunInChild([&] {
            TLabFile other;
            try {
                other.Open(Q(dir.Path() / "A.LAB"));
                return 1;
            } catch (const ELabFileRefused&) {
                return 2;
            } catch (const std::exception& e) {
                if (other.FileIsOpen())
                    return 3;
                return std::string(e.what()).find("in use") == std::string::npos ? 4 : 0;
            }
        });
    };
    EXPECT_EQ(secondOpen(), 0);
    doc.Table().SetCell(0, 3, "7");
    doc.Save("German");
    EXPECT_EQ(secondOpen(), 0) << "the new table is not locked after the save";
    doc.Close();
    EXPECT_EQ(RunInChild([&] {
                  TLabFile other;
                  other.Open(Q(dir.Path() / "A.LAB"));
                  return other.Table().Cell(0, 3) == "7" ? 0 : 1;
              }),
              0);
}

// --- Saving ---------------------------------------------------------------------

#ifndef _WIN32
std::string LhasaPrint(const std::string& archive, const std::string& member)
{
    const auto printed = RunProgram({"lhasa", "pq", archive, member});
    EXPECT_EQ(printed.ExitCode, 0) << printed.Err;
    return printed.Out;
}
#endif

std::string ExpectedVersionsValue(const TLabFile& doc) { return "German|" + doc.ProgramVersionText(); }

// The locale's short date pattern with a two-digit year widened to four.
std::string ShortDateFormat() { return EntryDateFormat().toStdString(); }

// The peer tool is a Linux program.
#ifndef _WIN32
TEST(SaveTest, ContainerHoldsExactlyTableThenSettingsReadIdenticallyByLhasa)
{
    TTempDir dir;
    const std::string path = dir.File("Probe.Kalvuna");
    WriteFile(path, ContainerBytes({{"ALT.TXT", "old"}, {"probe.la2", kSettings}, {"PROBE.LAB", kTable},
                                    {"Probe.LAB", "X;"}}));
    TLabFile doc;
    doc.Open(Q(path));
    doc.Table().SetCell(1, 3, "<0,5");
    doc.Settings().WriteString("Messstelle", "Firma", "Wasserlabor");
    doc.Save("German");

    const TMembers members = ContainerMembers(ReadFile(path));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "Probe.LAB");
    EXPECT_EQ(members[1].first, "Probe.LA2");
    EXPECT_EQ(members[0].second, "PName;PCode;MName;GH;\r\nProbe A;A1;Nitrat;;\r\nProbe B;B1;Sulfat;<0,5;");
    EXPECT_EQ(members[1].second, doc.Settings().Render());

    const auto test = RunProgram({"lhasa", "t", path});
    EXPECT_EQ(test.ExitCode, 0) << test.Out << test.Err;
    const auto list = RunProgram({"lhasa", "l", path});
    const auto lab = list.Out.find("Probe.LAB");
    const auto la2 = list.Out.find("Probe.LA2");
    EXPECT_TRUE(lab != std::string::npos && la2 != std::string::npos && lab < la2) << list.Out;
    EXPECT_EQ(list.Out.find("ALT.TXT"), std::string::npos);
    EXPECT_EQ(LhasaPrint(path, "Probe.LAB"), members[0].second);
    EXPECT_EQ(LhasaPrint(path, "Probe.LA2"), members[1].second);

    TLabFile reopened;
    reopened.Open(Q(path));
    EXPECT_EQ(reopened.Table().Cell(1, 3), "<0,5");
    EXPECT_EQ(reopened.Settings().ReadString("Messstelle", "Firma", ""), "Wasserlabor");
    EXPECT_EQ(reopened.Settings().ReadString("Versionen", "Kalvuna", ""), ExpectedVersionsValue(doc));
    EXPECT_EQ(reopened.Settings().ReadString("Datum", "ShortDateFormat", ""), ShortDateFormat());
}
#endif

TEST(SaveTest, PairWritesTheTableAndRewritesTheSettings)
{
    TTempDir dir;
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), "; comment\r\n" + kSettings + "\r\n\r\n[Datum]\r\nShortDateFormat=x\r\n");
    TLabFile doc;
    doc.Open(Q(dir.Path() / "A.LA2"));
    doc.Table().SetCell(0, 3, "12,5");
    doc.Save("German");
    EXPECT_EQ(ReadFile(dir.File("A.LAB")), "PName;PCode;MName;GH;\r\nProbe A;A1;Nitrat;12,5;\r\nProbe B;B1;Sulfat;;");
    EXPECT_EQ(ReadFile(dir.File("A.LA2")),
              "[Versionen]\r\nMinVersionKalvuna=1.0\r\nKalvuna=" + ExpectedVersionsValue(doc) +
                  "\r\n\r\n[Namen]\r\nLCode=L-17\r\nRBezeichnung=Ringversuch Test\r\n\r\n[Datum]\r\nShortDateFormat=" +
                  ShortDateFormat() + "\r\n\r\n");
    EXPECT_EQ(FolderSnapshot(dir.Path()).size(), 2u) << "a temporary file was left behind";
}

TEST(SaveTest, FinalizingWritesMarkAndDay)
{
    TTempDir dir;
    WriteFile(dir.File("A.Kalvuna"), ContainerBytes({{"A.LAB", kTable}, {"A.LA2", kSettings}}));
    TLabFile doc;
    doc.Open(Q(dir.Path() / "A.Kalvuna"));
    EXPECT_FALSE(doc.IsFinalized());
    doc.MarkFinalized(QDate(2026, 3, 27));
    EXPECT_TRUE(doc.IsFinalized());
    doc.Save("");
    TLabFile reopened;
    reopened.Open(Q(dir.Path() / "A.Kalvuna"));
    EXPECT_TRUE(reopened.IsFinalized());
    EXPECT_EQ(reopened.FinalizedDate(), "2026-03-27");
    EXPECT_EQ(reopened.Settings().ReadString("Abschluss", "Abschluss", ""), "1");
    EXPECT_EQ(reopened.Settings().ReadString("Versionen", "Kalvuna", ""), "|" + doc.ProgramVersionText());
}

// A save that fails after the mark was written takes the mark back, so the
// document and the file on disk agree. The folder vanishes under the open
// pair, which fails the save for root as well.
TEST(SaveTest, FailedFinalizingSaveLeavesTheSettingsAsBefore)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows cannot remove the folder of a file that is open, which is how the save is made to fail";
#endif
    TTempDir dir;
    const std::filesystem::path folder = dir.Path() / "sub";
    std::filesystem::create_directory(folder);
    const std::string settings = kSettings + "[Abschluss]\r\nAbschluss=0\r\nBearbeiter=Frau Ott\r\n\r\n";
    WriteFile((folder / "A.LAB").string(), kTable);
    WriteFile((folder / "A.LA2").string(), settings);
    TLabFile doc;
    doc.Open(Q(folder / "A.LAB"));
    const OrganizerSettings before = doc.Settings();
    std::filesystem::remove_all(folder);
    EXPECT_ANY_THROW(doc.FinalizeAndSave(QDate(2026, 3, 27), "German"));
    EXPECT_FALSE(doc.IsFinalized());
    EXPECT_EQ(doc.Settings().ReadSectionLines("Abschluss"),
              (std::vector<std::string>{"Abschluss=0", "Bearbeiter=Frau Ott"}));
    EXPECT_EQ(doc.Settings().Render(), before.Render());
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the failed save created something";
}

// A file in the form the program writes keeps every byte through open and
// save; one in another form changes only where the written form demands.
TEST(SaveTest, UnchangedFileStaysUnchanged)
{
    TTempDir dir;
    TLabFile probe;
    const std::string written = kSettings + "[Datum]\r\nShortDateFormat=" + ShortDateFormat() +
                                "\r\n\r\n[Abschluss]\r\nAbschluss=0\r\n\r\n";
    std::string versions = "[Versionen]\r\nMinVersionKalvuna=1.0\r\nKalvuna=German|" + probe.ProgramVersionText();
    const std::string settings = versions + written.substr(std::string("[Versionen]\r\nMinVersionKalvuna=1.0").size());
    WriteFile(dir.File("A.LAB"), kTable);
    WriteFile(dir.File("A.LA2"), settings);
    const std::string container = dir.File("B.Kalvuna");
    WriteFile(container, ContainerBytes({{"B.LAB", kTable}, {"B.LA2", settings}}));

    for (int round = 0; round < 2; ++round) {
        TLabFile doc;
        doc.Open(Q(dir.Path() / "A.LAB"));
        doc.Save("German");
        doc.Close();
        EXPECT_EQ(ReadFile(dir.File("A.LAB")), kTable) << "round " << round;
        EXPECT_EQ(ReadFile(dir.File("A.LA2")), settings) << "round " << round;
        doc.Open(Q(container));
        doc.Save("German");
        const TMembers members = ContainerMembers(ReadFile(container));
        EXPECT_EQ(members, (TMembers{{"B.LAB", kTable}, {"B.LA2", settings}})) << "round " << round;
    }
}

TEST(SaveTest, OtherFormsChangeOnlyWhereTheWrittenFormDemands)
{
    TTempDir dir;
    // LF line ends, a comment, a blank line and a table without its last ";".
    WriteFile(dir.File("A.LAB"), "PName;GH\nProbe A;1\n");
    WriteFile(dir.File("A.LA2"), "; organizer\n[Namen]\nLCode=L\n\n[Versionen]\nKalvuna=English|1.0\n");
    TLabFile doc;
    doc.Open(Q(dir.Path() / "A.LAB"));
    doc.Save("German");
    const std::string firstLab = ReadFile(dir.File("A.LAB"));
    const std::string firstLa2 = ReadFile(dir.File("A.LA2"));
    EXPECT_EQ(firstLab, "PName;GH;\r\nProbe A;1;");
    EXPECT_EQ(firstLa2, "[Namen]\r\nLCode=L\r\n\r\n[Versionen]\r\nKalvuna=" + ExpectedVersionsValue(doc) +
                            "\r\n\r\n[Datum]\r\nShortDateFormat=" + ShortDateFormat() + "\r\n\r\n");
    doc.Close();
    doc.Open(Q(dir.Path() / "A.LAB"));
    doc.Save("German");
    EXPECT_EQ(ReadFile(dir.File("A.LAB")), firstLab);
    EXPECT_EQ(ReadFile(dir.File("A.LA2")), firstLa2);
}

TEST(SaveTest, SamplesOpenInBothForms)
{
    const std::filesystem::path samples = std::filesystem::path(KALVUNA_SOURCE_DIR) / "samples";
    for (const char* name : {"Ringversuch_Trinkwasser_2026.Kalvuna", "Ringversuch_Trinkwasser_2026.LAB"}) {
        TLabFile doc;
        doc.Open(Q(samples / name));
        EXPECT_EQ(doc.LabText(), "TW26-017") << name;
        EXPECT_TRUE(doc.LabCodeShown()) << name;
        EXPECT_EQ(doc.Table().RecordCount(), 12) << name;
        EXPECT_TRUE(doc.PrintHints()) << name;
        EXPECT_FALSE(doc.IsFinalized()) << name;
    }
}

} // namespace
