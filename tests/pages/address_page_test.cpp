/*
 * Loads address sections from raw file bytes, shows them on T_Adresse pages, types into the
 * editors with simulated keys and compares what is stored with exact bytes. TPageControl covers
 * the functions that show, find, clear, store and lock pages behind the tabs of a page control.
 * AddressPageTest instead holds one free-standing page with its settings. A page is loaded before
 * it is edited, and the tests call a store function before they look for edits in the settings.
 */
#include "address_page.h"
#include "organizer_settings.h"
#include "widget_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Takes the file as bytes rather than text, so a test controls the line ends and encoded
// characters exactly.
OrganizerSettings Settings(const std::string& bytes)
{
    OrganizerSettings settings;
    settings.LoadFromBytes(bytes);
    return settings;
}

// The main window's page control in small: a measurement tab and the three
// address sheets, whose tabs start hidden.
struct TPageControl {
    QTabWidget tabs;
    // Owned by the tab widget once added. The array counts from 0, whereas the Sheet number of a
    // page info counts from 1.
    QWidget* sheets[3];
    TPageControl()
    {
        tabs.addTab(new QWidget, QStringLiteral("Messwerte"));
        for (int i = 0; i < 3; ++i) {
            sheets[i] = new QWidget;
            sheets[i]->setObjectName(QStringLiteral("tshAdresse%1").arg(i + 1));
            // addTab returns the new index, 1 to 3 here because the measurement tab holds 0. The
            // tab stays in place while hidden, so these indexes do not shift.
            tabs.setTabVisible(tabs.addTab(sheets[i], QString()), false);
        }
    }
    // Opening: one page per shown section, captioned like the main window does.
    void Open(OrganizerSettings& settings)
    {
        // Every sheet is cleared first, also those the new settings do not use; otherwise a page
        // from the previous opening could remain on them.
        for (QWidget* sheet : sheets)
            ClearAddressPage(tabs, *sheet);
        for (const TAddressPageInfo& page : ShownAddressPages(settings)) {
            QWidget* sheet = sheets[page.Sheet - 1];
            // A failed ASSERT leaves only Open, not the test that called it, so the checks after
            // the call still run.
            ASSERT_NE(ShowAddressPage(tabs, *sheet, QString::fromLatin1(page.Section), settings, GermanStringConstText),
                      nullptr);
            tabs.setTabText(tabs.indexOf(sheet), GermanStringConstText(page.CaptionItem));
        }
    }
    // Joins the captions of the visible tabs in order, with a bar after each one, for example
    // "Messwerte|Labordetails|".
    QString ShownTabs() const
    {
        QString shown;
        for (int i = 0; i < tabs.count(); ++i) {
            if (tabs.isTabVisible(i))
                shown += tabs.tabText(i) + QLatin1Char('|');
        }
        return shown;
    }
    // Takes the array index from 0. The result is null when the sheet carries no page.
    T_Adresse* Page(int sheet) { return AddressPageOn(tabs, *sheets[sheet]); }
};

struct SectionsCase {
    const char* name;
    const char* file;
    const char* tabs;
};

// A section counts by being present, even without entries: AllThree has no keys but expects three
// address tabs. LabordetailsOnly holds the same three empty sections and still expects only the
// Labordetails tab, so that section takes precedence over them.
const SectionsCase kSections[] = {
    {"LabordetailsOnly", "[Labordetails]\r\nFirma=A\r\n[Messstelle]\r\n[Analysenlabor]\r\n[Rechnungsanschrift]\r\n",
     "Messwerte|Labordetails|"},
    {"ParticipantAndBilling", "[Messstelle]\r\nFirma=A\r\n[Rechnungsanschrift]\r\nFirma=B\r\n",
     "Messwerte|Details des Teilnehmers|Rechnungsdetails|"},
    {"AllThree", "[Messstelle]\r\n[Analysenlabor]\r\n[Rechnungsanschrift]\r\n",
     "Messwerte|Details des Teilnehmers|Details des Analysenlabors|Rechnungsdetails|"},
    {"NoAddress", "[Namen]\r\nLCode=17\r\n", "Messwerte|"},
};

class AddressSectionsTest : public ::testing::TestWithParam<SectionsCase> {};

TEST_P(AddressSectionsTest, ShowsOneTabPerAddressSectionOfTheCombination)
{
    OrganizerSettings settings = Settings(GetParam().file);
    TPageControl control;
    // A previous file's pages are gone after the next opening.
    OrganizerSettings previous = Settings("[Messstelle]\r\n[Analysenlabor]\r\n[Rechnungsanschrift]\r\n");
    // Fills all three sheets first, so each case also has to remove the pages it does not show
    // itself.
    control.Open(previous);
    control.Open(settings);
    EXPECT_EQ(control.ShownTabs(), QString::fromUtf8(GetParam().tabs));
    for (int sheet = 0; sheet < 3; ++sheet) {
        // The measurement tab at index 0 shifts each sheet's tab up by one.
        const bool shown = control.tabs.isTabVisible(sheet + 1);
        EXPECT_EQ(control.Page(sheet) != nullptr, shown) << sheet;
        // Counts the pages under the sheet itself, so it also catches a duplicate or a leftover
        // that AddressPageOn would not reveal. No event loop runs in between, so a page merely
        // marked for later deletion would still be counted while it has its parent.
        EXPECT_EQ(control.sheets[sheet]->findChildren<T_Adresse*>().size(), shown ? 1 : 0) << sheet;
    }
}

// Test instances are named after their case, and gtest needs these names to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Files, AddressSectionsTest, ::testing::ValuesIn(kSections),
                         [](const auto& info) { return std::string(info.param.name); });

class AddressPageTest : public ::testing::Test {
protected:
    void Open(const std::string& file, const char* section = "Messstelle")
    {
        // May be called again within a test: the same settings object is refilled and the old page
        // is then replaced by a new one.
        settings = Settings(file);
        page = std::make_unique<T_Adresse>(settings, GermanStringConstText);
        // Wide enough for the Zusatz fields, which are expected to be hidden at a width of 510 and
        // shown at 511.
        page->resize(620, 360);
        page->LoadFromSettings(QString::fromLatin1(section));
        page->show();
        // Child widgets report isVisible() as false until their window is shown, so the visibility
        // checks depend on this step.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    QWidget* Editor(std::size_t field) const { return page->Editor(field); }
    void Type(std::size_t field, const QString& text)
    {
        // Moving the cursor to the end without a selection makes the keys append to the existing
        // text. An editor that is not a QPlainTextEdit is taken to be a QLineEdit without a
        // further check.
        QWidget* editor = Editor(field);
        editor->setFocus();
        if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
            memo->moveCursor(QTextCursor::End);
        else
            static_cast<QLineEdit*>(editor)->end(false);
        QTest::keyClicks(editor, text);
    }

    // Declared before the page so that it is destroyed after it, since the page is constructed
    // with this object.
    OrganizerSettings settings;
    std::unique_ptr<T_Adresse> page;
};

TEST_F(AddressPageTest, EqualsSignsAndLineBreaksSurviveSaveAndReopenByteForByte)
{
    // Inside a value the file writes an equals sign as a character reference and a line break as a
    // br tag; the fields must show the real characters.
    Open("[Messstelle]\r\nFirma=Labor a&#61;b<br />Nord\r\nStrasse=Weg 1<br />Hof &#61; 2\r\nZusatz1=Bemerkung\r\n");
    EXPECT_EQ(page->FieldText(afFirma), QStringLiteral("Labor a=b\r\nNord"));
    // The same value has CR LF in FieldText but a single LF in the memo, because QPlainTextEdit
    // separates its lines with LF.
    EXPECT_EQ(static_cast<QPlainTextEdit*>(Editor(afFirma))->toPlainText(), QStringLiteral("Labor a=b\nNord"));
    EXPECT_EQ(page->FieldText(afStrasse), QStringLiteral("Weg 1\r\nHof = 2"));

    Type(afZusatz1, QStringLiteral(": x=1"));
    // Return has to insert a line break here, which shows up as a br tag between the two equations
    // in the saved bytes.
    QTest::keyClick(Editor(afZusatz1), Qt::Key_Return);
    QTest::keyClicks(Editor(afZusatz1), QStringLiteral("y=2"));
    Type(afOrt, QStringLiteral("K"));
    // A letter beyond ASCII, as a German keyboard sends it.
    QTest::sendKeyEvent(QTest::Click, Editor(afOrt), Qt::Key_Odiaeresis, QStringLiteral("\xF6"), Qt::NoModifier);
    QTest::keyClicks(Editor(afOrt), QStringLiteral("ln"));

    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/probe.LA2")).toStdString();
    page->StoreToSettings();
    settings.SaveToFile(path);
    // Binary mode keeps CR LF unchanged on every platform, which the byte comparison needs.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The three entries from the input keep their places, and the other fields follow, even when
    // empty. Zusatz2 was missing from the input and is left out. The o with umlaut is the single
    // byte F6, not a two-byte UTF-8 sequence.
    EXPECT_EQ(bytes, "[Messstelle]\r\nFirma=Labor a&#61;b<br />Nord\r\nStrasse=Weg 1<br />Hof &#61; 2\r\n"
                     "Zusatz1=Bemerkung: x&#61;1<br />y&#61;2\r\nAbteilung=\r\nAnsprechpartner=\r\nLand=\r\nPLZ=\r\n"
                     "Ort=K\xF6ln\r\nEMail=\r\nTelefon=\r\nFax=\r\n\r\n");

    OrganizerSettings reopened;
    reopened.LoadFromFile(path);
    T_Adresse again(reopened, GermanStringConstText);
    again.LoadFromSettings(QStringLiteral("Messstelle"));
    for (std::size_t field = 0; field < AddressFieldCount; ++field)
        EXPECT_EQ(again.FieldText(field), page->FieldText(field)) << field;
    // Storing a page that nobody edited must reproduce the file exactly, so repeated saving does
    // not escape values twice or reorder entries.
    again.StoreToSettings();
    EXPECT_EQ(reopened.Render(), bytes);
}

TEST_F(AddressPageTest, MissingOptionalFieldStaysHiddenAtAnyWidthAndIsNeverWritten)
{
    Open("[Messstelle]\r\nZusatz1=Kundennummer 4711\r\n");
    page->resize(700, 360);
    EXPECT_TRUE(Editor(afZusatz1)->isVisible());
    EXPECT_TRUE(page->Label(afZusatz1)->isVisible());
    EXPECT_FALSE(Editor(afZusatz2)->isVisible());
    EXPECT_FALSE(page->Label(afZusatz2)->isVisible());

    // 510 and 511 are the two sides of the width limit. Hiding at 510 must be undone at 511, but
    // only for the field that exists in the file.
    page->resize(510, 360);
    EXPECT_FALSE(Editor(afZusatz1)->isVisible());
    EXPECT_FALSE(page->Label(afZusatz1)->isVisible());
    page->resize(511, 360);
    EXPECT_TRUE(Editor(afZusatz1)->isVisible());
    EXPECT_FALSE(Editor(afZusatz2)->isVisible());

    QStringList lines;
    page->GetSummaryLines(lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Zusatz 1:Kundennummer 4711")});
    page->StoreToSettings();
    // Writing even an empty Zusatz2 would make the entry exist, and the field would no longer
    // count as missing when the file is opened again.
    EXPECT_FALSE(settings.ValueExists("Messstelle", "Zusatz2"));
    EXPECT_EQ(settings.Render().find("ENTRY NOT FOUND"), std::string::npos);
}

TEST_F(AddressPageTest, TypingAnnouncesAChangeLoadingDoesNot)
{
    Open("[Messstelle]\r\nFirma=Alt\r\nAbteilung=Chemie\r\n");
    QSignalSpy changed(page.get(), &T_Adresse::Changed);
    // Loading again with the spy attached fills the editors from code, and that must not be
    // reported as a user's change.
    page->LoadFromSettings(QStringLiteral("Messstelle"));
    EXPECT_EQ(changed.count(), 0);
    Type(afAbteilung, QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 1);
    // Firma is edited in a QPlainTextEdit, so the signal is checked for the multi-line editor as
    // well; one key gives one signal.
    Type(afFirma, QStringLiteral("y"));
    EXPECT_EQ(changed.count(), 2);
}

struct LockCase {
    const char* name;
    bool finalized;
    bool readOnly;
};

// AddressPageTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class AddressLockTest : public AddressPageTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(AddressLockTest, LockedEditorsStayLegibleAndTheNoticeShowsWhenFinalized)
{
    Open("[Messstelle]\r\nFirma=Wasserlabor Nord\r\nOrt=Hamburg\r\nZusatz1=a\r\nZusatz2=b\r\n");
    const QColor unlockedBase = Editor(afOrt)->palette().color(QPalette::Base);
    QSignalSpy changed(page.get(), &T_Adresse::Changed);
    page->Lock(GetParam().finalized, GetParam().readOnly);
    for (std::size_t field = 0; field < AddressFieldCount; ++field) {
        QWidget* editor = Editor(field);
        // Locking must work through read-only and not by disabling, because a disabled editor is
        // drawn in greyed colours and its text cannot be selected.
        EXPECT_TRUE(editor->isEnabled()) << field;
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            EXPECT_TRUE(line->isReadOnly()) << field;
        else
            EXPECT_TRUE(static_cast<QPlainTextEdit*>(editor)->isReadOnly()) << field;
    }
    EXPECT_EQ(Editor(afOrt)->palette().color(QPalette::Base), unlockedBase);
    // The first colour comes from the editor's current colour group, so the two would differ if it
    // had switched to a disabled group with another text colour.
    EXPECT_EQ(Editor(afOrt)->palette().color(QPalette::Text), Editor(afOrt)->palette().color(QPalette::Active, QPalette::Text));
    // The keys are really sent to both kinds of editor; the texts must stay the same and no change
    // may be announced.
    Type(afOrt, QStringLiteral("xyz"));
    Type(afFirma, QStringLiteral("xyz"));
    EXPECT_EQ(page->FieldText(afOrt), QStringLiteral("Hamburg"));
    EXPECT_EQ(page->FieldText(afFirma), QStringLiteral("Wasserlabor Nord"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(page->FinalLabel()->isVisible(), GetParam().finalized);
    // Checked in the read-only case too, so the notice carries its text and colour even while it
    // is hidden.
    EXPECT_EQ(page->FinalLabel()->text(),
              QStringLiteral("Die Eingabe der Messwerte wurde abgeschlossen. Das Protokoll kann nun ausgedruckt werden."));
    EXPECT_EQ(page->FinalLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    if (GetParam().finalized) {
        const QRect notice = page->FinalLabel()->geometry();
        // bottom() of a QRect is its last pixel row, so the notice may touch the fax editor's
        // lower edge but not start above it.
        EXPECT_GE(notice.top(), Editor(afFax)->geometry().bottom());
        EXPECT_LE(notice.bottom(), page->height());
    }

    // Unlocking has to restore typing and hide the notice whichever state was set before.
    page->Lock(false, false);
    Type(afOrt, QStringLiteral("!"));
    EXPECT_EQ(page->FieldText(afOrt), QStringLiteral("Hamburg!"));
    EXPECT_FALSE(page->FinalLabel()->isVisible());
}

// The combination with both flags false is missing here because the end of the test covers it.
const LockCase kLocks[] = {{"Finalized", true, false}, {"ReadOnly", false, true}, {"Both", true, true}};

INSTANTIATE_TEST_SUITE_P(States, AddressLockTest, ::testing::ValuesIn(kLocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AddressPageTest, SummaryOfAFullAndASparsePage)
{
    Open("[Labordetails]\r\nFirma=Wasserlabor<br />Nord GmbH\r\nAbteilung=Chemie\r\nAnsprechpartner=Dr. Berg\r\n"
         "Strasse=Hafenstr. 3\r\nLand=D\r\nPLZ=20457\r\nOrt=Hamburg\r\nEMail=info@wl-nord.de\r\nTelefon=040 1234\r\n"
         "Fax=040 1235\r\nZusatz1=USt: DE1\r\nZusatz2=Kunde 7\r\n",
         "Labordetails");
    QStringList lines;
    page->GetSummaryLines(lines);
    // Twelve fields give ten lines, since Land, PLZ and Ort share one. Caption and value are
    // joined by a colon without a space, and the line break inside Firma stays as CR LF.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Firma:Wasserlabor\r\nNord GmbH"), QStringLiteral("Abteilung:Chemie"),
                                  QStringLiteral("Ansprechpartner:Dr. Berg"),
                                  QStringLiteral("Straße oder Postfach:Hafenstr. 3"),
                                  QStringLiteral("Land / PLZ / Ort:D 20457 Hamburg"),
                                  QStringLiteral("E-Mail:info@wl-nord.de"), QStringLiteral("Telefonnummern:040 1234"),
                                  QStringLiteral("Faxnummern:040 1235"), QStringLiteral("Zusatz 1:USt: DE1"),
                                  QStringLiteral("Zusatz 2:Kunde 7")}));

    Open("[Messstelle]\r\nLand=D\r\nOrt=Berlin\r\nZusatz1=\r\n");
    lines.clear();
    page->GetSummaryLines(lines);
    // The missing PLZ still leaves its separators, hence the two spaces between D and Berlin. The
    // empty Zusatz1 produces no line although its entry exists.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Land / PLZ / Ort:D  Berlin")});
}

TEST_F(AddressPageTest, ControlCharactersAndLongValuesAreKept)
{
    const std::string longValue(10000, 'x');
    // The literal is split after \x01 because the letter c is a hex digit and would otherwise be
    // read as part of the escape.
    Open("[Messstelle]\r\nFirma=" + longValue + "\r\nAbteilung=a\tb\x01" "c\r\n");
    EXPECT_EQ(page->FieldText(afFirma).size(), 10000);
    page->StoreToSettings();
    EXPECT_EQ(settings.ReadString("Messstelle", "Firma", ""), longValue);
    EXPECT_EQ(settings.ReadString("Messstelle", "Abteilung", ""), "a\tb\x01" "c");
}

TEST(AddressPageSheetTest, StoringSkipsPagesWhoseTabIsHidden)
{
    OrganizerSettings settings = Settings("[Messstelle]\r\nFirma=A\r\n");
    TPageControl control;
    control.Open(settings);
    T_Adresse* page = control.Page(0);
    ASSERT_NE(page, nullptr);
    static_cast<QPlainTextEdit*>(page->Editor(afFirma))->setPlainText(QStringLiteral("B"));

    // Hides the tab of sheet 0 while its edited page still exists, so visibility alone decides
    // whether it is stored.
    control.tabs.setTabVisible(1, false);
    // A separate target still holding A makes a store visible. While the tab is hidden its output
    // stays unchanged, without even the empty fields a store would add; once the tab is shown
    // again, Firma becomes B.
    OrganizerSettings target = Settings("[Messstelle]\r\nFirma=A\r\n");
    StoreAddressPage(control.tabs, *control.sheets[0], target);
    EXPECT_EQ(target.Render(), "[Messstelle]\r\nFirma=A\r\n\r\n");

    control.tabs.setTabVisible(1, true);
    StoreAddressPage(control.tabs, *control.sheets[0], target);
    EXPECT_EQ(target.ReadString("Messstelle", "Firma", ""), "B");
    LockAddressPage(control.tabs, *control.sheets[0], true, false);
    EXPECT_TRUE(page->IsLocked());
}

} // namespace
