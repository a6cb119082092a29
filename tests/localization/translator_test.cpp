/*
 * Runs TTranslator against small Qt widget trees and compares the texts and properties that
 * result. A test either reads the shared English fixture or writes its own XML into a
 * ProgramFolder, loads it with TranslateFromFile, and then inspects widgets, registered strings or
 * FindValue. Where registered strings are checked, RegisterStrings is called before the file is
 * loaded. Windows that exist at load time are translated then, while TranslateWindow applies the
 * loaded file to a window created later.
 */
#include "test_support.h"
#include "translator.h"
#include "string_const_registry.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A main window with the kinds of widgets a translation reaches.
struct MainWindowFixture {
    // Owns the widgets and the action below through Qt parentage, so the raw pointers stay valid
    // for as long as the fixture lives.
    QWidget window;
    QToolButton* btnOpen;
    QTabWidget* pageControl;
    QWidget* tshMesswerte;
    QGroupBox* grpBox;
    QFileDialog* openDialog;
    QComboBox* cmbKind;
    QLineEdit* edtCount;
    QAction* mnUpdate;
    // The tests expect all of these except CountRecords to change, and those start with texts
    // unlike the expected ones, so a match proves that a replacement took place.
    QString AM = QStringLiteral("AM");
    QString SaveChangesRequest = QStringLiteral("built in");
    QString CountRecords = QStringLiteral("Anzahl Datensätze: ");
    QString ColWidthException = QStringLiteral("built in");
    TStringConstRegistry StringConsts;

    MainWindowFixture()
    {
        window.setObjectName(QStringLiteral("_Main"));
        // The extra level puts the button two steps below the window, so a search of direct
        // children alone would miss it.
        auto* toolBar = new QWidget(&window);
        toolBar->setObjectName(QStringLiteral("ToolBar"));
        btnOpen = new QToolButton(toolBar);
        btnOpen->setObjectName(QStringLiteral("BTNOPEN"));
        pageControl = new QTabWidget(&window);
        tshMesswerte = new QWidget;
        tshMesswerte->setObjectName(QStringLiteral("tshMesswerte"));
        // This page gets no object name and its tab text is expected to survive, while the tab of
        // the named second page is expected to change.
        pageControl->addTab(new QWidget, QStringLiteral("Adresse"));
        pageControl->addTab(tshMesswerte, QStringLiteral("Messwerte"));
        grpBox = new QGroupBox(QStringLiteral("Gruppe"), &window);
        grpBox->setObjectName(QStringLiteral("grpBox"));
        openDialog = new QFileDialog(&window);
        openDialog->setObjectName(QStringLiteral("OpenDialog"));
        // Uses Qt's own dialog widgets, so the test does not depend on the native file dialog of
        // the desktop it runs on.
        openDialog->setOption(QFileDialog::DontUseNativeDialog);
        cmbKind = new QComboBox(&window);
        cmbKind->setObjectName(QStringLiteral("cmbKind"));
        cmbKind->addItems({QStringLiteral("Erste"), QStringLiteral("Zweite")});
        edtCount = new QLineEdit(&window);
        edtCount->setObjectName(QStringLiteral("edtCount"));
        auto* menu = new QMenu(&window);
        // The action's parent is the menu, and an action is a QObject but not a widget, so a walk
        // over widgets alone would not reach it.
        mnUpdate = menu->addAction(QStringLiteral("Programm-Update"));
        mnUpdate->setObjectName(QStringLiteral("mnUpdate"));
        // The registry receives the addresses of the fixture's own strings, so a value written
        // through it shows up in the members that the tests read.
        StringConsts.Add(QStringLiteral("AM"), &AM);
        StringConsts.Add(QStringLiteral("SaveChangesRequest"), &SaveChangesRequest);
        StringConsts.Add(QStringLiteral("CountRecords"), &CountRecords);
        StringConsts.Add(QStringLiteral("ColWidthException"), &ColWidthException);
    }
};

} // namespace

TEST(Translator, AppliesAttributesToEachWidgetKind)
{
    // Declared before the translator and so destroyed after it: the window and the registry passed
    // to RegisterStrings outlive the object that was given them.
    MainWindowFixture f;
    TTranslator translator;
    translator.RegisterStrings(&f.window, &f.StringConsts);
    translator.TranslateFromFile(EnglishFixturePath());

    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Input of measured values (Kalvuna)"));
    EXPECT_EQ(f.btnOpen->text(), QStringLiteral("Open")) << "names match without regard to case, at any depth";
    EXPECT_EQ(f.btnOpen->toolTip(), QStringLiteral("Open file"));
    EXPECT_EQ(f.pageControl->tabText(1), QStringLiteral("Measurements"));
    EXPECT_EQ(f.pageControl->tabText(0), QStringLiteral("Adresse"));
    EXPECT_EQ(f.grpBox->title(), QStringLiteral("Group"));
    EXPECT_EQ(f.openDialog->property("Filter").toString(),
              QStringLiteral("Lab files [*.Kalvuna, *.lab]|*.Kalvuna;*.lab|All files [*.*]|*.*"));
    // Each description and pattern pair from the bar-separated text becomes one Qt name filter.
    // The semicolon between patterns turns into a space, so *.Kalvuna;*.lab ends up as (*.Kalvuna
    // *.lab), while the square brackets in the description stay as they are.
    EXPECT_EQ(f.openDialog->nameFilters(),
              (QStringList{QStringLiteral("Lab files [*.Kalvuna, *.lab] (*.Kalvuna *.lab)"),
                           QStringLiteral("All files [*.*] (*.*)")}));
    // List entries are replaced one by one by index, so translating item 1 must leave item 0
    // alone.
    EXPECT_EQ(f.cmbKind->itemText(0), QStringLiteral("Erste"));
    EXPECT_EQ(f.cmbKind->itemText(1), QStringLiteral("Second"));
    EXPECT_EQ(f.cmbKind->count(), 2) << "an index past the end adds nothing";
    EXPECT_EQ(f.edtCount->maxLength(), 12) << "a designable number property";
    EXPECT_FALSE(f.edtCount->isEnabled()) << "a Boolean property, attribute name in any case";
    EXPECT_EQ(f.mnUpdate->text(), QStringLiteral("Program update"));
    EXPECT_EQ(f.mnUpdate->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U)) << "a shortcut by its text";
}

TEST(Translator, RegisteredStringsTakeOnlyRegisteredNamesAndExpandLineBreaks)
{
    MainWindowFixture f;
    TTranslator translator;
    translator.RegisterStrings(&f.window, &f.StringConsts);
    translator.TranslateFromFile(EnglishFixturePath());

    EXPECT_EQ(f.AM, QStringLiteral("Analysis method"));
    // Registered strings get CR LF for a line break, so the blank line in the middle is two such
    // pairs in a row.
    EXPECT_EQ(f.SaveChangesRequest, QStringLiteral("Your changes have not been saved.\r\n\r\nSave now?"));
    EXPECT_EQ(f.ColWidthException, QStringLiteral("The rows are too long.")) << "attribute written 'value'";
    EXPECT_EQ(f.CountRecords, QStringLiteral("Anzahl Datensätze: ")) << "absent from the file: kept";
    // The doubled backslash in the C++ literal means the text holds a backslash and the letter n
    // as two characters, not a line break.
    EXPECT_EQ(translator.FindValue(QStringLiteral("AdditionalStrings"), QStringLiteral("ItemZweiZeilen")),
              QStringLiteral("first line\\nsecond line"))
        << "backslash-n stays as it is outside StringConsts";
}

TEST(Translator, WindowsWithAParentAreNotMatchedAtTheRoot)
{
    MainWindowFixture f;
    // Declared after the fixture so that it is destroyed first and leaves the window's child list;
    // otherwise the window would try to delete an object on the stack.
    QDialog child(&f.window);
    child.setObjectName(QStringLiteral("_LangSelection"));
    child.setWindowTitle(QStringLiteral("Sprachwahl"));
    TTranslator translator;
    // No window was registered here, yet the parentless main window is still found and translated.
    translator.TranslateFromFile(EnglishFixturePath());
    EXPECT_EQ(child.windowTitle(), QStringLiteral("Sprachwahl"));
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Input of measured values (Kalvuna)"));
}

TEST(Translator, TranslatesOneWindowOnDemandByTheNameBeforeTheUnderscore)
{
    TTranslator translator;
    translator.TranslateFromFile(EnglishFixturePath());
    // All three names have to lead to the same entry: QRFormTab_2 is cut at its underscore to
    // QRFormTab, and case does not matter.
    for (const char* name : {"QRFormTab", "QRFormTab_2", "qrformtab"}) {
        SCOPED_TRACE(name);
        // Created after the file was loaded, so the translator must have kept the file's contents
        // for TranslateWindow to use.
        QWidget report;
        report.setObjectName(QString::fromLatin1(name));
        auto* title = new QLabel(QStringLiteral("Analyseergebnisse"), &report);
        title->setObjectName(QStringLiteral("laTitel"));
        translator.TranslateWindow(&report);
        EXPECT_EQ(report.windowTitle(), QStringLiteral("Preview of the input protocol"));
        EXPECT_EQ(title->text(), QStringLiteral("Analysis results"));
    }
    // Cutting this name at its first underscore would leave nothing to look up, so here the whole
    // name has to be matched.
    QWidget main;
    main.setObjectName(QStringLiteral("_Main"));
    translator.TranslateWindow(&main);
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Input of measured values (Kalvuna)"))
        << "a leading underscore is part of the name";
}

TEST(Translator, MalformedFileAppliesWhatWasReadAndStops)
{
    ProgramFolder folder;
    // The text breaks off inside the Caption value of grpBox. The start tag of _Main and the
    // btnOpen element are complete by then, so those two are applied and the group box keeps its
    // built-in title.
    folder.WriteTranslation(QStringLiteral("Broken.xml"),
                            "<Translation><_Main Caption=\"Read\"><btnOpen Caption=\"Also read\"/>"
                            "<grpBox Caption=\"nev");
    MainWindowFixture f;
    TTranslator translator;
    translator.TranslateFromFile(folder.Translations() + QStringLiteral("Broken.xml"));
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Read"));
    EXPECT_EQ(f.btnOpen->text(), QStringLiteral("Also read"));
    EXPECT_EQ(f.grpBox->title(), QStringLiteral("Gruppe"));

    translator.TranslateFromFile(folder.Translations() + QStringLiteral("missing.xml"));
    // Qt treats a null and an empty QString as equal, so this does not tell the two apart.
    EXPECT_EQ(translator.FindValue(QStringLiteral("_Main"), QStringLiteral("btnOpen")), QString())
        << "an unreadable file leaves nothing to look up";
}

TEST(Translator, StringListsAndEnumerationsByName)
{
    ProgramFolder folder;
    folder.WriteTranslation(
        QStringLiteral("Lists.xml"),
        "<Translation><_Main>"
        "<grbKinds><Items><Item Index=\"1\" Value=\"Second\"/></Items></grbKinds>"
        "<pages><Tabs><Item Index=\"0\" Value=\"First page\"/></Tabs></pages>"
        "<memNotes><Lines><Item Index=\"2\" Value=\"third\"/></Lines></memNotes>"
        "<holder><Captions><Item Index=\"0\" Value=\"translated\"/></Captions></holder>"
        "<edtValue Alignment=\"AlignRight\" EchoMode=\"2\"/>"
        "</_Main></Translation>");
    QWidget window;
    window.setObjectName(QStringLiteral("_Main"));
    auto* group = new QGroupBox(&window);
    group->setObjectName(QStringLiteral("grbKinds"));
    auto* layout = new QVBoxLayout(group);
    // Kept in creation order, which is also the layout order, so Index 1 in the file means
    // radios[1].
    QList<QRadioButton*> radios;
    for (const char* text : {"Erste", "Zweite"}) {
        radios << new QRadioButton(QString::fromLatin1(text), group);
        layout->addWidget(radios.last());
    }
    auto* pages = new QTabWidget(&window);
    pages->setObjectName(QStringLiteral("pages"));
    pages->addTab(new QWidget, QStringLiteral("Seite"));
    auto* notes = new QPlainTextEdit(QStringLiteral("eins\nzwei\ndrei"), &window);
    notes->setObjectName(QStringLiteral("memNotes"));
    // A plain QObject whose Captions is a dynamic property holding a QStringList. Only entry 0 is
    // replaced, and the list must keep its second entry.
    auto* holder = new QObject(&window);
    holder->setObjectName(QStringLiteral("holder"));
    holder->setProperty("Captions", QStringList{QStringLiteral("built in"), QStringLiteral("kept")});
    auto* edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("edtValue"));

    TTranslator translator;
    translator.TranslateFromFile(folder.Translations() + QStringLiteral("Lists.xml"));
    EXPECT_EQ(radios[0]->text(), QStringLiteral("Erste"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("Second"));
    EXPECT_EQ(pages->tabText(0), QStringLiteral("First page"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("eins\nzwei\nthird"));
    EXPECT_EQ(holder->property("Captions").toStringList(), (QStringList{QStringLiteral("translated"), QStringLiteral("kept")}));
    // The mask drops the vertical flags, which a line edit's alignment may also carry.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight) << "enumeration by name";
    // QLineEdit numbers its echo modes from Normal as 0 and NoEcho as 1, so the 2 in the file
    // means Password.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << "enumeration by number";
}

namespace {

// The text a reader sees: a tooltip or an automatic-format label is taken as
// markup when Qt thinks it might be.
QString SeenText(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    // Anything not returned here is parsed as HTML and loses its tags: a word in bold tags would
    // come back as the bare word, so unescaped markup fails the comparison.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

} // namespace

TEST(Translator, MarkupInATranslationIsShownAsText)
{
    ProgramFolder folder;
    // The XML reader removes one level of escaping, so the first two values arrive with real tags.
    // The last hint arrives still holding an escaped less-than sign, which must be shown in that
    // form and not decoded a second time.
    folder.WriteTranslation(QStringLiteral("Markup.xml"),
                            "<Translation><_Main><btnOpen Hint=\"&lt;b&gt;Open&lt;/b&gt; &lt;img src=x&gt;\"/>"
                            "<laTitel Caption=\"&lt;font color=white&gt;Hidden&lt;/font&gt;\" "
                            "Hint=\"a &amp;lt; b\"/></_Main></Translation>");
    MainWindowFixture f;
    auto* label = new QLabel(QStringLiteral("Titel"), &f.window);
    label->setObjectName(QStringLiteral("laTitel"));
    TTranslator translator;
    translator.TranslateFromFile(folder.Translations() + QStringLiteral("Markup.xml"));

    // The label's own text format is passed on, so either a plain-text label or escaped text
    // satisfies the check. Tooltips have no format setting and are judged by the automatic rule.
    const struct {
        QString Shown;
        QString Written;
    } cases[] = {
        {SeenText(f.btnOpen->toolTip()), QStringLiteral("<b>Open</b> <img src=x>")},
        {SeenText(label->text(), label->textFormat()), QStringLiteral("<font color=white>Hidden</font>")},
        {SeenText(label->toolTip()), QStringLiteral("a &lt; b")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Shown, c.Written);
}
