// Opening, saving, finalizing and closing in the main window, headless: the
// dialogs are answered through the dialog host, edits are real key events, the
// files live in a temporary folder.
#include "address_page.h"
#include "entry_grid.h"
#include "grid_view.h"
#include "lab_file.h"
#include "lang_selection.h"
#include "main_window.h"
#include "measurements_page.h"
#include "program_paths.h"
#include "program_settings.h"
#include "questions_page.h"
#include "organizer_settings.h"
#include "value_rules.h"
#include "win1252_text.h"
#include "labfile_test_support.h"
#include "../support/dialog_test_support.h"
#include "../support/file_test_support.h"
#include "../support/pdf_test_support.h"
#include "../support/widget_test_support.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

// The base name without a suffix. CopySample adds ".Kalvuna" to it, and the two members inside the
// sample archive carry the same base name with ".LAB" and ".LA2", which the round over the sample
// relies on after extracting them.
const QString kSampleName = QStringLiteral("Ringversuch_Trinkwasser_2026");

QString Sample(const QString& file)
{
    return qEnvironmentVariable("KALVUNA_SOURCE_DIR") + QStringLiteral("/samples/") + file;
}

// A file that cannot be opened comes back as an empty array, the same as a file of length zero.
// The before-and-after comparisons in the tests therefore compare contents and do not tell a
// missing file from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the missing parent folders first, so tests can name files in subfolders that do not
// exist yet. The helper returns void because the fatal ASSERT macros need that. A failed assertion
// leaves just this helper, and the calling test runs on, already marked as failed.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Truncates, so a file that already has this name, such as the program's settings file in a
    // loop over cases, is replaced as a whole and keeps no tail of the longer old content.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Copies by length and not up to a terminating zero, so the binary bytes of a container go through
// unchanged as well as the plain text of a table.
QByteArray Bytes(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// A small pair "<folder>/<name>.LAB" and ".LA2"; returns the .LAB path.
QString WritePair(const QString& folder, const QString& name, const std::string& settings = labfile_test::kSettings)
{
    const QString lab = folder + QLatin1Char('/') + name + QStringLiteral(".LAB");
    // The table part is the same for each pair. Tests vary just the settings, which go into the
    // ".LA2" below, so a difference in behaviour between two pairs comes from there or from the
    // name.
    Write(lab, Bytes(labfile_test::kTable));
    Write(folder + QLatin1Char('/') + name + QStringLiteral(".LA2"), Bytes(settings));
    return lab;
}

// A text of the string constants with its "%s" filled in order.
QString Filled(QString text, const QStringList& arguments)
{
    // Each argument replaces the first "%s" still left: "%s needs %s" with "a" and "b" becomes "a
    // needs %s", then "a needs b". The search restarts at the front each time, so an argument must
    // not itself contain "%s" when another one follows it.
    for (const QString& argument : arguments) {
        const qsizetype at = text.indexOf(QStringLiteral("%s"));
        // More arguments than places: the rest are dropped. Fewer arguments leave the remaining
        // "%s" in the text, and a comparison with the text shown then fails.
        if (at < 0)
            break;
        text.replace(at, 2, argument);
    }
    return text;
}

// Drops the file on the window as the platform does: a drag enters, then the drop.
void Drop(QWidget& window, const QString& path)
{
    // The mime data and both events live on the stack. That is enough because sendEvent delivers
    // synchronously: the window has finished with them when the call returns, including any
    // message box it shows in answer to the drop.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent whatever the window answered to the enter event. The cases that expect a refusal thus
    // reach the window's own check of the file and do not end at a drag that was turned away.
    QApplication::sendEvent(&window, &drop);
}

// Sets exactly the given mode, as chmod does not apply the umask. Despite its name it also takes
// rights away: the tests pass 0444 for a write-protected file, 0555 for a folder in which nothing
// can be created, and 0000 for a closed one. Who changes a mode on a folder sets it back to 0777
// before checking results.
void OpenToAll(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Types into a cell of the measurement grid with real keys and ends the edit.
void TypeIntoCell(T_Main& window, int record, int column, const QString& text)
{
    // The page is brought to the front first, because a widget on a hidden tab page does not get
    // the keyboard focus.
    window.PageControl->setCurrentWidget(window.tshMesswerte);
    TGridTableView* view = window.stgInput->EntryView();
    ASSERT_TRUE(view->FocusCell(record, column));
    view->setFocus();
    // The first key opens the editor, which takes the rest.
    QTest::keyClicks(view, text.left(1));
    // Without an editor the cell did not take the edit, for example because it is locked. Stopping
    // here keeps the rest of the keys from going to a null widget.
    ASSERT_NE(view->ActiveEditor(), nullptr);
    // With "12,5" the view gets "1" and the editor gets "2,5". For a text of one character mid(1)
    // is empty and nothing more is typed.
    QTest::keyClicks(view->ActiveEditor(), text.mid(1));
    QTest::keyClick(view->ActiveEditor(), Qt::Key_Return);
}

// Opens the drop-down of a measurement cell and clicks the item with the
// given description.
void ChooseInCell(T_Main& window, int record, int column, const QString& description)
{
    window.PageControl->setCurrentWidget(window.tshMesswerte);
    TGridTableView* view = window.stgInput->EntryView();
    ASSERT_TRUE(view->FocusCell(record, column));
    view->setFocus();
    // F2 opens the editor without typing anything, so the cell's present choice is not changed
    // before the list is used.
    QTest::keyClick(view, Qt::Key_F2);
    // Null both when no editor opened and when the cell has a plain text editor. A column without
    // a drop-down fails here and not later in the list.
    auto* combo = qobject_cast<QComboBox*>(view->ActiveEditor());
    ASSERT_NE(combo, nullptr);
    QTest::keyClick(combo, Qt::Key_Down, Qt::AltModifier);
    QAbstractItemView* list = combo->view();
    // The drop-down is a window of its own. Until it is exposed its items need not be laid out,
    // and the rectangle asked for below could be empty or out of date.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    // findText gives -1 for a description that is not in the list; the next line then stops with
    // the description in the message, before an invalid index is turned into a place to click.
    const int item = combo->findText(description);
    ASSERT_GE(item, 0) << description.toStdString();
    const QRect rect = list->visualRect(list->model()->index(item, 0));
    // visualRect is in the coordinates of the viewport, so the click must go to the viewport. Sent
    // to the list itself it would be off by the width of the frame.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // The list must be gone before Return is sent below. That key is meant for the combo box,
    // where it ends the edit of the cell; the click has already made the choice.
    ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }));
    EXPECT_EQ(combo->currentText(), description);
    QTest::keyClick(combo, Qt::Key_Return);
}

// Key by key; a letter beyond ASCII comes as the key event a keyboard layout
// with that letter sends.
void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // keyClick with a char is made for ASCII. In "Verdünnung" the "ü" is 0xFC and takes the
        // other branch, where the text travels in the key event itself. The loop goes by UTF-16
        // units, so a character needing two units would arrive as two events.
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types an answer into the questions page's grid with real keys.
void TypeAnswer(T_Main& window, int record, const QString& text)
{
    window.PageControl->setCurrentWidget(window.tshFragen);
    TGridTableView* view = window.Questions->Grid()->EntryView();
    view->setFocus();
    ASSERT_TRUE(view->FocusCell(record, TQuestionsPage::tvAnswersAnswer));
    // The editor is opened with F2 before any text is typed. The whole answer then goes through
    // TypeText into the editor, and its first letter may lie beyond ASCII too, unlike in
    // TypeIntoCell, where the first key goes to the view.
    QTest::keyClick(view, Qt::Key_F2);
    ASSERT_NE(view->ActiveEditor(), nullptr);
    TypeText(view->ActiveEditor(), text);
    QTest::keyClick(view->ActiveEditor(), Qt::Key_Return);
    // Returns when the edit has ended, so a caller that saves or reads the grid next works with
    // the committed answer.
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->IsEditing(); }));
}

// Common ground of the tests. googletest builds a new object for each one, so each has its own
// empty folder and its own record of dialogs. What outlives the object is the program's settings
// file, which is therefore deleted before and after. Windows are locals of the test bodies and are
// gone when TearDown runs, so anything they stored by then is removed with it.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, a remembered folder, page, window place or recent file of an earlier run
        // would change how the window starts. The result is ignored, since there is often no file
        // to remove.
        QFile::remove(ProgramIniFile());
        QDir::setCurrent(dir.path());
        // The cases run as "nobody" reach the folder.
        OpenToAll(dir.path(), 0777);
    }
    void TearDown() override
    {
        // Leaves the temporary folder before the fixture deletes it. On Windows a folder that is
        // some process's current directory cannot be removed.
        QDir::setCurrent(QDir::tempPath());
        QFile::remove(ProgramIniFile());
    }

    // Builds the path without creating anything. The name may contain subfolders, as in
    // "a/ring.LA2".
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Copies the sample container into the given folder, or into the test's own folder when none
    // is given, creating it if needed. One folder takes one copy: QFile::copy does not overwrite,
    // so a second call with the same folder fails the expectation.
    QString CopySample(const QString& folder = QString())
    {
        const QString target = (folder.isEmpty() ? dir.path() : folder) + QLatin1Char('/') + kSampleName +
                               QStringLiteral(".Kalvuna");
        QDir().mkpath(QFileInfo(target).absolutePath());
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed copy the path is still returned and the test that opens
        // it fails as well.
        EXPECT_TRUE(QFile::copy(Sample(kSampleName + QStringLiteral(".Kalvuna")), target));
        // QFile::copy takes over the permissions of its source. Setting them here makes the copy
        // writable for its owner whatever the source had, and readable but not writable for the
        // "nobody" of the unprivileged cases.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        return target;
    }

    // Replaces the whole settings file, so a section not named in the argument is absent. The
    // tests call it before they create the window that is to find these settings.
    static void WriteProgramSettings(const QByteArray& ini) { Write(ProgramIniFile(), ini); }

    // Looks up the page that sits on the first address tab. The result can be null; tests on files
    // that may have no address page check for that, and TypeContact asserts it.
    static T_Adresse* FirstAddressPage(T_Main& window)
    {
        return AddressPageOn(*window.PageControl, *window.tshAdresse1);
    }

    // Types into the contact field of the first address page with real keys.
    static void TypeContact(T_Main& window, const QString& firstLine, const QString& secondLine)
    {
        T_Adresse* page = FirstAddressPage(window);
        ASSERT_NE(page, nullptr);
        window.PageControl->setCurrentWidget(window.tshAdresse1);
        auto* memo = qobject_cast<QPlainTextEdit*>(page->Editor(afAnsprechpartner));
        ASSERT_NE(memo, nullptr);
        memo->setFocus();
        // Types after what the field already holds. The tests therefore compare with endsWith and
        // do not expect the field to equal the two lines. Return makes the line break that reads
        // back as "\r\n" from FieldText.
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, firstLine);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, secondLine);
    }

    // Deleted with its contents when the fixture object goes, which needs folders that can be
    // written and entered. A test that locks a folder has to unlock it again.
    QTemporaryDir dir;
    // Answers the dialogs and keeps those that appeared in Shown. The record grows over the whole
    // test, so a test that counts the boxes of one step clears it first. Answers are queued with
    // Answer before the step that asks.
    TTestDialogs dialogs;
};

} // namespace

// Opens three times and looks at where each dialog started: at first in the program's folder, at
// last in that of the file opened before. The pairs lie one folder down so the start does not open
// one by itself.
TEST_F(LifecycleTest, TheOpenButtonAndCtrlOOpenFromTheRememberedFolder)
{
    const QString first = WritePair(Path(QStringLiteral("a")), QStringLiteral("ring"));
    const QString second = WritePair(Path(QStringLiteral("b")), QStringLiteral("other"));
    T_Main window({});
    window.show();
    // Lets events queued by showing the window run before the test acts, so a late start-up step
    // cannot fall between the click and the checks.
    QCoreApplication::processEvents();

    // Choosing the .LA2 opens the pair under its .LAB.
    dialogs.ChooseFile(Path(QStringLiteral("a/ring.LA2")));
    QTest::mouseClick(window.btnOpen, Qt::LeftButton);
    EXPECT_EQ(window.FileName(), first);
    EXPECT_FALSE(window.ContainerMode());
    EXPECT_FALSE(window.PageControl->isHidden());
    EXPECT_EQ(window.laLabor->text(), window.StringConst(QStringLiteral("LabCode")) + QStringLiteral("L-17"));
    EXPECT_EQ(window.laCount->text(), window.StringConst(QStringLiteral("CountRecords")) +
                                          QString::number(window.RecordCount));
    // A file just opened has no changes, so there is nothing to save, while finalizing and the
    // protocol are already offered.
    EXPECT_FALSE(window.btnSave->isEnabled());
    EXPECT_TRUE(window.btnFinalize->isEnabled());
    EXPECT_TRUE(window.btnProtokoll->isEnabled());
    ASSERT_EQ(dialogs.OpenDialogFolders.size(), 1);
    // Compared as QDir and not as text, since the same folder may be written with or without a
    // slash at its end.
    EXPECT_EQ(QDir(dialogs.OpenDialogFolders[0]), QDir(ProgramDirectory())) << "the default folder";

    dialogs.ChooseFile(second);
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(window.FileName(), second);
    // The folder remembered is that of the file open until then.
    dialogs.ChooseFile(QString());
    // The empty path handed to ChooseFile stands for a cancelled dialog. The file open before must
    // stay open, and the folder the dialog started in is still recorded.
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.OpenDialogFolders.size(), 3);
    // The dialog starts in the folder of the lab file opened last.
    EXPECT_EQ(QDir(dialogs.OpenDialogFolders[2]), QDir(Path(QStringLiteral("b"))));
    EXPECT_EQ(window.FileName(), second) << "a cancelled dialog changes nothing";
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(LifecycleTest, StartOpensTheSingleLabFileOfTheLabFilesFolder)
{
    // A container wins over a pair beside it. Two containers leave the choice open, so nothing is
    // opened. A pair opens through its .LAB, although it consists of two files.
    const struct {
        const char* name;
        int containers;
        bool pair;
        const char* expected;   // the file opened, or nothing
    } cases[] = {
        {"one container beside a pair", 1, true, "Ringversuch_Trinkwasser_2026.Kalvuna"},
        {"two containers", 2, false, ""},
        {"one pair", 0, true, "ring.LAB"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop and before the window, so each case has a fresh folder and the
        // window on it is destroyed before the folder is deleted.
        QTemporaryDir folder;
        OpenToAll(folder.path(), 0777);
        if (c.containers > 0)
            CopySample(folder.path());
        // The second container has another name but the same content. The start is expected to
        // open nothing because there are two, whatever is in them.
        if (c.containers > 1) {
            ASSERT_TRUE(QFile::copy(Sample(kSampleName + QStringLiteral(".Kalvuna")), folder.filePath(QStringLiteral("b.Kalvuna"))));
        }
        if (c.pair)
            WritePair(folder.path(), QStringLiteral("ring"));
        WriteProgramSettings("[Admin_settings]\r\nReadLabFilesFrom=" + QFile::encodeName(folder.path()) + "\r\n");
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        // A second round for events that the first one brought about, since the file is opened by
        // the start of the window and not by a call in this test.
        QCoreApplication::processEvents();
        // Looks at the first character: the empty text in the table means that no file may be
        // open, and the expected name is then an empty string and not the path of the folder.
        const QString expected = *c.expected ? folder.filePath(QString::fromLatin1(c.expected)) : QString();
        EXPECT_EQ(window.FileName(), expected) << c.name;
        EXPECT_EQ(window.PageControl->isHidden(), expected.isEmpty()) << c.name;
        EXPECT_TRUE(dialogs.Shown.isEmpty()) << c.name << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(LifecycleTest, ADroppedLa2OpensItsPairAndADroppedTextIsRefused)
{
    // One folder down, so the start finds no single lab file to open.
    const QString lab = WritePair(Path(QStringLiteral("pair")), QStringLiteral("ring"));
    const QString text = Path(QStringLiteral("notes.txt"));
    Write(text, "x");
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(window.FileName().isEmpty()) << "no file open at start";
    Drop(window, Path(QStringLiteral("pair/ring.LA2")));
    EXPECT_EQ(window.FileName(), lab);
    EXPECT_TRUE(dialogs.Shown.isEmpty());

    Drop(window, text);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text,
              Filled(window.StringConst(QStringLiteral("FileInvalid")), {QDir::toNativeSeparators(text)}));
    // The refused drop also closes the pair that was open until then, so the window never shows
    // one file's data under a message about another.
    EXPECT_TRUE(window.FileName().isEmpty());
    EXPECT_TRUE(window.PageControl->isHidden());
    EXPECT_FALSE(window.btnProtokoll->isEnabled());
}

TEST_F(LifecycleTest, ThePageMemoryAppliesWhenItsPageIsShown)
{
    const QString withQuestions = CopySample();
    const QString withoutQuestions = WritePair(dir.path(), QStringLiteral("ring"));
    // Index counts from 0, so 4 is the fifth page, which is the questions page in the sample. The
    // place is dropped in favour of the first page when the count differs (4 instead of 5) or the
    // index lies outside 0 to 4 (7). When the page named is not there in this file, the
    // measurements page comes instead.
    const struct {
        const char* name;
        QString file;
        QByteArray memory;
        QString expectedPage;
    } cases[] = {
        {"questions page remembered", withQuestions, "Count=5\r\nIndex=4\r\n", QStringLiteral("tshFragen")},
        {"no questions page", withoutQuestions, "Count=5\r\nIndex=4\r\n", QStringLiteral("tshMesswerte")},
        {"other page count", withQuestions, "Count=4\r\nIndex=4\r\n", QStringLiteral("tshAdresse1")},
        {"index outside", withQuestions, "Count=5\r\nIndex=7\r\n", QStringLiteral("tshAdresse1")},
    };
    for (const auto& c : cases) {
        WriteProgramSettings("[Page]\r\n" + c.memory);
        // Created after the settings are written and once per case, so no page remembered by the
        // window of the case before can play a part. It is not shown: the page is chosen while the
        // file is opened.
        T_Main window({});
        window.OpenLabFile(c.file);
        EXPECT_EQ(window.PageControl->currentWidget()->objectName(), c.expectedPage) << c.name;
    }
}

// The German translation file lives next to the program; it goes again.
class LifecycleGermanTest : public LifecycleTest {
protected:
    void TearDown() override
    {
        // These files are extracted next to the program and not into the temporary folder, so
        // nothing else deletes them. Left behind, they could turn the texts of later tests into
        // the translated ones. The base class is called last, as it does the rest of the cleaning.
        QDir(ProgramDirectory() + QStringLiteral("translations")).removeRecursively();
        QFile::remove(ProgramDirectory() + QStringLiteral("kalvuna_deutsch.html"));
        LifecycleTest::TearDown();
    }
};

TEST_F(LifecycleGermanTest, EveryRefusalShowsTheTextInForceAndResetsTheWindow)
{
    // The German translation file replaces the built-in texts.
    {
        // The block ends the life of the settings object before the window is created, so the two
        // do not hold the same settings file at the same time.
        ProgramSettingsFile settings(ProgramIniFile());
        ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    }
    const QString container = Path(QStringLiteral("A.Kalvuna"));
    // The members are named "B" while the container is named "A". Both parts are there and valid
    // on their own, yet the container is expected to be refused as incomplete.
    Write(container, Bytes(labfile_test::ContainerBytes({{"B.LAB", labfile_test::kTable},
                                                          {"B.LA2", labfile_test::kSettings}})));
    Write(Path(QStringLiteral("lonely.LAB")), Bytes(labfile_test::kTable));
    // The settings hold nothing but a minimum version far above the program's, so the refusal must
    // come from the version. Its message names the file, the version running and the version asked
    // for, in that order.
    const QString newer = WritePair(dir.path(), QStringLiteral("newer"),
                                    "[Versionen]\r\nMinVersionKalvuna=999.0\r\n\r\n");
    const QString text = Path(QStringLiteral("notes.txt"));
    Write(text, "x");
    const QString open = WritePair(dir.path(), QStringLiteral("ring"));

    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.LangSelection()->CurrentLanguage(), QStringLiteral("German"));
    // The arguments stand in the order of the "%s" places of each text, as Filled puts them in one
    // after the other. For the table without settings the message names the missing .LA2 and not
    // the .LAB that was dropped.
    const struct {
        const char* constant;
        QString path;
        QStringList arguments;
    } cases[] = {
        {"FileInvalid", text, {QDir::toNativeSeparators(text)}},
        {"FileIncomplete", container, {QDir::toNativeSeparators(container)}},
        {"NoLA2Message", Path(QStringLiteral("lonely.LAB")),
         {QDir::toNativeSeparators(Path(QStringLiteral("lonely.LA2")))}},
        {"VersionRequired", newer,
         {QDir::toNativeSeparators(newer), QString::fromStdString(window.Document().ProgramVersionText()),
          QStringLiteral("999.0")}},
    };
    // The built-in text is German as well, so the language alone proves nothing. The wording must
    // differ from the built-in one; otherwise the cases below would pass without the translation.
    EXPECT_NE(window.StringConst(QStringLiteral("FileInvalid")),
              QStringLiteral("Die Datei \"%s\" ist keine gültige Kalvuna-Datei."))
        << "the translation is in force";
    for (const auto& c : cases) {
        // A good file is opened before each refusal. The checks afterwards then show that the
        // window was reset, and not that it had been empty all along.
        window.OpenLabFile(open);
        ASSERT_FALSE(window.PageControl->isHidden());
        dialogs.Shown.clear();
        // Through the drop, so the refusal reaches the user the way it does in use.
        Drop(window, c.path);
        ASSERT_EQ(dialogs.Shown.size(), 1) << c.constant;
        EXPECT_EQ(dialogs.Shown[0].Text, Filled(window.StringConst(QString::fromLatin1(c.constant)), c.arguments))
            << c.constant;
        EXPECT_TRUE(window.FileName().isEmpty()) << c.constant;
        EXPECT_TRUE(window.PageControl->isHidden()) << c.constant;
        EXPECT_FALSE(window.btnSave->isEnabled() || window.btnFinalize->isEnabled() ||
                     window.btnProtokoll->isEnabled())
            << c.constant;
        // The tab of the questions is hidden too, so the next file does not inherit it from the
        // one that was closed.
        EXPECT_FALSE(window.PageControl->isTabVisible(window.PageControl->indexOf(window.tshFragen)));
    }
}

// Needs a user without root's rights, which a POSIX system has.
#ifndef _WIN32
TEST_F(LifecycleTest, AReadOnlyTableOpensWithoutSavingAndIsReportedLater)
{
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"));
    OpenToAll(lab, 0444);
    T_Main window({});
    {
        // Root may write every file; "nobody" may not.
        const test_support::TUnprivilegedScope unprivileged;
        window.OpenLabFile(lab);
    }
    // Stops if the file could be written after all. The checks below would then look at an
    // ordinary open file and say nothing about read-only mode.
    ASSERT_TRUE(window.ReadOnlyMode()) << "the case did not fail to open for writing";
    EXPECT_FALSE(window.PageControl->isHidden());
    // Reports a change by hand, as an edit would. In read-only mode this must not enable saving.
    window.Memo2Change();
    EXPECT_FALSE(window.btnSave->isEnabled());
    EXPECT_FALSE(window.btnFinalize->isEnabled());
    EXPECT_TRUE(window.btnProtokoll->isEnabled());
    // A small pair need not have an address page, hence the test for null before the lock is
    // looked at.
    EXPECT_TRUE(FirstAddressPage(window) == nullptr || FirstAddressPage(window)->IsLocked());
    EXPECT_TRUE(window.Questions->IsLocked());

    ASSERT_TRUE(window.tmrIfImagesNeedToBeCreated->isActive());
    EXPECT_EQ(window.tmrIfImagesNeedToBeCreated->interval(), 1500);
    EXPECT_TRUE(dialogs.Shown.isEmpty()) << "not before the timer";
    // Runs the timer's action at once and saves waiting the 1500 ms. Before it no box may have
    // appeared, and after it exactly one that names the file.
    FireTimer(window.tmrIfImagesNeedToBeCreated);
    ASSERT_FALSE(dialogs.Shown.isEmpty());
    EXPECT_EQ(dialogs.Shown.size(), 1);
    EXPECT_TRUE(dialogs.Shown[0].Text.contains(lab)) << dialogs.Shown[0].Text.toStdString();
}
#endif

TEST_F(LifecycleTest, ClosingWithChangesAsksAndDoesWhatTheAnswerSays)
{
    // Each answer is described by two facts, whether the window closes and whether the file on
    // disk changes. Cancel is the one case in which the window lives on, so the typed text is
    // looked for in it again.
    const struct {
        const char* name;
        int answer;
        bool closes;
        bool written;
    } cases[] = {
        {"Cancel keeps window and changes", mrCancel, false, false},
        {"No closes and writes nothing", mrNo, true, false},
        {"Yes saves", mrYes, true, true},
    };
    for (const auto& c : cases) {
        // A new folder and a new copy for each case, since the case that saves changes its file
        // and the bytes read before must be those of the untouched sample.
        QTemporaryDir folder;
        const QString file = CopySample(folder.path());
        const QByteArray before = ReadAll(file);
        {
            // The block destroys the window before the file is compared and opened again. A file
            // still open in one window is refused to a second one.
            T_Main window({});
            window.show();
            QCoreApplication::processEvents();
            window.OpenLabFile(file);
            // The "=" is there on purpose: the settings are lines of key and value, and the value
            // has to survive a sign that also separates the two. The second line does the same for
            // a line break within one value.
            TypeContact(window, QStringLiteral("Dr. A=B"), QStringLiteral("Raum 2"));
            ASSERT_TRUE(window.btnSave->isEnabled()) << c.name;
            dialogs.Shown.clear();
            dialogs.Answer({c.answer});
            EXPECT_EQ(window.close(), c.closes) << c.name;
            // Saving the sample also warns that mandatory entries are missing.
            ASSERT_EQ(dialogs.Shown.size(), c.written ? 2 : 1) << c.name << dialogs.Texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(dialogs.Shown[0].Text, window.StringConst(QStringLiteral("SaveChangesRequest"))) << c.name;
            // The captions come from the window's own controls and so follow the language in
            // force. Save and No have a "&" in front for their keyboard shortcut, Cancel has none.
            EXPECT_EQ(dialogs.Shown[0].Buttons,
                      QStringList({QStringLiteral("&") + window.btnSave->text(),
                                   QStringLiteral("&") + window.lblNo->text(), window.lblCancel->text()}))
                << c.name;
            EXPECT_EQ(dialogs.Shown[0].Caption, QCoreApplication::applicationName());
            if (!c.closes) {
                EXPECT_TRUE(window.isVisible()) << c.name;
                EXPECT_TRUE(window.btnSave->isEnabled()) << c.name;
                EXPECT_TRUE(FirstAddressPage(window)->FieldText(afAnsprechpartner).endsWith(
                    QStringLiteral("Dr. A=B\r\nRaum 2")))
                    << c.name;
            }
        }
        // Says both things at once: a case that does not save must leave the file the same byte
        // for byte, and the one that saves must have changed it.
        EXPECT_EQ(ReadAll(file) != before, c.written) << c.name;
        if (c.written) {
            T_Main reopened({});
            reopened.OpenLabFile(file);
            EXPECT_TRUE(FirstAddressPage(reopened)->FieldText(afAnsprechpartner).endsWith(
                QStringLiteral("Dr. A=B\r\nRaum 2")))
                << c.name;
        }
    }
}

// Needs a user without root's rights, which a POSIX system has.
#ifndef _WIN32
TEST_F(LifecycleTest, AFailedWriteIsReportedAndKeepsTheChanges)
{
    const QString folder = Path(QStringLiteral("locked"));
    const QString file = CopySample(folder);
    const QByteArray before = ReadAll(file);
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(file);
    TypeContact(window, QStringLiteral("Dr. A=B"), QStringLiteral("Raum 2"));
    // 0555 still allows entering and reading the folder but not creating a file in it. The
    // container itself keeps its rights, so the failure comes from the folder alone.
    OpenToAll(folder, 0555);
    // Starts as true so that the check below fails if the click does not run or does not report
    // the failure.
    bool saved = true;
    {
        // A folder "nobody" may not write to: the new container cannot be made beside the old.
        const test_support::TUnprivilegedScope unprivileged;
        saved = window.btnSaveClick();
    }
    // Unlocked before the first check, so the folder can be deleted at the end even when an
    // assertion ends the test early, and so the second attempt below can succeed.
    OpenToAll(folder, 0777);
    EXPECT_FALSE(saved) << "the case did not fail";
    EXPECT_EQ(ReadAll(file), before);
    EXPECT_TRUE(window.btnSave->isEnabled());
    // Only the failure: the warning that the file was saved with entries
    // missing would be untrue. The missing cells are marked all the same.
    ASSERT_EQ(dialogs.Shown.size(), 1) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(window.Measurements->MandatoryCells().ErrorsMarked());
    // The window's sentence and the reason, nothing else.
    const QString expected =
        QString(window.lblWriteFailed->text()).replace(QStringLiteral("%s"), QDir::toNativeSeparators(file));
    // The window's sentence with the path filled in, then two carriage returns as an empty line,
    // then the reason. The whole text is compared, so an added technical message would be noticed.
    EXPECT_EQ(dialogs.Shown[0].Text,
              expected + QStringLiteral("\r\rSie haben keine Schreibberechtigung für diesen Ordner."))
        << dialogs.Shown[0].Text.toStdString();
    EXPECT_TRUE(FirstAddressPage(window)->FieldText(afAnsprechpartner).endsWith(QStringLiteral("Dr. A=B\r\nRaum 2")));

    // Once the folder may be written again, the same click saves, and then warns.
    dialogs.Shown.clear();
    // The same window tries again without any new typing. That works because the failed save kept
    // the changes and left the button enabled.
    EXPECT_TRUE(window.btnSaveClick());
    EXPECT_FALSE(window.btnSave->isEnabled());
    EXPECT_NE(ReadAll(file), before);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_TRUE(dialogs.Shown[0].Text.startsWith(QStringLiteral("Die Datei wurde gespeichert")))
        << dialogs.Shown[0].Text.toStdString();
}
#endif

// Needs a user without root's rights and FIFOs, which a POSIX system has.
#ifndef _WIN32
TEST_F(LifecycleTest, AFileWriteProtectedOrSwappedForANodeWhileOpenIsRefusedAtTheSave)
{
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"));
    const QString la2 = Path(QStringLiteral("ring.LA2"));
    T_Main window({});
    window.OpenLabFile(lab);
    window.Memo2Change();
    const QByteArray la2Before = ReadAll(la2);
    // The settings become write-protected while the file is open.
    OpenToAll(la2, 0444);
    // True at first, so that the expectation below can be met by nothing but a save that reports
    // its failure.
    bool saved = true;
    {
        const test_support::TUnprivilegedScope unprivileged;
        saved = window.SaveLabFile();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadAll(la2), la2Before);
    EXPECT_TRUE(window.btnSave->isEnabled());
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_TRUE(dialogs.Shown[0].Text.endsWith(QStringLiteral("\r\rDie Datei ist schreibgeschützt.")))
        << dialogs.Shown[0].Text.toStdString();

    // The settings became a FIFO: refused as well, even for root, and it stays one.
    dialogs.Shown.clear();
    // A write-protected file can still be deleted here, since on POSIX that depends on the rights
    // of the folder and not on those of the file.
    ASSERT_TRUE(QFile::remove(la2));
    ASSERT_EQ(::mkfifo(QFile::encodeName(la2).constData(), 0666), 0);
    // Opening a FIFO for writing waits until somebody reads from it, so the save has to notice
    // what the path has become before it opens it. Otherwise the test would hang here instead of
    // failing.
    EXPECT_FALSE(window.SaveLabFile());
    // Something is still there under the name and it is still no regular file, so the save has not
    // replaced the FIFO with a new file of its own.
    EXPECT_TRUE(QFileInfo(la2).exists() && !QFileInfo(la2).isFile());
    ASSERT_EQ(dialogs.Shown.size(), 1);
    // An English "regular" in the box would show that the reason was passed on untranslated.
    EXPECT_FALSE(dialogs.Shown[0].Text.contains(QStringLiteral("regular"))) << dialogs.Shown[0].Text.toStdString();
    EXPECT_TRUE(window.btnSave->isEnabled());
}
#endif

TEST_F(LifecycleTest, ASecondWindowOnAnOpenPairSaysSoInGerman)
{
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"));
    T_Main first({});
    first.OpenLabFile(lab);
    T_Main second({});
    // OpenLabFile throws when it refuses. The message box of the other tests appears when the file
    // comes in through the window, as with a drop. ADD_FAILURE marks the test and lets it run on,
    // so the state of the second window is checked in either case.
    try {
        second.OpenLabFile(lab);
        ADD_FAILURE() << "opened twice";
    } catch (const EFailedToOpen& refusal) {
        EXPECT_EQ(QString::fromUtf8(refusal.what()),
                  QStringLiteral("Die Datei \"%1\" ist bereits in einem anderen Kalvuna-Fenster oder einem anderen "
                                 "Programm geöffnet.")
                      .arg(QDir::toNativeSeparators(lab)));
    }
    EXPECT_TRUE(second.FileName().isEmpty());
    EXPECT_TRUE(second.PageControl->isHidden());
}

// FIFOs are POSIX files.
#ifndef _WIN32
// A FIFO or a folder in place of a lab file or a part of one is refused at
// once, in German; reading a FIFO would wait for ever.
TEST_F(LifecycleTest, WhatIsNoFileIsRefusedInGermanAtOnce)
{
    const QString pair = WritePair(dir.path(), QStringLiteral("ring"));
    const QString la2 = Path(QStringLiteral("ring.LA2"));
    // The settings half of a sound pair is replaced by a FIFO. The .LAB is opened, and the message
    // must name the .LA2, because that is the part which cannot be read.
    ASSERT_TRUE(QFile::remove(la2));
    ASSERT_EQ(::mkfifo(QFile::encodeName(la2).constData(), 0666), 0);
    const QString fifo = Path(QStringLiteral("fifo.Kalvuna"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString folder = Path(QStringLiteral("folder.Kalvuna"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A pattern for two of the cases. arg returns a new string and leaves the pattern as it is, so
    // it can be filled again with the next path.
    const QString noFile = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: Sie ist keine gewöhnliche Datei.");
    const struct {
        QString opened;
        QString expected;
    } cases[] = {
        {pair, noFile.arg(QDir::toNativeSeparators(la2))},
        {fifo, noFile.arg(QDir::toNativeSeparators(fifo))},
        {folder, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: Sie ist ein Ordner.")
                     .arg(QDir::toNativeSeparators(folder))},
    };
    // One window takes the refusals one after the other, so a refused file must also leave it able
    // to refuse the next one properly.
    T_Main window({});
    for (const auto& c : cases) {
        try {
            window.OpenLabFile(c.opened);
            ADD_FAILURE() << c.opened.toStdString() << " opened";
        } catch (const EFailedToOpen& refusal) {
            EXPECT_EQ(QString::fromUtf8(refusal.what()), c.expected);
        }
        EXPECT_TRUE(window.FileName().isEmpty());
        EXPECT_TRUE(window.PageControl->isHidden());
    }
}
#endif

// Saving twice in a row has to give the same bytes. This would fail if sections were written in a
// different order once the pages have added theirs, so the order after the first save is checked
// too.
TEST_F(LifecycleTest, TheSaveKeysComeBeforeSectionsThePagesAddAndASecondSaveChangesNothing)
{
    // An answer whose question section is missing: saving adds it.
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"),
                                  labfile_test::kSettings + "[Fragen]\r\nAnzahl=1\r\nFrage1=1\r\n\r\n");
    const QString la2 = Path(QStringLiteral("ring.LA2"));
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(lab);
    TypeAnswer(window, 0, QStringLiteral("ja"));
    ASSERT_TRUE(window.SaveLabFile());
    const QByteArray first = ReadAll(la2);
    const qsizetype date = first.indexOf("[Datum]\r\n");
    const qsizetype question = first.indexOf("[Frage1]\r\nAntwort=ja\r\n");
    // Both sections must have been found before their places are compared. indexOf gives -1 for a
    // missing one, and a missing "[Datum]" would pass the comparison below as standing in front.
    ASSERT_GE(date, 0) << first.constData();
    ASSERT_GE(question, 0) << first.constData();
    EXPECT_LT(date, question) << first.constData();
    // Nothing was typed since the first save, so any difference in the file would come from the
    // act of saving itself.
    ASSERT_TRUE(window.SaveLabFile());
    EXPECT_EQ(ReadAll(la2), first);
}

// Needs a user without root's rights, which a POSIX system has.
#ifndef _WIN32
TEST_F(LifecycleTest, AFinalizeWhoseSaveFailsLeavesWindowAndFileUnfinalized)
{
    const QString folder = Path(QStringLiteral("locked"));
    QDir().mkpath(folder);
    // A section whose lines must come back exactly, the key present but 0.
    std::string settings = labfile_test::kSettings + "[Abschluss]\r\nAbschluss=0\r\nDatum=2020-01-01\r\n\r\n";
    const QString lab = WritePair(folder, QStringLiteral("ring"), settings);
    const QString la2 = Path(QStringLiteral("locked/ring.LA2"));
    const QByteArray labBefore = ReadAll(lab);
    const QByteArray la2Before = ReadAll(la2);
    T_Main window({});
    window.OpenLabFile(lab);
    ASSERT_FALSE(window.Finalized());
    // The section as it was before the attempt, with its 0 and its old date. A failed finalizing
    // has to bring back these very lines in memory, and not merely leave the mark unset.
    const std::vector<std::string> linesBefore = window.Document().Settings().ReadSectionLines("Abschluss");
    OpenToAll(folder, 0555);
    dialogs.Answer({mrYes});
    {
        const test_support::TUnprivilegedScope unprivileged;
        window.btnFinalizeClick();
    }
    OpenToAll(folder, 0777);
    // The first box is the question, the second the failure. The one answer queued above belongs
    // to the question.
    ASSERT_EQ(dialogs.Shown.size(), 2) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.Shown[0].Text, window.StringConst(QStringLiteral("ConfirmFinalizing")));
    EXPECT_EQ(dialogs.Shown[0].Buttons,
              QStringList({QStringLiteral("&") + window.lblYes->text(), window.lblCancel->text()}));
    // Compares no more than the first nine characters, enough to tell this box from the others
    // here. The full text of such a failure is checked in
    // AFailedWriteIsReportedAndKeepsTheChanges.
    EXPECT_TRUE(dialogs.Shown[1].Text.startsWith(QString(window.lblWriteFailed->text()).left(9)));
    EXPECT_FALSE(window.Finalized());
    EXPECT_TRUE(window.btnFinalize->isEnabled());
    EXPECT_EQ(window.Document().Settings().ReadSectionLines("Abschluss"), linesBefore);
    // Neither half may change, since a pair with one new and one old part would no longer belong
    // together.
    EXPECT_EQ(ReadAll(lab), labBefore);
    EXPECT_EQ(ReadAll(la2), la2Before);

    // Then it finalizes for real.
    dialogs.Shown.clear();
    dialogs.Answer({mrYes});
    window.btnFinalizeClick();
    EXPECT_TRUE(window.Finalized());
    EXPECT_FALSE(window.btnFinalize->isEnabled());
    EXPECT_FALSE(window.btnSave->isEnabled());
    EXPECT_TRUE(window.btnProtokoll->isEnabled());
    // The section was there before with 0 and a date in 2020. Both lines must now hold the new
    // values, 1 and today's date in ISO form, in the order they had.
    const QByteArray written = ReadAll(la2);
    EXPECT_TRUE(written.contains("[Abschluss]\r\nAbschluss=1\r\nDatum=" +
                                 QDate::currentDate().toString(Qt::ISODate).toLatin1()))
        << written.constData();
}
#endif

TEST_F(LifecycleTest, CancellingTheFinalizeQuestionChangesNothing)
{
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"));
    const QByteArray before = ReadAll(Path(QStringLiteral("ring.LA2")));
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(lab);
    dialogs.Answer({mrCancel});
    // A click and not a direct call, so the path from the button to the question is covered as
    // well. The single box is the question itself; after Cancel nothing else may appear.
    QTest::mouseClick(window.btnFinalize, Qt::LeftButton);
    EXPECT_EQ(dialogs.Shown.size(), 1);
    EXPECT_FALSE(window.Finalized());
    EXPECT_EQ(ReadAll(Path(QStringLiteral("ring.LA2"))), before);
}

TEST_F(LifecycleTest, TheFolderWatchWarnsOnceWhenTheFolderOfPendingChangesVanishes)
{
    const QString folder = Path(QStringLiteral("medium"));
    const QString file = CopySample(folder);
    {
        // Without pending changes nothing is said.
        T_Main window({});
        window.OpenLabFile(file);
        const QString moved = Path(QStringLiteral("moved"));
        ASSERT_TRUE(QDir().rename(folder, moved));
        // Runs the check directly, with the folder renamed away. The timer must go on afterwards:
        // changes may still be made while the folder is gone, and then the warning is due.
        window.tmrDirectoryCheckTimer();
        EXPECT_TRUE(dialogs.Shown.isEmpty());
        EXPECT_TRUE(window.tmrDirectoryCheck->isActive());
        // Renamed back so the second half finds the container at its old path. The window of the
        // first half is gone by then.
        ASSERT_TRUE(QDir().rename(moved, folder));
    }
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(file);
    TypeContact(window, QStringLiteral("x"), QStringLiteral("y"));
    ASSERT_TRUE(window.tmrDirectoryCheck->isActive());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    FireTimer(window.tmrDirectoryCheck);
    ASSERT_FALSE(dialogs.Shown.isEmpty());
    // The timer stopped before its box, so no second one can follow.
    EXPECT_FALSE(window.tmrDirectoryCheck->isActive());
    ASSERT_EQ(dialogs.Shown.size(), 1);
    // The warning begins with the first line of the question asked on closing. For a text "A?\rB"
    // the part before the carriage return is "A?"; an empty line and the sentence that names the
    // missing folder follow.
    const QString request = window.StringConst(QStringLiteral("SaveChangesRequest"));
    EXPECT_EQ(dialogs.Shown[0].Text,
              request.left(request.indexOf(QLatin1Char('\r'))) + QStringLiteral("\r\r") +
                  QString(window.lblDirectoryNotFound->text())
                      .replace(QStringLiteral("%s"), QDir::toNativeSeparators(folder)));
}

// What the user types in the round over the sample: each value is looked for
// again after reopening and in the printed protocol.
struct TUsersRound {
    QString Result = QStringLiteral("12,5");
    QDate Date = QDate(2026, 3, 5);
    // Built from the date above it, which works because members are initialized in the order they
    // are declared. The date must stay in front of this one.
    QString DateTyped = Date.toString(EntryDateFormat());
    // The description as the drop-down shows it. ChooseInCell looks for exactly this text in the
    // list, so it has to match the sample's own entry.
    QString Method = QStringLiteral("Photometrie (DIN 38405-9)");
    // The short form that stands in front of the description in the stored cell. The printed
    // protocol must not show it.
    QString MethodCode = QStringLiteral("PHOT");
    QString ContactLine1 = QStringLiteral("Dr. A=B");
    QString ContactLine2 = QStringLiteral("Raum 2");
    QString Answer = QStringLiteral("Verdünnung 1:20 wegen Matrix");
};

TEST_F(LifecycleTest, AUsersRoundOverTheSampleContainer)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const TUsersRound typed;
    const QString file = CopySample();
    {
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        window.OpenLabFile(file);
        ASSERT_EQ(window.PageControl->currentWidget(), window.tshAdresse1);
        EXPECT_EQ(window.PageControl->tabText(window.PageControl->indexOf(window.tshAdresse1)),
                  window.StringConst(QStringLiteral("Messstelle")));
        TypeContact(window, typed.ContactLine1, typed.ContactLine2);
        // A reference into the window's document, so it is valid as long as this window has the
        // file open. Columns are looked up by name, since their order comes from the file.
        const TMeasurementTable& table = window.Document().Table();
        TypeIntoCell(window, 0, table.ColumnIndex("GH"), typed.Result);
        TypeIntoCell(window, 0, table.ColumnIndex("Analysendatum"), typed.DateTyped);
        ChooseInCell(window, 0, table.ColumnIndex("AM"), typed.Method);
        TypeAnswer(window, 2, typed.Answer);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(window.btnSave->isEnabled());
        // Only the notice that mandatory entries are still missing.
        EXPECT_EQ(dialogs.Shown.size(), 1) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
        // Takes the notice about missing entries off the record, so the counts further down start
        // from nothing.
        dialogs.Shown.clear();
    }
    std::pair<std::string, std::string> parts;
    {
        T_Main window({});
        window.OpenLabFile(file);
        EXPECT_TRUE(FirstAddressPage(window)->FieldText(afAnsprechpartner)
                        .endsWith(typed.ContactLine1 + QStringLiteral("\r\n") + typed.ContactLine2));
        const TMeasurementTable& table = window.Document().Table();
        EXPECT_EQ(table.Cell(0, table.ColumnIndex("GH")), typed.Result.toStdString());
        const int method = table.ColumnIndex("AM");
        // What the cell shows and what it stores differ for this column: the user sees the
        // description alone, while the stored text, checked next, begins with the code.
        EXPECT_EQ(window.stgInput->EntryView()->DisplayText(0, method), typed.Method);
        EXPECT_TRUE(LabText(table.Cell(0, method)).startsWith(typed.MethodCode))
            << table.Cell(0, method);
        // TypeAnswer counts records from 0, while this grid call takes the column first and then a
        // row that is one higher, so the answer typed at record 2 is read at row 3.
        EXPECT_EQ(window.Questions->Grid()->GetCell(TQuestionsPage::tvAnswersAnswer, 3), typed.Answer);
        parts = window.Document().PartsAsStored();
        // The stored date reads back in the format the file names for its dates.
        OrganizerSettings settings;
        // The date format is read from the file's own settings and not assumed. The stored date is
        // then parsed with it, so the check is on the day meant and not on how it is written.
        settings.LoadFromBytes(parts.second);
        const QString format = QString::fromStdString(settings.ReadString("Datum", "ShortDateFormat", ""));
        EXPECT_EQ(format, EntryDateFormat());
        EXPECT_EQ(ParseStoredDate(LabText(table.Cell(0, table.ColumnIndex("Analysendatum"))), format),
                  typed.Date);
    }
    // Another archiver reads the same two members.
    QTemporaryDir extracted;
    QProcess lhasa;
    lhasa.setWorkingDirectory(extracted.path());
    lhasa.start(QStringLiteral("lhasa"), {QStringLiteral("xq"), file});
    // False both when the program does not finish within 30 seconds and when it could not be
    // started, so a system without it fails here and not at the comparison of the members.
    ASSERT_TRUE(lhasa.waitForFinished(30000));
    ASSERT_EQ(lhasa.exitCode(), 0) << lhasa.readAllStandardError().constData();
    EXPECT_EQ(ReadAll(extracted.filePath(kSampleName + QStringLiteral(".LAB"))).toStdString(), parts.first);
    EXPECT_EQ(ReadAll(extracted.filePath(kSampleName + QStringLiteral(".LA2"))).toStdString(), parts.second);
    // The file holds the method's right part, the description the list shows.
    EXPECT_NE(parts.first.find(";" + typed.Method.toStdString() + ";"), std::string::npos);

    {
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        window.OpenLabFile(file);
        // The organizer flags most cells as mandatory; the rest of them filled in bulk.
        const TMeasurementTable& table = window.Document().Table();
        for (const char* name : {"GH", "measurement_uncertainty", "recovery_rate", "Analysendatum", "AM", "PV"}) {
            const int column = table.ColumnIndex(name);
            ASSERT_GE(column, 0) << name;
            TEntryTableModel* model = window.stgInput->Model();
            for (int record = 0; record < table.RecordCount(); ++record) {
                const QModelIndex cell = model->index(record, column);
                // Fills empty cells only. The result, the date and the method typed in the first
                // part keep their values, which the printed protocol is searched for below.
                if (model->data(cell, Qt::EditRole).toString().isEmpty())
                    model->setData(cell, QStringLiteral("1"), Qt::EditRole);
            }
        }
        dialogs.Answer({mrYes});
        QTest::mouseClick(window.btnFinalize, Qt::LeftButton);
        // With the gaps filled the save behind the finalizing goes through. If it did not, the
        // texts of the boxes shown are printed and give the reason.
        EXPECT_TRUE(window.Finalized()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    }
    T_Main window({});
    window.show();
    window.OpenLabFile(file);
    EXPECT_TRUE(window.Finalized());
    EXPECT_FALSE(window.btnFinalize->isEnabled());
    EXPECT_TRUE(window.btnProtokoll->isEnabled());
    EXPECT_TRUE(FirstAddressPage(window)->IsLocked());
    EXPECT_FALSE(FirstAddressPage(window)->FinalLabel()->isHidden());
    EXPECT_TRUE(window.Questions->IsLocked());
    EXPECT_TRUE(window.Measurements->EditingLocked());
    EXPECT_FALSE(window.Measurements->lblFinalized->isHidden());
    // A reported change must not enable saving on a finalized file, just as in read-only mode.
    window.Memo2Change();
    EXPECT_FALSE(window.btnSave->isEnabled());

    // The protocol printed from the window holds every typed value.
    const QString pdf = Path(QStringLiteral("protocol.pdf"));
    dialogs.Shown.clear();
    // Runs while the preview is open, which is the moment it can be printed. The expectation
    // inside fails the test if printing to the file does not work.
    dialogs.OnShown([&](QDialog& dialog) { EXPECT_TRUE(PrintPreviewToPdf(dialog, pdf)); });
    QTest::mouseClick(window.btnProtokoll, Qt::LeftButton);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    // A value wrapped in its cell reads back with its lines joined.
    const QString text = PdfPages(pdf).join(QChar(u'\f')).simplified();
    const QString comparison = QStringLiteral("Ringversuch Trinkwasser 2026 – Anionen, Metalle und Uran");
    for (const QString& expected : {typed.Result, typed.DateTyped, typed.Method, typed.ContactLine1, typed.ContactLine2,
                                    typed.Answer, QStringLiteral("TW26-017"), comparison, QStringLiteral("Erstellt am")})
        EXPECT_TRUE(text.contains(expected.simplified())) << expected.toStdString() << "\n" << text.toStdString();
    // The method as its drop-down shows it, not the stored pair.
    EXPECT_FALSE(text.contains(typed.MethodCode + QStringLiteral(" \\"))) << text.toStdString();
}

// The Protocol button and the click on the finalized notice preview the
// protocol of what the grids show: a value still in an open cell editor is
// committed first and printed.
TEST_F(LifecycleTest, TheProtocolButtonAndTheFinalizedNoticePreviewWhatTheGridsShow)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    const QString file = CopySample();
    const QString buttonPdf = Path(QStringLiteral("button.pdf"));
    const QString noticePdf = Path(QStringLiteral("notice.pdf"));
    {
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        window.OpenLabFile(file);
        const int result = window.Document().Table().ColumnIndex("GH");
        TypeIntoCell(window, 1, result, QStringLiteral("3,25"));
        TGridTableView* view = window.stgInput->EntryView();
        // Record 1 was typed and committed; record 4 is left with its editor open, so that both a
        // finished and an unfinished entry have to appear in the protocol.
        ASSERT_TRUE(view->FocusCell(4, result));
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("7"));
        ASSERT_NE(view->ActiveEditor(), nullptr);
        QTest::keyClicks(view->ActiveEditor(), QStringLiteral(",75"));
        // Makes sure the edit is still open just before the click. Had it ended by itself, the
        // test would not show that the button commits it.
        ASSERT_TRUE(view->IsEditing());

        dialogs.OnShown([&](QDialog& dialog) { EXPECT_TRUE(PrintPreviewToPdf(dialog, buttonPdf)); });
        QTest::mouseClick(window.btnProtokoll, Qt::LeftButton);
        ASSERT_EQ(dialogs.Shown.size(), 1) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(view->IsEditing());
        // Record 4 is row 5 in this call, which counts one higher than the records.
        EXPECT_EQ(window.stgInput->GetCell(result, 5), QStringLiteral("7,75"));
        dialogs.Shown.clear();
    }
    const QString buttonText = PdfPages(buttonPdf).join(QChar(u'\f'));
    for (const QString& expected : {QStringLiteral("3,25"), QStringLiteral("7,75"), QStringLiteral("TW26-017"),
                                    QStringLiteral("Die Eingabe der Werte in Kalvuna wurde noch nicht abgeschlossen.")})
        EXPECT_TRUE(buttonText.contains(expected)) << expected.toStdString() << "\n" << buttonText.toStdString();
    // The line for place and date belongs to the finalized protocol, which the second half prints.
    // Here the notice that the entry is not finished has to stand instead.
    EXPECT_FALSE(buttonText.contains(QStringLiteral("Ort und Datum")));

    {
        // Finalizes the container directly, without a window and so without the question. The
        // first window has been destroyed by now, which matters because a file open elsewhere is
        // refused. The block closes this document again before the next window opens the file.
        TLabFile doc;
        doc.Open(file);
        doc.MarkFinalized(QDate(2026, 3, 20));
        doc.Save(QStringLiteral("German"));
    }
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    window.OpenLabFile(file);
    ASSERT_TRUE(window.Finalized());
    window.PageControl->setCurrentWidget(window.tshMesswerte);
    // A click needs a visible target, so the measurements page is in front and the notice has to
    // be showing on it.
    ASSERT_TRUE(window.Measurements->lblFinalized->isVisible());
    dialogs.Shown.clear();
    dialogs.OnShown([&](QDialog& dialog) { EXPECT_TRUE(PrintPreviewToPdf(dialog, noticePdf)); });
    QTest::mouseClick(window.Measurements->lblFinalized, Qt::LeftButton);
    ASSERT_EQ(dialogs.Shown.size(), 1) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    const QString noticeText = PdfPages(noticePdf).join(QChar(u'\f'));
    for (const QString& expected : {QStringLiteral("Ort und Datum"), QStringLiteral("TW26-017")})
        EXPECT_TRUE(noticeText.contains(expected)) << expected.toStdString() << "\n" << noticeText.toStdString();
}

// The window's protocol and kalvuna-tool's are one document: the same text on
// every page, in the German translation the window applies ("Analysemethode",
// not the built-in "AM"), with the same date. The tool is given the layout the
// window's grid stores, so both print the same columns at the same widths.
TEST_F(LifecycleGermanTest, TheProtocolButtonPrintsWhatTheToolPrints)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    {
        ProgramSettingsFile settings(ProgramIniFile());
        ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    }
    // The tool reads the translation where it keeps its files, beside itself.
    const QString toolTranslations = QFileInfo(QStringLiteral(KALVUNA_TOOL)).absolutePath() + QStringLiteral("/translations");
    // Stops if the folder is already there. The object below deletes it at the end, and it must
    // not take away something this test did not create.
    ASSERT_FALSE(QFileInfo::exists(toolTranslations)) << toolTranslations.toStdString();
    // Deletes the tool's copy of the translation when the test is left, also when an ASSERT
    // returns early. It is set up before the folder is made, so there is no way out in between
    // that would leave the folder behind.
    struct TRemove {
        QString Path;
        ~TRemove() { QDir(Path).removeRecursively(); }
    } removeTranslations{toolTranslations};
    ASSERT_TRUE(QDir().mkpath(toolTranslations));
    ASSERT_TRUE(QFile::copy(ProgramDirectory() + QStringLiteral("translations/German.xml"),
                            toolTranslations + QStringLiteral("/German.xml")));

    const QString file = CopySample();
    const QString windowPdf = Path(QStringLiteral("window.pdf"));
    QString layout = Path(QStringLiteral("window_layout.cxts"));
    {
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        window.OpenLabFile(file);
        dialogs.OnShown([&](QDialog& dialog) { EXPECT_TRUE(PrintPreviewToPdf(dialog, windowPdf)); });
        QTest::mouseClick(window.btnProtokoll, Qt::LeftButton);
        ASSERT_EQ(dialogs.Shown.size(), 1) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
        // Saved from the window that has just printed, while its grid still exists. The tool gets
        // this file, because other column widths would break the lines, and so the pages, in other
        // places.
        window.stgInput->SaveTableSettings(layout);
    }
    const QString toolPdf = Path(QStringLiteral("tool.pdf"));
    QProcess tool;
    tool.start(QStringLiteral(KALVUNA_TOOL), {QStringLiteral("protocol"), QStringLiteral("--layout"), layout, file, toolPdf});
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    PdfToPng(windowPdf, 6);
    PdfToPng(toolPdf, 6);
    const QStringList byWindow = PdfPages(windowPdf);
    const QStringList byTool = PdfPages(toolPdf);
    // Stops on a different number of pages, because the loop below uses the page number of one
    // list to read the other.
    ASSERT_EQ(byTool.size(), byWindow.size());
    for (qsizetype page = 0; page < byWindow.size(); ++page)
        EXPECT_EQ(byTool[page].toStdString(), byWindow[page].toStdString()) << "page " << page + 1;
    const QString all = byWindow.join(QChar(u'\f'));
    const QStringList expected = {QStringLiteral("Analysemethode"), QStringLiteral("Probenvorbereitung"),
                                  QStringLiteral("Messstelle"),
                                  QStringLiteral("Analyseergebnisse"),
                                  QStringLiteral("Erstellt am: ") + QDate::currentDate().toString(EntryDateFormat())};
    for (const QString& text : expected)
        EXPECT_TRUE(all.contains(text)) << text.toStdString();
}

// Needs a user without root's rights, which a POSIX system has.
#ifndef _WIN32
TEST_F(LifecycleTest, BadPathsGiveAClearMessageAndLoseNothing)
{
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    // A path far beyond what the file system takes.
    const QString longPath = dir.path() + QLatin1Char('/') + QString(4000, QLatin1Char('x')) + QStringLiteral(".LAB");
    // Goes in as a drop, since a direct call of OpenLabFile throws and this test wants the message
    // the user sees.
    Drop(window, longPath);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_FALSE(dialogs.Shown[0].Text.isEmpty());
    EXPECT_TRUE(window.FileName().isEmpty());
    EXPECT_TRUE(window.PageControl->isHidden());

    // A folder without read permission.
    const QString closedFolder = Path(QStringLiteral("closed"));
    const QString lab = WritePair(closedFolder, QStringLiteral("ring"));
    // With 0000 the folder can be neither listed nor entered, so even asking whether the file
    // exists fails. The message still has to name the file that was dropped.
    OpenToAll(closedFolder, 0000);
    dialogs.Shown.clear();
    {
        const test_support::TUnprivilegedScope unprivileged;
        Drop(window, lab);
    }
    // Opened again before the checks, so an assertion that ends the test early does not leave a
    // folder which cannot be cleaned up.
    OpenToAll(closedFolder, 0777);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_TRUE(dialogs.Shown[0].Text.contains(QStringLiteral("ring"))) << dialogs.Shown[0].Text.toStdString();
    EXPECT_TRUE(window.FileName().isEmpty());

    // A container deleted or renamed while open is written again where it was opened.
    const QString file = CopySample();
    window.OpenLabFile(file);
    TypeContact(window, QStringLiteral("Dr. A=B"), QStringLiteral("Raum 2"));
    const QString renamed = Path(QStringLiteral("renamed.Kalvuna"));
    // Renamed behind the window's back while changes are pending. The save has to create the
    // container again under the old path, as there is nothing left there to replace.
    ASSERT_TRUE(QFile::rename(file, renamed));
    dialogs.Shown.clear();
    EXPECT_TRUE(window.btnSaveClick()) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window.btnSave->isEnabled());
    T_Main reopened({});
    reopened.OpenLabFile(file);
    EXPECT_TRUE(FirstAddressPage(reopened)->FieldText(afAnsprechpartner).endsWith(QStringLiteral("Dr. A=B\r\nRaum 2")));
    // The renamed file must still equal the sample byte for byte: the save goes by the path and
    // does not follow the file to its new name.
    EXPECT_EQ(ReadAll(renamed), ReadAll(Sample(kSampleName + QStringLiteral(".Kalvuna"))));
}
#endif

TEST_F(LifecycleTest, WithAValueMissingSavingClosingAndFinalizingAreRefused)
{
    // The organizer demands every value; the second record's stays empty.
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"), labfile_test::kSettings + "[Test]\r\nOk=1\r\n\r\n");
    const QString la2 = Path(QStringLiteral("ring.LA2"));
    const QByteArray labBefore = ReadAll(lab);
    const QByteArray la2Before = ReadAll(la2);
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.OpenLabFile(lab);
    const int gh = window.Document().Table().ColumnIndex("GH");
    ASSERT_GE(gh, 0);
    // Fills the value of the first record and leaves the second one empty. One gap is enough for
    // the refusals below.
    TypeIntoCell(window, 0, gh, QStringLiteral("12"));
    ASSERT_TRUE(window.btnSave->isEnabled()) << "the typed value is a change";

    QTest::mouseClick(window.btnSave, Qt::LeftButton);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text, window.StringConst(QStringLiteral("MissingValues")));
    // The typed value is still unsaved after the refusal, so saving stays on offer.
    EXPECT_TRUE(window.btnSave->isEnabled());

    // The save check comes before the mark: nothing finalized, in the window or on disk.
    dialogs.Shown.clear();
    dialogs.Answer({mrYes});
    QTest::mouseClick(window.btnFinalize, Qt::LeftButton);
    ASSERT_EQ(dialogs.Shown.size(), 2) << dialogs.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs.Shown[0].Text, window.StringConst(QStringLiteral("ConfirmFinalizing")));
    EXPECT_EQ(dialogs.Shown[1].Text, window.StringConst(QStringLiteral("MissingValues")));
    EXPECT_FALSE(window.Finalized());
    EXPECT_TRUE(window.btnFinalize->isEnabled());
    // Looks at the document in memory and not at the disk: the section that carries the mark must
    // not even have been created.
    EXPECT_FALSE(window.Document().Settings().SectionExists("Abschluss"));

    dialogs.Shown.clear();
    dialogs.Answer({mrRetry});
    EXPECT_FALSE(window.close()) << "Retry stays";
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text, window.StringConst(QStringLiteral("MissingValues")));
    // Saving is impossible with a value missing, so the box offers these two buttons in place of
    // the usual Save, No and Cancel.
    EXPECT_EQ(dialogs.Shown[0].Buttons,
              QStringList({window.StringConst(QStringLiteral("CloseAnyways")), window.lblRetry->text()}));
    // The answer for the first button, which leaves without saving. The typed 12 is given up, and
    // both files must be as they were at the start.
    dialogs.Answer({mrOk});
    EXPECT_TRUE(window.close()) << "closes without saving";
    EXPECT_EQ(ReadAll(lab), labBefore);
    EXPECT_EQ(ReadAll(la2), la2Before);
}

TEST_F(LifecycleGermanTest, TheCaptionsOfTheCloseBoxFitTheirButtons)
{
    {
        ProgramSettingsFile settings(ProgramIniFile());
        ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    }
    // The organizer demands every value and one is missing: closing offers to leave without saving.
    const QString lab = WritePair(dir.path(), QStringLiteral("ring"), labfile_test::kSettings + "[Test]\r\nOk=1\r\n\r\n");
    T_Main window({});
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.LangSelection()->CurrentLanguage(), QStringLiteral("German"));
    window.OpenLabFile(lab);
    // Marks the file as changed without any typing, so that closing has a reason to ask.
    window.Memo2Change();
    QStringList cut;
    dialogs.OnShown([&](QDialog& dialog) {
        for (const QPushButton* button : qobject_cast<TMessageForm*>(&dialog)->Buttons()) {
            // A button is too small when the width it asks for exceeds the one it has. The second
            // test catches a button that sticks out: right() is the last pixel still covered, so
            // in a dialog 300 wide 299 fits and 300 does not.
            if (button->sizeHint().width() > button->width() || button->geometry().right() >= dialog.width())
                cut << button->text();
        }
    });
    dialogs.Answer({mrRetry});
    EXPECT_FALSE(window.close());
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Buttons.first(), window.StringConst(QStringLiteral("CloseAnyways")));
    // Guards the test itself. With a short caption any button would be wide enough and nothing
    // would be proved.
    EXPECT_GT(window.StringConst(QStringLiteral("CloseAnyways")).size(), 12) << "the translation's long caption";
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('|')).toStdString();
    // Takes the measuring function off again, so the box of the next close is answered without it.
    dialogs.OnShown({});
    dialogs.Answer({mrOk});
    EXPECT_TRUE(window.close());
}

TEST_F(LifecycleTest, ARestartRestoresThePlaceAndTheRecentFilesDropWhatIsGone)
{
    const QString first = WritePair(Path(QStringLiteral("a")), QStringLiteral("ring"));
    const QString second = WritePair(Path(QStringLiteral("b")), QStringLiteral("other"));
    QRect closedAt;
    {
        T_Main window({});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(30, 40, 500, 400);
        window.OpenLabFile(first);
        window.CloseLabFile();
        window.OpenLabFile(second);
        // Read back from the window and not taken from the numbers above, since the platform may
        // place or size it a little differently from what was asked.
        closedAt = window.geometry();
        window.close();
    }
    {
        T_Main window({});
        // Checked before the window is shown, so the place is restored while it is created and not
        // moved into position later.
        EXPECT_EQ(window.geometry(), closedAt);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Newest first; a file that is gone is not offered.
        ASSERT_TRUE(QFile::remove(first));
        QMenu* recent = window.btnOpen->menu();
        ASSERT_NE(recent, nullptr);
        // The menu is filled when it is about to open. Emitting the signal does that without a
        // real popup, which would wait for the user.
        emit recent->aboutToShow();
        QStringList offered;
        for (QAction* action : recent->actions())
            offered << action->text();
        // Both pairs were opened, but the first one's .LAB has been deleted since, so one entry is
        // left.
        EXPECT_EQ(offered, QStringList{QDir::toNativeSeparators(second)});
        // Choosing it opens it.
        recent->actions().front()->trigger();
        EXPECT_EQ(window.FileName(), second);
        window.showMaximized();
        window.close();
    }
    T_Main maximized({});
    // The last window was maximized when it closed, and the new one has that state already before
    // it is shown.
    EXPECT_TRUE(maximized.windowState() & Qt::WindowMaximized);
}

// A place far off any screen, sizes that are no sizes and recent entries that
// are no lab files: the window comes up on the screen and offers none of them.
TEST_F(LifecycleTest, ABrokenPlaceAndRecentListLeaveTheWindowOnTheScreen)
{
    const QByteArray longPath(10000, 'x');
    // The list is separated by semicolons with each path percent-encoded. Its entries are a
    // folder, a device, a name of 10000 characters, an empty one and a lone "%" that is no valid
    // escape; none of them may be offered.
    WriteProgramSettings("[Window]\r\nLeft=100000\r\nTop=-99999\r\nWidth=99999999\r\nHeight=400\r\n"
                         "[RecentFiles]\r\nFiles=" + QUrl::toPercentEncoding(dir.path()) + ";%2Fdev%2Fnull;" +
                         longPath + ";;%;\r\n");
    T_Main window({});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // On the screen, give or take the window frame.
    const QRect shown = screen.intersected(window.geometry());
    // The top left corner must lie on the screen, and at most 8 pixels in each direction may be
    // cut off: a window 500 wide has to show at least 492.
    EXPECT_TRUE(screen.contains(window.geometry().topLeft()) && shown.width() >= window.width() - 8 &&
                shown.height() >= window.height() - 8)
        << window.geometry().x() << "," << window.geometry().y() << " "
                                                    << window.geometry().width() << "x" << window.geometry().height()
                                                    << " on " << screen.width() << "x" << screen.height();
    QMenu* recent = window.btnOpen->menu();
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    // One entry remains, and it is disabled, so the menu is not empty and nothing in it can be
    // chosen.
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_FALSE(recent->actions().front()->isEnabled()) << "only the note that there are none";
}

// The preview comes back at the size the user left it at, also after a restart.
TEST_F(LifecycleTest, TheProtocolPreviewKeepsItsSize)
{
    const QString file = CopySample();
    QList<QSize> shownAt;
    dialogs.OnShown([&shownAt](QDialog& dialog) {
        // Notes the size the preview came up with before giving it a new one. In the other order
        // each entry would read 640 by 480 and the test could not fail.
        shownAt << dialog.size();
        dialog.resize(640, 480);
    });
    // Two windows with two previews each make four sizes. The second shows that the size is kept
    // within one window, the third that it reaches a new window, and the fourth that it stays
    // there.
    for (int run = 0; run < 2; ++run) {
        T_Main window({});
        window.show();
        QCoreApplication::processEvents();
        window.OpenLabFile(file);
        window.btnProtokollClick();
        window.btnProtokollClick();
        window.CloseLabFile();
    }
    // Must hold before the sizes are read by index; a preview that did not open would leave the
    // list shorter.
    ASSERT_EQ(shownAt.size(), 4);
    EXPECT_NE(shownAt[0], QSize(640, 480)) << "the first preview comes at its own size";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(shownAt[i], QSize(640, 480)) << i;
}
