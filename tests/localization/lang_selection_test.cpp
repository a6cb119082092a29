/*
 * Tests how the program picks, loads and changes its language, and what depends on it: registered
 * strings, window titles, grid texts, Qt's own texts, the help page and the language dialog. Most
 * tests build a temporary program folder with translation files, a main window side and settings
 * in memory, and then create the module, whose constructor chooses and applies a language. The
 * module is created last and so destroyed first, because its destructor still writes the language
 * to the settings. Resource strings, the URL opener and the warning presenter outlive a test and
 * are reset by those that set them.
 */
#include "errors.h"
#include "grid_text_items.h"
#include "message_dialogs.h"
#include "resource_strings.h"
#include "test_support.h"
#include "../support/dialog_test_support.h"
#include "translate.h"
#include "string_const_registry.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// The main window's side: a parentless window that owns the registry.
struct MainSide {
    QWidget window;
    QString AM = QStringLiteral("AM");
    QString RecoveryRate = QStringLiteral("WFR (%)");
    // No translation file contains this text, so finding it later would show that the string was
    // never replaced.
    QString SaveChangesRequest = QStringLiteral("built in");
    TStringConstRegistry StringConsts;
    MainSide()
    {
        // The object name is the key to the window's texts: the translation file keeps them under
        // an element called _Main, and the window title is set from there.
        window.setObjectName(QStringLiteral("_Main"));
        // The registry receives the address of each string, and a language change writes the new
        // text straight into it. This object must therefore stay where it is for as long as the
        // module lives.
        StringConsts.Add(QStringLiteral("AM"), &AM);
        StringConsts.Add(QStringLiteral("RecoveryRate"), &RecoveryRate);
        StringConsts.Add(QStringLiteral("SaveChangesRequest"), &SaveChangesRequest);
    }
};

// A file that cannot be opened gives empty bytes and no error of its own, so a missing file shows
// up as a failed comparison in the caller.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QString XPath(const QString& file, const QString& expression)
{
    QProcess p;
    // --recover lets xmllint go on after errors in the XML, which the translation file needs. If
    // the program is not installed, the output is empty and the caller's comparison fails. The
    // result is trimmed because xmllint ends it with a line break.
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--recover"), QStringLiteral("--xpath"), expression, file});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(StartLanguage, FallbackChain)
{
    // In the row with a path, "../translations/German" would lead to a file that exists. The
    // result Abc, the first file by name, thus comes from refusing the name and not from a failed
    // search.
    const struct {
        const char* name;
        QStringList files;
        QString remembered;  // empty: key missing
        QString expected;
    } rows[] = {
        {"only German: English fails, remembered default English fails, first file", {"German.xml"}, "", "German"},
        {"English present wins over the remembered language", {"German.xml", "English.xml"}, "German", "English"},
        {"remembered language when English is missing", {"Abc.xml", "German.xml"}, "German", "German"},
        {"remembered name with a path is refused", {"Abc.xml", "German.xml"}, "../translations/German", "Abc"},
        {"first file in name order", {"zulu.xml", "Deutsch.xml"}, "Klingon", "Deutsch"},
        {"no translation file: built-in texts", {}, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ProgramFolder folder;
        // The folder is made even for the row without files, so that row tests an empty folder and
        // not a missing one.
        QDir().mkpath(folder.Translations());
        for (const QString& f : r.files)
            folder.AddTranslation(f, f == QLatin1String("English.xml") ? EnglishFixturePath() : GermanResourcePath());
        MemorySettings settings;
        if (!r.remembered.isEmpty())
            settings.values[QStringLiteral("General/Language")] = r.remembered;
        MainSide main;
        // The constructor runs the whole chain, so the language is already settled when the next
        // line reads it. The module also makes itself known through LangSelection() and must take
        // that back on destruction, which the check after the loop relies on.
        T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
        EXPECT_EQ(module.CurrentLanguage(), r.expected);
        EXPECT_EQ(LangSelection(), &module);
    }
    EXPECT_EQ(LangSelection(), nullptr);
}

TEST(StartLanguage, GermanFileValuesReplaceTheBuiltInTexts)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    EXPECT_EQ(main.AM, QStringLiteral("Analysemethode"));
    EXPECT_EQ(main.RecoveryRate, QStringLiteral("Wiederfindungsrate (%)"));
    EXPECT_EQ(main.SaveChangesRequest,
              QStringLiteral("Ihre Änderungen wurden noch nicht gespeichert.\r\n\r\nMöchten Sie jetzt speichern?"));
    EXPECT_EQ(main.window.windowTitle(), QStringLiteral("Eingabe der Messwerte (Kalvuna)"));
    EXPECT_EQ(module.windowTitle(), QStringLiteral("Sprachwahl"));
}

TEST(LanguageModule, SetLanguageNotifiesAndRefusesMissingOrUnsafeNames)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    folder.AddTranslation(QStringLiteral("English.xml"), EnglishFixturePath());
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    ASSERT_EQ(module.CurrentLanguage(), QStringLiteral("English"));

    QStringList handled;
    QStringList signalled;
    QObject::connect(&module, &T_LangSelection::Translated,
                     [&](QObject* sender, const QString& language) {
                         EXPECT_EQ(sender, &module);
                         signalled << language;
                     });
    // The handler and the signal differ here: the handler is called at once for the language
    // already set, while the signal reports only later changes. Hence two entries in handled and
    // one in signalled at the end.
    module.SetOnTranslated([&](QObject*, const QString& language) { handled << language; });
    EXPECT_EQ(handled, QStringList{QStringLiteral("English")}) << "assigned while a language is set: runs at once";

    // The language keeps the spelling that was asked for, german, although the file is called
    // German.xml.
    module.SetLanguage(QStringLiteral("german"));
    EXPECT_EQ(module.CurrentLanguage(), QStringLiteral("german")) << "file names match without regard to case";
    EXPECT_EQ(main.AM, QStringLiteral("Analysemethode"));

    // Beside a missing file and an empty name, the list holds names that would leave the
    // translations folder or name a drive. "../translations/German" would even reach a real file,
    // so it has to be refused for its form.
    for (const char* bad : {"Missing", "", "../translations/German", "translations/German", "..", "C:German"}) {
        SCOPED_TRACE(bad);
        try {
            module.SetLanguage(QString::fromLatin1(bad));
            ADD_FAILURE() << "no error";
        } catch (const EKalvunaError& e) {
            // The text is checked as well as the type, which EXPECT_THROW could not do.
            EXPECT_STREQ(e.what(), "Language not found!");
        }
        // A refused name must leave the former language in force, and the lists below show that it
        // notifies nobody either.
        EXPECT_EQ(module.CurrentLanguage(), QStringLiteral("german"));
    }
    EXPECT_EQ(handled, (QStringList{QStringLiteral("English"), QStringLiteral("german")}));
    EXPECT_EQ(signalled, QStringList{QStringLiteral("german")});
}

TEST(LanguageModule, HandlerAssignedBeforeAnyLanguageWaits)
{
    ProgramFolder folder;
    MainSide main;
    MemorySettings settings;
    // The folder holds no translation file, so no language is set and the handler has nothing to
    // be called for. In the test before this one, the same call ran the handler at once.
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    int calls = 0;
    module.SetOnTranslated([&](QObject*, const QString&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(LanguageModule, RemembersTheLanguageWhenDestroyed)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    MemorySettings settings;
    {
        // The inner block ends the module's life before the settings are read. The language is
        // written only by the destructor, so the key must still be missing while the module
        // exists.
        MainSide main;
        T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
        EXPECT_FALSE(settings.values.contains(QStringLiteral("General/Language")));
    }
    EXPECT_EQ(settings.values.value(QStringLiteral("General/Language")), QStringLiteral("German"));

    MainSide main;
    TLanguageSettings failing = settings.Access();
    // The write now throws from within the destructor. As destructors are noexcept by default, an
    // exception that got out would end the whole program, so the module has to swallow it:
    // settings that cannot be written must not stop the program from closing.
    failing.write = [](const QString&, const QString&, const QString&) { throw EKalvunaError("read-only"); };
    EXPECT_NO_THROW({ T_LangSelection module(&main.window, &main.StringConsts, failing, folder.Path()); });
}

TEST(LanguageModule, TranslateTextLooksUpAdditionalStrings)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    // The English texts are stored under the name Other on purpose. As English.xml the file would
    // be chosen at start, and the check for German below would fail.
    folder.AddTranslation(QStringLiteral("Other.xml"), EnglishFixturePath());
    MainSide main;
    MemorySettings settings;
    EXPECT_EQ(TranslateText(QStringLiteral("Tabelle transponieren")), QStringLiteral("Tabelle transponieren"))
        << "before the module exists";
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    ASSERT_EQ(module.CurrentLanguage(), QStringLiteral("German"));

    // A text for which the file offers no translation comes back unchanged, as with "Select a page
    // from 1 to %d". In the last row the backslash and the n are two separate characters: the
    // lookup does not turn them into a line break.
    const struct {
        const char* language;
        QString text;
        QString expected;
    } rows[] = {
        {"German", QStringLiteral("Don't show this message again"), QStringLiteral("Meldung künftig &nicht mehr anzeigen")},
        {"German", QStringLiteral("The file %s is read only and cannot be saved."),
         QStringLiteral("Die Datei %s ist schreibgeschützt und kann nicht gespeichert werden.")},
        {"German", QStringLiteral("Select a page from 1 to %d"), QStringLiteral("Select a page from 1 to %d")},
        {"Other", QStringLiteral("Tabelle transponieren"), QStringLiteral("Transpose table")},
        {"Other", QStringLiteral("Text suchen"), QStringLiteral("Text suchen")},
        {"Other", QStringLiteral("Zwei Zeilen"), QStringLiteral("first line\\nsecond line")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        module.SetLanguage(QString::fromLatin1(r.language));
        EXPECT_EQ(TranslateText(r.text), r.expected);
    }
}

TEST(LanguageModule, ApplyGridStringsSetsEveryNonEmptyItem)
{
    // Resource strings belong to the whole program. They are cleared first so that texts set by an
    // earlier test cannot pass for this one's result, and again at the end for the tests that
    // follow.
    ResetResourceStrings();
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    folder.AddTranslation(QStringLiteral("Other.xml"), EnglishFixturePath());
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    module.ApplyGridStrings();
    for (const TGridTextItem& item : kGridTextItems)
        EXPECT_EQ(ResourceString(QString::fromLatin1(item.identifier), QStringLiteral("built in")),
                  QString::fromUtf8(item.germanDefault))
            << item.identifier;

    module.SetLanguage(QStringLiteral("Other"));
    module.ApplyGridStrings();
    EXPECT_EQ(ResourceString(QStringLiteral("CxSGridNone"), QString()), QStringLiteral("None"));
    // This German text was set by the first call above. The other file has an empty value for it,
    // so the second call passes it over and the text does not become blank.
    EXPECT_EQ(ResourceString(QStringLiteral("CxSGridSortColumnAsc"), QString()), QStringLiteral("Aufsteigend sortieren"))
        << "an empty value leaves the text as it is";
    ResetResourceStrings();
}

TEST(LanguageModule, CheckTranslationFilesReportsACheckedInFirstLine)
{
    ProgramFolder folder;
    // An empty file has no first line to complain about. Only German.xml, with a line before the
    // XML declaration, may cause a message.
    folder.WriteTranslation(QStringLiteral("english.xml"), QByteArray());
    folder.WriteTranslation(QStringLiteral("German.xml"),
                            "$Id: checked in by build $\n<?xml version=\"1.0\"?>\n<Translation/>\n");
    QStringList messages;
    QStringList titles;
    // The check shows a modal form and does not return until it is closed. The watcher must
    // therefore exist before the call and press OK itself, or the test would hang.
    ModalWatcher watcher([&](QWidget* w) {
        auto* form = qobject_cast<TMessageForm*>(w);
        ASSERT_NE(form, nullptr);
        messages << form->MessageText();
        titles << form->windowTitle();
        form->Button(mbOK)->click();
    });
    CheckTranslationFiles(folder.Path());
    ASSERT_EQ(messages.size(), 1) << "the empty English file passes";
    const QString path = QDir::toNativeSeparators(folder.Translations() + QStringLiteral("German.xml"));
    EXPECT_EQ(messages[0], QStringLiteral("Translation could not be loaded.\r\n\r\nPlease remove the first line from "
                                          "the translation file \"%1\".")
                               .arg(path));
    EXPECT_EQ(titles[0], QStringLiteral("Fehler"));

    // The same words now stand in the second line, after the XML declaration, so the number of
    // messages has to stay at one.
    folder.WriteTranslation(QStringLiteral("German.xml"), "<?xml version=\"1.0\"?>\n<!-- checked in -->\n");
    CheckTranslationFiles(folder.Path());
    EXPECT_EQ(messages.size(), 1) << "only the first line counts";
}

TEST(EmbeddedFiles, GermanFileAndHelpPageAreWrittenAtStart)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program that checks this is a Linux program";
#endif
    ProgramFolder folder;
    // The old file has a lower-case name. If it were not recognised as the German file, a second
    // one called German.xml would appear beside it on a system that tells the cases apart.
    folder.WriteTranslation(QStringLiteral("german.xml"), "old contents");
    MemorySettings settings;
    int warnings = 0;
    SetExtractionWarningPresenter([&](const QString&) { ++warnings; });
    ExtractEmbeddedFiles(settings.Access(), folder.Path());
    EXPECT_EQ(warnings, 0);
    // The path is made canonical because the temporary folder may be reached through a link, while
    // the current folder is reported with links resolved.
    EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), QDir(folder.Path()).canonicalPath() + QLatin1Char('/'))
        << "the program folder becomes the current folder";

    const QDir translations(folder.Translations());
    EXPECT_EQ(translations.entryList(QDir::Files), QStringList{QStringLiteral("german.xml")})
        << "the existing file is replaced whatever its case; no English file is carried";
    const QString german = folder.Translations() + QStringLiteral("german.xml");
    EXPECT_EQ(ReadAll(german), ReadAll(GermanResourcePath()));
    EXPECT_FALSE(QFile::exists(folder.Path() + QStringLiteral("kalvuna_english.html")));

    const QByteArray help = ReadAll(folder.Path() + QStringLiteral("kalvuna_deutsch.html"));
    EXPECT_TRUE(help.contains("<title>Kalvuna-Hilfe</title>"));
    for (const char* section : {"Einleitung", "Öffnen und Eingabe der Daten", "Adresseingabe",
                                "Fragen und Antworten", "Speichern", "Übergabe an Ringversuchsveranstalter"})
        EXPECT_TRUE(help.contains(QByteArray("<h2>") + section + "</h2>")) << section;
    EXPECT_TRUE(help.contains("pk_campaign=") && help.contains("pk_kwd="));
    EXPECT_FALSE(help.contains("@KALVUNA_WEB_HOST@")) << "the host is filled in by the build";
    EXPECT_FALSE(help.contains("http://")) << "HTTPS only";

    // An independent reader recovers the tolerant file.
    EXPECT_EQ(XPath(german, QStringLiteral("name(/*)")), QStringLiteral("Translation"));
    // Both numbers count the entries of the German file that comes with the program, so they have
    // to be changed whenever a text is added there or removed.
    EXPECT_EQ(XPath(german, QStringLiteral("count(//StringConsts/Item)")), QStringLiteral("56"));
    EXPECT_EQ(XPath(german, QStringLiteral("count(//AdditionalStrings/*)")), QStringLiteral("40"));
    EXPECT_EQ(XPath(german, QStringLiteral("string(/Translation/_Main/btnOpen/@Caption)")), QStringLiteral("Öffnen"));
    // The presenter captured the local counter by reference, so it must be taken out before the
    // counter goes out of scope.
    SetExtractionWarningPresenter(nullptr);
}

TEST(EmbeddedFiles, WriteFailureWarnsUnlessTheAdministratorSwitchIsSet)
{
    const struct {
        const char* value;
        int warnings;
    } rows[] = {{nullptr, 1}, {"0", 1}, {"1", 0}, {"True", 0}};
    // A null value stands for a key that is missing altogether, which warns just as "0" does. Both
    // "1" and "True" switch the warning off.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value ? r.value : "missing");
        ProgramFolder folder;
        // A folder of that name makes the write fail for every user. Taking away write permission
        // would not be enough, since root could write all the same.
        QDir().mkpath(folder.Translations() + QStringLiteral("German.xml"));  // a folder in the file's place
        MemorySettings settings;
        if (r.value)
            settings.values[QStringLiteral(
                "Admin_settings/IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions")] =
                QString::fromLatin1(r.value);
        QStringList shown;
        SetExtractionWarningPresenter([&](const QString& m) { shown << m; });
        ExtractEmbeddedFiles(settings.Access(), folder.Path());
        ASSERT_EQ(shown.size(), r.warnings);
        if (!shown.isEmpty()) {
            EXPECT_TRUE(shown[0].contains(QStringLiteral("German.xml")));
            // Only the beginning of the message is left open, where the path differs with each
            // run; the lines after it are fixed, including their bare carriage returns.
            EXPECT_TRUE(shown[0].endsWith(
                QStringLiteral("\r\rThe language file is write-protected.\r\rAs an administrator, you can prevent this "
                               "message by changing the IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions "
                               "key in the INI file.")));
        }
        EXPECT_TRUE(QFile::exists(folder.Path() + QStringLiteral("kalvuna_deutsch.html"))) << "the start goes on";
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // The folder German.xml itself does not appear, because QDir::Files leaves folders out.
        EXPECT_EQ(QDir(folder.Translations()).entryList(QDir::Files | QDir::Hidden), QStringList())
            << "no half-written file is left beside the folder";
    }
    SetExtractionWarningPresenter(nullptr);
}

TEST(HelpPage, LocalPageOrOnlineFallback)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    folder.AddTranslation(QStringLiteral("English.xml"), EnglishFixturePath());
    // An empty file is enough, as the opener set below never reads it; what counts is that the
    // page exists under this name.
    QFile page(folder.Path() + QStringLiteral("kalvuna_deutsch.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());

    QList<QUrl> opened;
    bool localWorks = true;
    // The opener records each address instead of starting a browser, and it is static, so it
    // serves every module until it is taken out at the end. localWorks decides whether local pages
    // can be opened; web addresses succeed for now.
    T_LangSelection::SetUrlOpener([&](const QUrl& url) {
        opened << url;
        return url.isLocalFile() ? localWorks : true;
    });

    EXPECT_TRUE(module.OpenHelpPage());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https")) << "no local English page";
    EXPECT_EQ(opened[0].path(), QStringLiteral("/kalvuna_en.php"));
    const QUrlQuery query(opened[0]);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("action")), QStringLiteral("help"));
    // Three dots mean that the version is sent with four parts.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ver")).count(QLatin1Char('.')), 3);

    module.SetLanguage(QStringLiteral("German"));
    opened.clear();
    EXPECT_TRUE(module.OpenHelpPage());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(folder.Path() + QStringLiteral("kalvuna_deutsch.html")))
        << "Kalvuna_deutsch.html found without regard to case";

    // The page still exists but can no longer be opened. Both attempts are recorded, the local
    // file first and then the German page online, and the call still counts as a success.
    localWorks = false;
    opened.clear();
    EXPECT_TRUE(module.OpenHelpPage());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].path(), QStringLiteral("/kalvuna_de.php"));
    // Without a browser the user is told so and gets the address to copy.
    T_LangSelection::SetUrlOpener([](const QUrl&) { return false; });
    {
        // The test dialogs catch the message in Shown, so nothing waits for a click. The address
        // has to be in the text because the user can no longer reach the page in any other way.
        TTestDialogs dialogs;
        EXPECT_FALSE(module.OpenHelpPage());
        ASSERT_EQ(dialogs.Shown.size(), 1);
        EXPECT_TRUE(dialogs.Shown[0].Text.contains(QStringLiteral("/kalvuna_de.php")))
            << dialogs.Shown[0].Text.toStdString();
    }
    T_LangSelection::SetUrlOpener(nullptr);
}

TEST(LanguageDialog, ListsFilesSelectsTheCurrentOneAndAppliesTheChoice)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    folder.AddTranslation(QStringLiteral("Zulu.xml"), EnglishFixturePath());
    MainSide main;
    MemorySettings settings;
    settings.values[QStringLiteral("General/Language")] = QStringLiteral("German");
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    ASSERT_EQ(module.CurrentLanguage(), QStringLiteral("German"));

    // Reads the buttons afresh on each call, since the list can change from one show to the next.
    // Returns their texts and the text of the checked one, which stays empty if none is checked.
    const auto radios = [&] {
        QStringList names;
        QString checked;
        for (QRadioButton* r : module.findChild<QGroupBox*>(QStringLiteral("grbLanguages"))->findChildren<QRadioButton*>()) {
            names << r->text();
            if (r->isChecked())
                checked = r->text();
        }
        return std::make_pair(names, checked);
    };

    module.show();
    EXPECT_EQ(radios(), std::make_pair(QStringList{QStringLiteral("German"), QStringLiteral("Zulu")}, QStringLiteral("German")));
    module.hide();

    // The lower-case name also tests the order: sorted without regard to case, english comes
    // before German, while a plain comparison of characters would put it after Zulu.
    folder.AddTranslation(QStringLiteral("english.xml"), EnglishFixturePath());
    module.show();
    EXPECT_EQ(radios().first, (QStringList{QStringLiteral("english"), QStringLiteral("German"), QStringLiteral("Zulu")}))
        << "a second show lists files added since";

    // Looked up only after the second show, because a pointer from the first one might belong to a
    // button that has since been replaced.
    QRadioButton* zulu = nullptr;
    for (QRadioButton* r : module.findChildren<QRadioButton*>())
        if (r->text() == QLatin1String("Zulu"))
            zulu = r;
    ASSERT_NE(zulu, nullptr);
    QTest::mouseClick(zulu, Qt::LeftButton);
    // OK applies the choice: the language, the registered strings and the dialog's result all
    // change after this click.
    QTest::mouseClick(module.findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    EXPECT_EQ(module.CurrentLanguage(), QStringLiteral("Zulu"));
    EXPECT_EQ(main.AM, QStringLiteral("Analysis method"));
    EXPECT_FALSE(module.isVisible());
    EXPECT_EQ(module.result(), QDialog::Accepted);

    module.show();
    QTest::mouseClick(module.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    EXPECT_EQ(module.CurrentLanguage(), QStringLiteral("Zulu"));
    EXPECT_FALSE(module.isVisible());
}

TEST(LanguageDialog, NoFilesWarnsAndDisablesOk)
{
    ProgramFolder folder;
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    QString warning;
    // The warning comes up within show(), which does not go on until the box is closed. The
    // watcher is therefore set up first, keeps the text and accepts the box.
    ModalWatcher watcher([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            warning = box->text();
            box->accept();
        }
    });
    module.show();
    EXPECT_EQ(warning, QStringLiteral("Keine Sprachdateien gefunden, \nes wird die Standardsprache verwendet."));
    EXPECT_FALSE(module.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
    EXPECT_TRUE(QDir(folder.Translations()).exists()) << "the folder is created";
    module.hide();
}

// Qt's own dialogs and buttons follow the program's language, also after a change.
TEST(LanguageModule, QtTextsFollowTheLanguage)
{
    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("German.xml"), GermanResourcePath());
    folder.AddTranslation(QStringLiteral("English.xml"), EnglishFixturePath());
    MainSide main;
    MemorySettings settings;
    T_LangSelection module(&main.window, &main.StringConsts, settings.Access(), folder.Path());
    // The last row asks for german in lower case after English. It shows that Qt's texts come back
    // after a change and that their choice does not depend on the spelling of the name either.
    const struct {
        const char* language;
        const char* lookIn;
        const char* cancel;
    } rows[] = {
        {"German", "Suchen in:", "Abbrechen"},
        {"English", "Look in:", "Cancel"},
        {"german", "Suchen in:", "Abbrechen"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.language);
        module.SetLanguage(QString::fromLatin1(r.language));
        // The lookup goes through the translators installed in the application, by context and
        // source text. For English it must give the source text again, so the German translator
        // may not stay active after the change.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString::fromUtf8(r.lookIn));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(r.cancel));
    }
    // Translators belong to the application and not to the module under test, so going back to
    // English keeps German texts out of the tests that follow.
    module.SetLanguage(QStringLiteral("English"));
}
