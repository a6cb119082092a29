/*
 * Checks the main window and the helpers around it through start arguments, keys, dropped files
 * and page changes, comparing what the window shows with what ends up on disk. The main fixture
 * starts each of its tests without a settings file and with an empty temporary folder as current
 * folder, because a start depends on both. Lab files are copied from the samples folder named by
 * the environment variable KALVUNA_SOURCE_DIR, so saving changes the copy and not the sample.
 * Where a saved answer matters, one window is closed and a second one reads the file again.
 * Screenshot mode is tested by running the program as a separate process.
 */
#include "bundled_icons.h"
#include "entry_grid.h"
#include "errors.h"
#include "grid_popup.h"
#include "keyboard_like_excel.h"
#include "lab_file.h"
#include "lab_files_folder.h"
#include "main_window.h"
#include "lang_selection.h"
#include "program_paths.h"
#include "program_settings.h"
#include "questions_page.h"
#include "value_rules.h"
#include "widget_test_support.h"
#include "../support/dialog_test_support.h"
#include "../support/file_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Creates the file or replaces its content; the default is one byte, so the file is not empty. The
// file is closed on return, so the caller can read it at once. A failed open is recorded as a test
// failure but ends only this helper, not the calling test.
void Touch(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A file that is missing or cannot be opened gives an empty array, just as an empty file does.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// With the variable unset the path begins at "/samples/", and the caller's check of the copy is
// what fails.
QString Sample(const QString& name)
{
    return qEnvironmentVariable("KALVUNA_SOURCE_DIR") + QStringLiteral("/samples/") + name;
}

// GoogleTest builds a new fixture for each test, so no lab file of one test is found by the start
// of the next.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removed before the test as well as after it, because a run that was broken off did not
        // reach TearDown. The file has one fixed path, so tests running at the same time from the
        // same program folder would disturb each other.
        QFile::remove(ProgramIniFile());
        // The current folder belongs to the whole process. A window started without arguments
        // looks there for a lab file, so a folder with leftovers could open one unasked.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QFile::remove(ProgramIniFile()); }

    // Deleted with the fixture, after the test body has ended and its windows are gone.
    QTemporaryDir dir;
};

} // namespace

// A folder's content and the bare name of the file to open from it; an empty name means that
// nothing is to be opened.
struct FolderCase {
    const char* name;
    QStringList files;
    QString expected;
};

TEST_F(MainWindowTest, StartOpensOnlyASingleLabFileOfTheFolder)
{
    // Containers are counted first, and tables matter only if there is no container: two
    // containers beside a single table still give nothing. An .LA2 file is not counted as a table,
    // otherwise "b.lab" with "b.LA2" would make two and open nothing.
    const FolderCase cases[] = {
        {"one container beats two tables", {"a.Kalvuna", "b.LAB", "c.LAB"}, "a.Kalvuna"},
        {"two containers open nothing", {"a.Kalvuna", "b.kalvuna", "c.LAB"}, ""},
        {"no container, one table", {"b.lab", "b.LA2", "notes.txt"}, "b.lab"},
        {"no container, two tables", {"b.LAB", "c.LAB"}, ""},
        {"empty folder", {}, ""},
        {"extension in any case", {"x.KaLvUnA"}, "x.KaLvUnA"},
    };
    for (const FolderCase& c : cases) {
        // A new folder for each case, so that files of the case before are not counted.
        QTemporaryDir folder;
        for (const QString& f : c.files)
            Touch(folder.filePath(f));
        // QString treats a null and an empty string as equal, so either may be returned for
        // "nothing to open".
        EXPECT_EQ(FindSingleLabFile(folder.path()), c.expected) << c.name;
    }
}

TEST_F(MainWindowTest, OnlyLabFileExtensionsCountAsLabFiles)
{
    // Only the last suffix counts, so "b.LAB.txt" is refused, and a dot is needed, so plain
    // "Kalvuna" and "lab" are refused too. An .LA2 file does pass here, although the search for a
    // single lab file does not count it.
    const std::pair<const char*, bool> cases[] = {
        {"/a/b.Kalvuna", true}, {"b.lab", true},       {"B.La2", true},        {"/x y/Ring 2026.LAB", true},
        {"b.LAB.txt", false},   {"b.kalvuna~", false}, {"Kalvuna", false},     {"b.LA", false},
        {"lab", false},         {"", false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(HasLabFileExtension(QString::fromUtf8(path)), expected) << path;
}

TEST_F(MainWindowTest, LabFilesFolderExpandsALeadingEnvironmentVariable)
{
    // Both variables are set up explicitly, so the result does not depend on the environment the
    // tests are started from.
    qputenv("KALVUNA_TEST_LABS", "/srv/labs");
    qunsetenv("KALVUNA_TEST_UNSET");
    // The name is written in lower case while the variable is in upper case; it must be found even
    // on platforms that tell the two apart. Backslashes become slashes, and the result ends in
    // one.
    EXPECT_EQ(ExpandLabFilesFolder(QStringLiteral("%kalvuna_test_labs%\\Ring\\2026")),
              QStringLiteral("/srv/labs/Ring/2026/"));
    EXPECT_EQ(ExpandLabFilesFolder(QStringLiteral("%KALVUNA_TEST_LABS%")), QStringLiteral("/srv/labs/"));
    // A missing variable leaves the rest as a relative path.
    EXPECT_EQ(ExpandLabFilesFolder(QStringLiteral("%KALVUNA_TEST_UNSET%\\Ring")), QStringLiteral("Ring/"));
    // A path without a variable keeps its drive and folders; only the separators and the final
    // slash change.
    EXPECT_EQ(ExpandLabFilesFolder(QStringLiteral("C:\\Daten\\Labor")), QStringLiteral("C:/Daten/Labor/"));
    // A slash already at the end is not doubled.
    EXPECT_EQ(ExpandLabFilesFolder(QStringLiteral("/home/lab/")), QStringLiteral("/home/lab/"));
}

TEST_F(MainWindowTest, ShowsTheToolbarInItsInitialState)
{
    // The empty list stands for a start without arguments, and the current folder is empty too, so
    // no file is open.
    T_Main window({});
    EXPECT_EQ(window.btnOpen->text(), QStringLiteral("Öffnen"));
    EXPECT_EQ(window.btnSave->toolTip(), QStringLiteral("Speichern der Daten (Strg+S)"));
    EXPECT_TRUE(window.btnOpen->isEnabled());
    EXPECT_FALSE(window.btnSave->isEnabled());
    EXPECT_FALSE(window.btnFinalize->isEnabled());
    EXPECT_FALSE(window.btnProtokoll->isEnabled());
    // The window is not shown in this test, so isVisible() would be false for every control.
    // isHidden() is true only for those hidden on purpose.
    EXPECT_TRUE(window.btnProgramUpdate->isHidden());
    EXPECT_TRUE(window.btnLanguage->isHidden());
    EXPECT_TRUE(window.btnClose->isHidden());
    EXPECT_TRUE(window.PageControl->isHidden());
    // The count includes pages whose tab is hidden, so all five are there before a file decides
    // which of them to show.
    EXPECT_EQ(window.PageControl->count(), 5);
    EXPECT_EQ(window.PageControl->currentWidget(), window.tshMesswerte);
    EXPECT_FALSE(window.HasExtraPages());
    EXPECT_TRUE(window.lblVersion->text().startsWith(QStringLiteral("Version ")));
    // An exact count, so a text that is added or lost shows up here; adding one means changing
    // this number.
    EXPECT_EQ(window.StringConsts.Names().size(), 54);
    // Looked up in lower case here and as "AM" in the language test; both spellings have to find
    // the text.
    ASSERT_NE(window.StringConsts.Find(QStringLiteral("am")), nullptr);
    EXPECT_EQ(*window.StringConsts.Find(QStringLiteral("Unit")), QStringLiteral("Maßeinheit"));
    EXPECT_EQ(window.StringConst(QStringLiteral("Unit")), QStringLiteral("Maßeinheit"));
    EXPECT_TRUE(window.OpenDialog->nameFilters().contains(
        QStringLiteral("Labordatei [*.Kalvuna, *.lab] (*.Kalvuna *.lab)")));
}

TEST_F(MainWindowTest, WritesTheAdministratorKeysOnlyWhenNotManaged)
{
    {
        // The inner block destroys the window before the settings file is read, so that what is
        // written at the end is included.
        T_Main window({});
    }
    const QByteArray written = ReadAll(ProgramIniFile());
    // Zero and "false" are both accepted as the stored form of a switch that is off.
    EXPECT_TRUE(written.contains("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions=0") ||
                written.contains("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions=false"))
        << written.constData();
    EXPECT_TRUE(written.contains("ReadLabFilesFrom=")) << written.constData();

    // Only one of the two administrator keys is given, and with the value 1 instead of the default
    // 0. The test can therefore see both an overwritten value and a missing key that was added.
    const QByteArray managed = "[Admin_settings]\r\n"
                               "IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions=1\r\n";
    Touch(ProgramIniFile(), managed);
    {
        T_Main window({});
    }
    // Only the language is remembered at the end; the administrator's keys stay as they are.
    const QByteArray after = ReadAll(ProgramIniFile());
    // Comparing the start of the file byte for byte still allows the language to be appended
    // behind the managed section.
    EXPECT_TRUE(after.startsWith(managed)) << after.constData();
    EXPECT_FALSE(after.contains("ReadLabFilesFrom")) << after.constData();
}

// Needs a user without root's rights, which a POSIX system has.
#ifndef _WIN32
TEST_F(MainWindowTest, AProgramFolderThatCannotBeWrittenIsReportedAndTheStartGoesOn)
{
    // The program folder is root's; as "nobody" the settings file cannot be written there.
    ASSERT_FALSE(QFileInfo::exists(ProgramIniFile()));
    // Created before the window, because the message can already appear while the window is being
    // constructed.
    TTestDialogs dialogs;
    {
        // Declared before the window and so destroyed after it: writing at the end of the window's
        // life is also tried without the rights.
        const test_support::TUnprivilegedScope unprivileged;
        T_Main window({});
        window.show();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.btnOpen->isEnabled());
    }
    EXPECT_FALSE(QFileInfo::exists(ProgramIniFile()));
    ASSERT_FALSE(dialogs.Shown.isEmpty());
    const QString text = dialogs.Texts().join(QLatin1Char('|'));
    // In the window's words, as a failed save is reported.
    EXPECT_TRUE(text.contains(QStringLiteral("Die Datei '%1' konnte nicht gespeichert werden.\r\r"
                                             "Sie haben keine Schreibberechtigung für diesen Ordner.")
                                  .arg(QDir::toNativeSeparators(ProgramIniFile()))))
        << text.toStdString();
}
#endif

// Uses no fixture, since the function is static and gets the start folder as an argument; neither
// a window nor the current folder is involved.
TEST(MainWindowArguments, PathsAreMadeAbsoluteAgainstTheStartFolder)
{
    const struct {
        QStringList given;
        QStringList expected;
    } cases[] = {
        {{}, {}},
        {{"x.Kalvuna"}, {"/start/x.Kalvuna"}},
        {{"sub/x.LAB"}, {"/start/sub/x.LAB"}},
#ifndef _WIN32 // there a leading slash starts a switch
        {{"/elsewhere/x.Kalvuna"}, {"/elsewhere/x.Kalvuna"}},
#endif
        // Only the first piece of a path with blanks, so the joined path is right.
        {{"My", "Lab", "Files/x.Kalvuna"}, {"/start/My", "Lab", "Files/x.Kalvuna"}},
        {{"x.lab", "/create_test_images", "shots"}, {"/start/x.lab", "/create_test_images", "/start/shots"}},
        {{"/create_test_images", "shots", "x.lab"}, {"/create_test_images", "/start/shots", "/start/x.lab"}},
    };
    // The argument after /create_test_images is that switch's folder and is made absolute on its
    // own. It does not count as the first piece of a lab file path, so in the last case "x.lab"
    // still becomes "/start/x.lab" although "shots" stands before it.
    for (const auto& c : cases)
        EXPECT_EQ(T_Main::AbsoluteArguments(c.given, QStringLiteral("/start")), c.expected)
            << c.given.join(QLatin1Char(' ')).toStdString();
}

TEST_F(MainWindowTest, ARelativeArgumentOpensTheFileOfTheStartFolder)
{
    const QString sample = qEnvironmentVariable("KALVUNA_SOURCE_DIR") +
                           QStringLiteral("/samples/Ringversuch_Trinkwasser_2026.Kalvuna");
    ASSERT_TRUE(QFile::copy(sample, dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"))));
    // The folder is created beside the sample, so both relative arguments have to be resolved
    // against the same start folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("shots")));
    // The program changes its current folder at start; the screenshots name the file it opened.
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // This is the start folder for the child process; the relative names given below mean
    // something only against it.
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(KALVUNA_PROGRAM), {QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"),
                                                    QStringLiteral("/create_test_images"), QStringLiteral("shots")});
    // Also false if the program could not be started at all.
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().constData();
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    // One image per page the sample shows: three addresses, measurements, questions.
    for (const char* page : {"tshAdresse1", "tshAdresse2", "tshAdresse3", "tshMesswerte", "tshFragen"}) {
        // The image name is made of the lab file's name and the page's object name. An image that
        // is missing or unreadable loads as null, and the message then lists what the folder does
        // contain.
        const QImage image(dir.filePath(QStringLiteral("shots/Ringversuch_Trinkwasser_2026.Kalvuna_%1-ist.bmp")
                                            .arg(QLatin1String(page))));
        EXPECT_FALSE(image.isNull()) << page
            << QDir(dir.filePath(QStringLiteral("shots"))).entryList().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(MainWindowTest, TheCaptionIsTheWindowsOwnWithoutTheProgramName)
{
    T_Main window({});
    window.show();
    window.activateWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Eingabe der Laborwerte (Kalvuna)"));
    // A display name fixed by the application is appended to every caption by
    // the platform; without one, the display name follows the program name.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Probe"));
    const QString displayName = QGuiApplication::applicationDisplayName();
    // The name belongs to the whole process, so it is put back before the result is checked.
    QCoreApplication::setApplicationName(name);
    EXPECT_EQ(displayName, QStringLiteral("Probe"));
}

TEST_F(MainWindowTest, CtrlSSavesOnlyWithExactlyCtrlAndAnEnabledButton)
{
    const QString file = dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
    // A copy is used because this test saves over the file.
    ASSERT_TRUE(QFile::copy(Sample(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna")), file));
    TTestDialogs dialogs;
    T_Main window({});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OpenLabFile(file);
    const QByteArray before = ReadAll(file);

    // Nothing has been changed since the file was opened, so the button is disabled and the key
    // must leave the file alone.
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadAll(file), before) << "disabled Save button";

    // Stands in for an edit by the user: calling the change handler directly enables Save without
    // any text being typed.
    window.Memo2Change();
    ASSERT_TRUE(window.btnSave->isEnabled());
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.btnSave->isEnabled()) << "Ctrl+Shift+S";
    EXPECT_EQ(ReadAll(file), before) << "Ctrl+Shift+S";
    // The key goes to a child control, not to the window, and must save all the same.
    QTest::keyClick(window.PageControl, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window.btnSave->isEnabled()) << "the window sees the key before the focused control";
    // Different bytes are enough to show that the file was written; what a save contains is
    // checked by the entry tests below.
    EXPECT_NE(ReadAll(file), before);
}

TEST_F(MainWindowTest, AnArgumentThatNamesNoLabFileIsReported)
{
    TTestDialogs dialogs;
    T_Main window({dir.filePath(QStringLiteral("missing.Kalvuna"))});
    window.show();
    // The argument is opened through the event loop after the window is shown, so the message is
    // there only once pending events have run.
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_TRUE(dialogs.Shown.first().Text.contains(QStringLiteral("The following file could not be opened:")));
    EXPECT_TRUE(dialogs.Shown.first().Text.contains(QStringLiteral("missing.Kalvuna")));
    EXPECT_TRUE(window.FileName().isEmpty());
}

TEST_F(MainWindowTest, AnUnquotedPathWithBlanksIsJoined)
{
    QDir(dir.path()).mkpath(QStringLiteral("My Lab Files"));
    const QString file = dir.filePath(QStringLiteral("My Lab Files/Ringversuch_Trinkwasser_2026.Kalvuna"));
    ASSERT_TRUE(QFile::copy(Sample(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna")), file));
    // This first piece exists neither as a file nor as a folder; the real folder is "My Lab
    // Files".
    const QString base = dir.path() + QStringLiteral("/My");
    TTestDialogs dialogs;
    // The three arguments are what a shell makes of the path when the quotes are left out. Joined
    // with single blanks they give the path of the copy again.
    T_Main window({base, QStringLiteral("Lab"), QStringLiteral("Files/Ringversuch_Trinkwasser_2026.Kalvuna")});
    window.show();
    // Showing the window opens the joined path, and no message says otherwise.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.FileName(), QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(window.ContainerMode());
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    // Neither name has a lab file extension, so both calls report by their return value that
    // nothing was opened.
    EXPECT_FALSE(window.OpenIfLabFile(base));
    EXPECT_FALSE(window.OpenIfLabFile(dir.filePath(QStringLiteral("notes.txt"))));
}

TEST_F(MainWindowTest, ADroppedFileWithAnotherExtensionIsRefused)
{
    const QString file = dir.filePath(QStringLiteral("results.txt"));
    // The file has to exist, so that the refusal can come only from its extension.
    Touch(file);
    T_Main window({});
    // Called directly, the handler throws; the test with real drop events further down checks that
    // the same refusal reaches the user as a message.
    try {
        window.WMDropFiles({file});
        FAIL() << "no refusal";
    } catch (const EFailedToOpen& e) {
        // The text carries the path as the platform writes it, so the expected one is built with
        // native separators too.
        EXPECT_EQ(QString::fromUtf8(e.what()), window.StringConst(QStringLiteral("FileInvalid"))
                                                   .replace(QStringLiteral("%s"), QDir::toNativeSeparators(file)));
    }
    EXPECT_TRUE(window.FileName().isEmpty());
    EXPECT_TRUE(window.PageControl->isHidden());
}

TEST_F(MainWindowTest, LanguageChangeRefreshesTheStatusTexts)
{
    // With a file open the measurement page notes that its captions stay.
    TTestDialogs dialogs;
    T_Main window({});
    // Set by hand because no file is open. The caption has to be rebuilt from the text changed
    // below and this number, "Records: " and 7.
    window.RecordCount = 7;
    *window.StringConsts.Find(QStringLiteral("CountRecords")) = QStringLiteral("Records: ");
    // Called directly in place of a language choice; the handler has to pick up texts that were
    // changed in the table after the window was built.
    window.LanguageChanged(QStringLiteral("English"));
    EXPECT_EQ(window.laCount->text(), QStringLiteral("Records: 7"));

    // The sample names its laboratory by code.
    const QString file = dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
    ASSERT_TRUE(QFile::copy(Sample(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna")), file));
    window.OpenLabFile(file);
    // The label uses the "LabCode" text only for a laboratory shown by its code, so without this
    // the check below would prove nothing.
    ASSERT_TRUE(window.Document().LabCodeShown());
    *window.StringConsts.Find(QStringLiteral("LabCode")) = QStringLiteral("Lab code: ");
    window.LanguageChanged(QStringLiteral("English"));
    EXPECT_EQ(window.laLabor->text(), QStringLiteral("Lab code: ") + window.Document().LabText());
}

TEST_F(MainWindowTest, ScreenshotModeWritesTheShownPagesAndExits)
{
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // No lab file is named, and the child inherits the empty temporary folder as its current
    // folder, so it starts without a file.
    program.start(QStringLiteral(KALVUNA_PROGRAM), {QStringLiteral("/create_test_images"), dir.path()});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAllStandardError().constData();
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();

    // With no file open the part before the underscore is empty.
    const QImage image(dir.filePath(QStringLiteral("_tshMesswerte-ist.bmp")));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 632);
    // Only the measurement page's tab is shown without a lab file.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bmp")}).size(), 1);
}

// Under a file-size limit the program's writes fail like on a full disk
// instead of ending it: here the screenshot, larger than the limit, is not
// written and the program ends normally. The signal's default action is
// restored for the program, so nothing of the test's own hides it.
TEST_F(MainWindowTest, AFileSizeLimitDoesNotEndTheProgram)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // env resets the signal and starts prlimit, which sets the limit and then starts the program,
    // so the limit applies to the program alone and not to the test. At 632 pixels wide and three
    // bytes a pixel, 200000 bytes hold about 105 rows, too few for a picture of the window.
    program.start(QStringLiteral("env"), {QStringLiteral("--default-signal=XFSZ"), QStringLiteral("prlimit"),
                                          QStringLiteral("--fsize=200000"), QStringLiteral(KALVUNA_PROGRAM),
                                          QStringLiteral("/create_test_images"), dir.path()});
    ASSERT_TRUE(program.waitForFinished(30000)) << program.readAllStandardError().constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << "128 + 25: ended by SIGXFSZ; " << program.readAllStandardError().constData();
    // A bitmap cut off at the limit must not be left behind either.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.bmp")}).isEmpty());
}

TEST_F(MainWindowTest, BothEntryGridsAreSetUpAndCountedByPage)
{
    T_Main window({});
    // Both grids have to be ready before any file is opened.
    EXPECT_TRUE(window.stgInput->IsSetUp());
    EXPECT_TRUE(window.stgAnswers->IsSetUp());
    EXPECT_NE(window.stgInput->Popup(), nullptr);

    // The sample has twelve records and three questions.
    const QString file = dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
    ASSERT_TRUE(QFile::copy(Sample(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna")), file));
    window.OpenLabFile(file);
    // The count label follows the current page: 12 for the measurements, 3 for the questions,
    // hidden on an address page. Changing the page is what updates it.
    window.PageControl->setCurrentWidget(window.tshMesswerte);
    EXPECT_EQ(window.laCount->text(), QStringLiteral("Anzahl Datensätze: 12"));
    // RowCount() includes the heading row, so twelve records make thirteen rows.
    EXPECT_EQ(window.stgInput->RowCount() - 1, 12);
    window.PageControl->setCurrentWidget(window.tshFragen);
    EXPECT_EQ(window.laCount->text(), QStringLiteral("Anzahl Datensätze: 3"));
    EXPECT_EQ(window.RecordCount, 3);
    window.PageControl->setCurrentWidget(window.tshAdresse1);
    EXPECT_TRUE(window.laCount->isHidden());
    EXPECT_TRUE(window.HasExtraPages());
}

namespace {

// QIcon has no comparison of its own, so icons are compared by their pixels, drawn at one common
// size.
QImage Picture(const QIcon& icon)
{
    return icon.pixmap(22, 22).toImage();
}

} // namespace

TEST_F(MainWindowTest, ToolbarAndGridMenuShowTheBundledIcons)
{
    T_Main window({});
    const QString file = dir.filePath(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna"));
    ASSERT_TRUE(QFile::copy(Sample(QStringLiteral("Ringversuch_Trinkwasser_2026.Kalvuna")), file));
    window.OpenLabFile(file);
    TExpressGridPopup* menu = window.stgInput->Popup();
    ASSERT_NE(menu, nullptr);
    // Sent by hand so that whatever the menu prepares before it opens is done without opening it.
    emit menu->aboutToShow();
    const auto menuItem = [menu](const char* name) { return menu->findChild<QAction*>(QString::fromLatin1(name)); };
    // The table below uses this item directly, so a missing one has to end the test first.
    ASSERT_NE(menuItem("mnPaste"), nullptr);

    const struct {
        const char* name;
        QIcon shown;
        TKalvunaIcon expected;
    } rows[] = {
        {"btnOpen", window.btnOpen->icon(), TKalvunaIcon::Open},
        {"btnSave", window.btnSave->icon(), TKalvunaIcon::Save},
        {"btnFinalize", window.btnFinalize->icon(), TKalvunaIcon::Finalize},
        {"btnProtokoll", window.btnProtokoll->icon(), TKalvunaIcon::Protocol},
        {"btnHelp", window.btnHelp->icon(), TKalvunaIcon::Help},
        {"btnProgramUpdate", window.btnProgramUpdate->icon(), TKalvunaIcon::Update},
        {"btnLanguage", window.btnLanguage->icon(), TKalvunaIcon::Language},
        {"btnClose", window.btnClose->icon(), TKalvunaIcon::Close},
        {"Copy table", menu->ActionCopyTable()->icon(), TKalvunaIcon::Copy},
        {"Paste", menuItem("mnPaste")->icon(), TKalvunaIcon::Paste},
        {"Delete row", menu->ActionDelete()->icon(), TKalvunaIcon::DeleteRow},
        {"Text suchen", menu->ActionFind()->icon(), TKalvunaIcon::Find},
        {"Spaltenauswahl", menu->ActionColumnChooser()->icon(), TKalvunaIcon::Columns},
        {"Save as Excel file", menu->ActionExport(TExportFormat::Excel)->icon(), TKalvunaIcon::Spreadsheet},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A null icon gives a null image, and two null images compare equal; without this check a
        // missing picture could pass.
        ASSERT_FALSE(row.shown.isNull());
        EXPECT_EQ(Picture(row.shown), Picture(KalvunaIcon(row.expected)));
    }
    // Items without a picture in the image list stay without one.
    EXPECT_TRUE(menu->ActionCopySelection()->icon().isNull());
    EXPECT_TRUE(menu->ActionExport(TExportFormat::Text)->icon().isNull());
}

TEST_F(MainWindowTest, DroppingAFileOpensTheFirstOfThem)
{
    // One folder down, so the start finds no single lab file to open.
    QDir(dir.path()).mkpath(QStringLiteral("drop"));
    // The order matters: the unsuitable file comes first and the one with a lab file extension
    // second, so choosing the second would show.
    const QString first = dir.filePath(QStringLiteral("drop/first.txt"));
    const QString second = dir.filePath(QStringLiteral("drop/second.Kalvuna"));
    Touch(first);
    Touch(second);
    TTestDialogs dialogs;
    T_Main window({});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The events keep only a pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Entering is accepted although the first file will be refused; the extension is judged only
    // when the files are dropped.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The first file decides, whatever follows; opening refuses its extension
    // and the refusal reaches the user as a message.
    QApplication::sendEvent(&window, &drop);
    // Exactly one message: the second file is neither tried nor reported.
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown.first().Text, window.StringConst(QStringLiteral("FileInvalid"))
                                              .replace(QStringLiteral("%s"), QDir::toNativeSeparators(first)));
    EXPECT_TRUE(window.FileName().isEmpty());
}

// Translation files live next to the program, so this test writes them next
// to the test binary and removes them again.
class MainWindowLanguageTest : public MainWindowTest {
protected:
    // Runs even if an assertion ended the test early. A translation left behind would be applied
    // by the windows of later tests, which expect the built-in texts, such as "Laborwerte" in the
    // caption.
    void TearDown() override
    {
        QDir(ProgramDirectory() + QStringLiteral("translations")).removeRecursively();
        QFile::remove(ProgramDirectory() + QStringLiteral("kalvuna_deutsch.html"));
        MainWindowTest::TearDown();
    }
};

TEST_F(MainWindowLanguageTest, StartAppliesTheBuiltInGermanFileAndPrefersEnglish)
{
    ProgramSettingsFile settings(ProgramIniFile());
    // Writes the German file to disk first; the window started below then finds it at its start.
    ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    ASSERT_TRUE(QFile::exists(ProgramDirectory() + QStringLiteral("translations/German.xml")));
    {
        T_Main window({});
        EXPECT_EQ(window.LangSelection()->CurrentLanguage(), QStringLiteral("German"));
        EXPECT_EQ(window.StringConst(QStringLiteral("AM")), QStringLiteral("Analysemethode"));
        // The built-in caption says "Laborwerte" where the file says "Messwerte", so this shows
        // that the file was really applied.
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Eingabe der Messwerte (Kalvuna)"));
        // This form has captions and patterns separated by bars, with semicolons between patterns,
        // unlike the dialog's own name filters, which put the patterns in brackets.
        EXPECT_EQ(window.OpenDialogFilter(),
                  QStringLiteral("Labordateien [*.Kalvuna, *.lab]|*.Kalvuna;*.lab|alle Dateien [*.*]|*.*"));
    }

    QFile english(ProgramDirectory() + QStringLiteral("translations/English.xml"));
    ASSERT_TRUE(english.open(QIODevice::WriteOnly));
    // Holds only the few texts that are checked below.
    english.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n<Translation>\n"
                  "\t<_Main Caption=\"Lab values (Kalvuna)\">\n"
                  "\t\t<btnOpen Caption=\"Open\" Hint=\"Open a file\"/>\n"
                  "\t\t<StringConsts>\n\t\t\t<Item Name=\"CountRecords\" Value=\"Records: \"/>\n"
                  "\t\t</StringConsts>\n\t</_Main>\n</Translation>\n");
    // Closed before the second window starts, so that the text is on disk when it is read.
    english.close();

    T_Main window({});
    // The window before ran in German, yet a new start takes English as soon as there is a file
    // for it.
    EXPECT_EQ(window.LangSelection()->CurrentLanguage(), QStringLiteral("English"));
    EXPECT_EQ(window.btnOpen->text(), QStringLiteral("Open"));
    EXPECT_EQ(window.btnOpen->toolTip(), QStringLiteral("Open a file"));
    window.show();
    // The handler runs when the window is shown and refreshes the status texts.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.laCount->text(), QStringLiteral("Records: 0"));
}

namespace {

// Sets a key of a section in the bytes of a settings file (the key is there).
void SetValue(QByteArray& settings, const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    // The search for the key begins at the section's heading, whose own line end can serve as the
    // line break before the first key. That break keeps a longer key with the same ending from
    // matching. The search does not stop at the next section, so the key has to be in this one.
    const qsizetype start = settings.indexOf("[" + section + "]\r\n");
    ASSERT_GE(start, 0) << section.constData();
    const qsizetype line = settings.indexOf("\r\n" + key + "=", start);
    ASSERT_GE(line, 0) << key.constData();
    // Skips the line break (2), the key and the equals sign (1); for "Antwort" with its 7 letters
    // the value begins at line + 10. It is replaced up to the next line break, so old and new
    // value may differ in length.
    const qsizetype from = line + 2 + key.size() + 1;
    settings.replace(from, settings.indexOf("\r\n", from) - from, value);
}

// The sample as a pair beside each other, with its settings changed first;
// returns the .LAB path.
QString SamplePair(const QString& folder, const std::function<void(QByteArray&)>& change)
{
    const QString name = QStringLiteral("Ringversuch_Trinkwasser_2026");
    const QString lab = folder + QLatin1Char('/') + name + QStringLiteral(".LAB");
    // QFile::copy() does not overwrite, and the date test builds the pair several times in the
    // same folder.
    QFile::remove(lab);
    // Expectations instead of assertions here, because a fatal assertion cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(QFile::copy(Sample(name + QStringLiteral(".LAB")), lab));
    // The copy takes over the sample's permissions; a write-protected sample would otherwise make
    // saving fail.
    QFile::setPermissions(lab, QFile::ReadOwner | QFile::WriteOwner);
    QByteArray settings = ReadAll(Sample(name + QStringLiteral(".LA2")));
    // The change works on the bytes in memory, so the sample itself stays as it is.
    change(settings);
    QFile la2(folder + QLatin1Char('/') + name + QStringLiteral(".LA2"));
    EXPECT_TRUE(la2.open(QIODevice::WriteOnly | QIODevice::Truncate));
    la2.write(settings);
    return lab;
}

// The sample's questions with a date answer (1), a memo answer (2) and a text
// answer already given (5).
void AnswerKinds(QByteArray& settings)
{
    // The numbers in section names begin at 1 and the grid's records at 0: "Frage1" is record 0
    // and "Frage2" is record 1. The control named in the properties decides which editor the
    // answer gets.
    SetValue(settings, "Frage1", "EditProperties", "object d: TcxDateEdit<br />end");
    SetValue(settings, "Frage2", "EditProperties", "object m: TcxMemo<br />end");
    // The tests do not touch this answer and expect to read "alt" again after saving, which shows
    // that other answers are left alone.
    SetValue(settings, "Frage5", "Antwort", "alt");
}

// Shared steps for tests that type answers: open the pair, edit an answer, wait until it closes,
// save. They have to come in this order, since a save is only checked for an answer that has been
// closed.
class MainWindowEntryTest : public MainWindowTest {
protected:
    // The window has to be active before keys are sent, because focus depends on it. A failed
    // assertion ends only this helper, so the calling test goes on.
    void Open(T_Main& window, const QString& file)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.OpenLabFile(file);
        ASSERT_FALSE(window.FileName().isEmpty());
    }
    // Opens the answer of a record for editing with F2, as a user does.
    static QWidget* OpenAnswer(T_Main& window, int record)
    {
        // The page comes first, since a view on a hidden page cannot take the focus. The record
        // counts from 0. The result is null if no editor opened, so callers check it before
        // typing.
        window.PageControl->setCurrentWidget(window.tshFragen);
        TGridTableView* view = window.Questions->Grid()->EntryView();
        view->setFocus();
        EXPECT_TRUE(view->FocusCell(record, TQuestionsPage::tvAnswersAnswer));
        QTest::keyClick(view, Qt::Key_F2);
        return view->ActiveEditor();
    }
    // Waits up to two seconds, because closing may need the event loop to run; false means the
    // answer is still being edited.
    static bool AnswerClosed(T_Main& window)
    {
        TGridTableView* view = window.Questions->Grid()->EntryView();
        return QTest::qWaitFor([view] { return !view->IsEditing(); }, 2000);
    }
    // The disabled button shows that the save was accepted; whether the right values were written
    // is checked by opening the file again.
    static void Save(T_Main& window)
    {
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(window.btnSave->isEnabled());
    }

    // A member of the fixture, so it exists before the windows of the test body and outlives them.
    TTestDialogs dialogs;
};

} // namespace

// Ctrl+Enter and Shift+Enter (also on the keypad) break the line of a memo
// answer; typing goes on in the same answer however long the user pauses, and
// the next answer is left alone.
TEST_F(MainWindowEntryTest, AModifiedEnterInAMemoAnswerBreaksTheLineAndNothingElse)
{
    const QString file = SamplePair(dir.path(), AnswerKinds);
    {
        T_Main window({});
        Open(window, file);
        auto* memo = qobject_cast<QPlainTextEdit*>(OpenAnswer(window, 1));
        ASSERT_NE(memo, nullptr);
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } breaks[] = {
            {Qt::Key_Return, Qt::ControlModifier},
            {Qt::Key_Return, Qt::ShiftModifier},
            {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
        };
        // Counts the typed lines. It is raised as the text is typed, so the messages below show
        // one more than the line just ended.
        int line = 1;
        for (const auto& b : breaks) {
            QTest::keyClicks(memo, QStringLiteral("Zeile %1").arg(line++));
            QTest::keyClick(memo, b.key, b.modifiers);
            // Lets the timer run out at once instead of waiting. If the modified Enter had started
            // a move to another cell, the editor would now be closed or another record focused.
            FireTimer(window.Questions->Grid()->KeyboardHandler()->MoveTimer());
            ASSERT_EQ(window.Questions->Grid()->EntryView()->ActiveEditor(), memo) << line;
            EXPECT_EQ(window.Questions->Grid()->EntryView()->FocusedRecord(), 1) << line;
        }
        QTest::keyClicks(memo, QStringLiteral("Zeile 4"));
        QTest::keyClick(memo, Qt::Key_Return);
        ASSERT_TRUE(AnswerClosed(window));
        Save(window);
    }
    // A second window reads the file again, so the checks below see what was saved and not what
    // the first one held.
    T_Main window({});
    Open(window, file);
    // Four lines are stored with three breaks between them and none at the end. The default "-"
    // would show a missing key.
    EXPECT_EQ(window.Document().Settings().ReadString("Frage2", "Antwort", "-"),
              "Zeile 1<br />Zeile 2<br />Zeile 3<br />Zeile 4");
    // The grid's rows include the heading, so record 1 is row 2; here the stored breaks appear as
    // line ends.
    EXPECT_EQ(window.Questions->Grid()->GetCell(TQuestionsPage::tvAnswersAnswer, 2),
              QStringLiteral("Zeile 1\r\nZeile 2\r\nZeile 3\r\nZeile 4"));
    EXPECT_EQ(window.Document().Settings().ReadString("Frage5", "Antwort", "-"), "alt");
}

// A date answer is read as every typed date is and saved in the date format
// the file names for its dates.
TEST_F(MainWindowEntryTest, AnAnswerDateIsReadLikeEveryTypedDateAndSavedInTheFilesDateFormat)
{
    const QDate date(2026, 4, 3);
    // With and without leading zeros, with a short and a full year, without separators (030426 is
    // day 03, month 04, year 26), year first, and in the program's own entry format. All of them
    // have to give 3 April 2026.
    const QString typings[] = {
        QStringLiteral("3.4.26"), QStringLiteral("03.04.26"), QStringLiteral("3.4.2026"),
        QStringLiteral("030426"), QStringLiteral("2026-04-03"), date.toString(EntryDateFormat()),
    };
    for (const QString& typed : typings) {
        // Builds the pair anew for each spelling, so an answer saved in the round before cannot
        // pass for this one.
        const QString file = SamplePair(dir.path(), AnswerKinds);
        {
            T_Main window({});
            Open(window, file);
            QWidget* editor = OpenAnswer(window, 0);
            ASSERT_NE(editor, nullptr) << typed.toStdString();
            QTest::keyClicks(editor, typed);
            QTest::keyClick(editor, Qt::Key_Return);
            ASSERT_TRUE(AnswerClosed(window)) << typed.toStdString();
            Save(window);
        }
        T_Main window({});
        Open(window, file);
        const OrganizerSettings& settings = window.Document().Settings();
        // A missing format gives an empty string and fails the next check, so the expected date is
        // built from the format the file really names.
        const QString format = QString::fromStdString(settings.ReadString("Datum", "ShortDateFormat", ""));
        EXPECT_EQ(format, EntryDateFormat()) << typed.toStdString();
        EXPECT_EQ(QString::fromStdString(settings.ReadString("Frage1", "Antwort", "-")), date.toString(format))
            << typed.toStdString();
        EXPECT_EQ(settings.ReadString("Frage5", "Antwort", "-"), "alt") << typed.toStdString();
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab go round the pages the file shows; a page the
// file has not (here the second address page) is passed over.
TEST_F(MainWindowEntryTest, CtrlTabGoesRoundTheShownPagesOnly)
{
    // Cuts from the section's heading to the heading of the next one; this relies on
    // "Rechnungsanschrift" following "Analysenlabor" in the sample.
    const QString file = SamplePair(dir.path(), [](QByteArray& settings) {
        const qsizetype from = settings.indexOf("[Analysenlabor]\r\n");
        ASSERT_GE(from, 0);
        settings.remove(from, settings.indexOf("[Rechnungsanschrift]\r\n") - from);
    });
    T_Main window({});
    Open(window, file);
    QTabWidget* pages = window.PageControl;
    ASSERT_EQ(pages->currentWidget(), window.tshAdresse1);
    ASSERT_FALSE(pages->isTabVisible(pages->indexOf(window.tshAdresse2)));
    // The user is in a field of the first page.
    auto* field = window.tshAdresse1->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // With the focus in a field, the key has to change the page even though an input control gets
    // it first.
    field->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList expected;
    } rounds[] = {
        {Qt::Key_Tab, Qt::ControlModifier,
         {QStringLiteral("tshAdresse3"), QStringLiteral("tshMesswerte"), QStringLiteral("tshFragen"),
          QStringLiteral("tshAdresse1")}},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier,
         {QStringLiteral("tshFragen"), QStringLiteral("tshMesswerte"), QStringLiteral("tshAdresse3"),
          QStringLiteral("tshAdresse1")}},
    };
    for (const auto& round : rounds) {
        QStringList visited;
        for (qsizetype i = 0; i < round.expected.size(); ++i) {
            // Asked again at each step, because changing the page hides the control that had the
            // focus; the key must also work from wherever the focus went.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << visited.join(QLatin1Char(' ')).toStdString();
            QTest::keyClick(focus, round.key, round.modifiers);
            // Collected and compared as a whole, so a failure shows the full route and not just
            // the first wrong page.
            visited << pages->currentWidget()->objectName();
        }
        EXPECT_EQ(visited, round.expected);
    }
}
