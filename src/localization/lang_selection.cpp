/*
 * Applies translation files to the program and offers the dialog in which the user picks one. The
 * constructor builds the form, registers the strings and applies a start language; from then on
 * the OK button is the dialog's own way to change it. Both go through SetLanguage, which loads the
 * file, records the name, switches Qt's own texts and then tells the listeners. The destructor
 * writes the recorded name to the settings. The free functions at the end need no dialog: they
 * write the embedded help and language files to the program folder, where the dialog looks for
 * them, and check the language files on disk.
 */
#include "lang_selection.h"

#include "application.h"
#include "dialog_host.h"
#include "errors.h"
#include "file_io.h"
#include "grid_text_items.h"
#include "message_dialogs.h"
#include "program_paths.h"
#include "qt_text.h"
#include "resource_strings.h"
#include "string_const_registry.h"
#include "translate.h"
#include "versions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// The dialog LangSelection() returns: set by the constructor, cleared by the destructor, not
// owned.
T_LangSelection* g_instance = nullptr;

// Replaceable for tests; empty means the platform's own behaviour.
std::function<bool(const QUrl&)>& UrlOpenerOverride()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool OpenUrl(const QUrl& url)
{
    return UrlOpenerOverride() ? UrlOpenerOverride()(url) : QDesktopServices::openUrl(url);
}

std::function<void(const QString&)>& ExtractionWarningOverride()
{
    static std::function<void(const QString&)> presenter;
    return presenter;
}

// The locale a translation file is named after ("German", "deutsch"), by the
// language's English or native name; C when the name is no language.
QLocale LocaleOfLanguageName(const QString& name)
{
    // All English names are tried before any native one. "deutsch" finds nothing here, because the
    // English name is "German", and is matched by the second loop.
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const auto language = static_cast<QLocale::Language>(l);
        if (QLocale::languageToString(language).compare(name, Qt::CaseInsensitive) == 0)
            return QLocale(language);
    }
    for (int l = QLocale::AnyLanguage + 1; l <= QLocale::LastLanguage; ++l) {
        const QLocale locale(static_cast<QLocale::Language>(l));
        if (locale.language() != QLocale::C && locale.nativeLanguageName().compare(name, Qt::CaseInsensitive) == 0)
            return locale;
    }
    return QLocale::c();
}

// Qt's own texts (standard buttons, file dialogs) in the program's language.
// The one place that loads them, for every window of the program.
void ApplyQtTranslations(const QString& languageName)
{
    static QTranslator* installed = nullptr;
    // The old translator goes first, whatever becomes of the new one. A language without a catalog
    // therefore leaves Qt's built-in texts, not those of the language before.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const QLocale locale = LocaleOfLanguageName(languageName);
    if (locale.language() == QLocale::C)
        return;
    // "qtbase" rather than the "qt" catalog: "qt_de.qm" only names the
    // catalogs of every Qt module and fails to load when one of them is not
    // there, as in the Windows zip, which brings the one module we use.
    auto* translator = new QTranslator;
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

void ShowExtractionWarning(const QString& message)
{
    // A presenter receives the message as built, with "\r" as line break; only the message box
    // needs "\n".
    if (ExtractionWarningOverride()) {
        ExtractionWarningOverride()(message);
        return;
    }
    QString shown = message;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), shown, QMessageBox::Ok);
    // The message holds file paths, which must not be read as rich text.
    box.setTextFormat(Qt::PlainText);
    DialogHost().Exec(box);
}

// The result ends in a slash, so callers can treat it as a folder prefix: "C:/Lab" becomes
// "C:/Lab/", and a path that has the slash is unchanged.
QString DirectoryOrDefault(const QString& dir)
{
    QString d = dir.isEmpty() ? ProgramDirectory() : dir;
    if (!d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return d;
}

// The folder "translations" below `programDirectory`, found without regard to
// case and created when missing.
QString TranslationsFolder(const QString& programDirectory)
{
    const QString path = FindFileNoCase(programDirectory, QStringLiteral("translations"));
    // mkpath leaves an existing folder alone, so this can run on each lookup.
    QDir().mkpath(path);
    return path;
}

// A whole number counts as true unless it is zero, so "1" and " -1 " are true. Of other texts only
// "true" is, in upper or lower case; "yes" and the empty text are false.
bool IniBool(const QString& value)
{
    const QString v = value.trimmed();
    bool isNumber = false;
    const long long n = v.toLongLong(&isNumber);
    if (isNumber)
        return n != 0;
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString TextForDisplay(QString text)
{
    // The pair must be replaced before the single "\r", or each "\r\n" would end up as two line
    // breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

// Both functions of the settings are optional: without `read` each lookup gives the caller's
// default, and without `write` the value is dropped.
QString TLanguageSettings::Read(const QString& section, const QString& key, const QString& defaultValue) const
{
    return read ? read(section, key, defaultValue) : defaultValue;
}

void TLanguageSettings::Write(const QString& section, const QString& key, const QString& value) const
{
    if (write)
        write(section, key, value);
}

// The name is put into file names below the program folder. Separators, a colon or the names "."
// and ".." could make it point somewhere else, and control characters have no place in a file
// name.
bool IsPlainLanguageName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

T_LangSelection* LangSelection()
{
    return g_instance;
}

T_LangSelection::T_LangSelection(QWidget* mainWindow, TStringConstRegistry* stringConsts, TLanguageSettings settings,
                                 const QString& programDirectory)
    : QDialog(mainWindow), m_settings(std::move(settings)), m_programDirectory(DirectoryOrDefault(programDirectory))
{
    setObjectName(QStringLiteral("_LangSelection"));
    BuildForm();
    // Registered before the start language is applied, so that the first file loaded already finds
    // the strings. Without a registry only this step is left out.
    if (stringConsts)
        m_translator.RegisterStrings(mainWindow, stringConsts);
    // Set before the start language is applied, so that code reached from there can already use
    // LangSelection().
    g_instance = this;
    ApplyStartLanguage();
}

T_LangSelection::~T_LangSelection()
{
    // An exception that left the destructor would end the program at once, so even a failed write
    // is swallowed.
    try {
        m_settings.Write(QStringLiteral("General"), QStringLiteral("Language"), m_currentLanguage);
    } catch (...) {
        // The remembered language is a convenience; the run is ending anyway.
    }
    // A newer dialog may have taken the place meanwhile; its pointer must survive the end of this
    // one.
    if (g_instance == this)
        g_instance = nullptr;
}

void T_LangSelection::BuildForm()
{
    setWindowTitle(QStringLiteral("Sprachwahl"));
    resize(291, 212);

    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    m_grbLanguages = new QGroupBox(QStringLiteral("Verfügbare Sprachen"), panel2);
    m_grbLanguages->setObjectName(QStringLiteral("grbLanguages"));
    m_grbLanguages->setLayout(new QVBoxLayout);
    // Keeps a short list of languages together at the top instead of spreading it over the height.
    // showEvent adds the buttons.
    m_grbLanguages->layout()->setAlignment(Qt::AlignTop);
    m_languageButtons = new QButtonGroup(this);
    auto* panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(5, 5, 5, 5);
    panel2Layout->addWidget(m_grbLanguages);

    auto* panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    // The 25 pixels of the buttons plus the layout's margins of 4 above and below.
    panel1->setFixedHeight(33);
    m_btnOK = new QPushButton(QStringLiteral("OK"), panel1);
    m_btnOK->setObjectName(QStringLiteral("btnOK"));
    m_btnOK->setFixedSize(83, 25);
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(QStringLiteral("Abbrechen"), panel1);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setFixedSize(83, 25);
    auto* panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(5, 4, 5, 4);
    panel1Layout->addWidget(m_btnOK);
    panel1Layout->addStretch();
    panel1Layout->addWidget(m_btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch gives all extra height to the language list; the button row keeps its fixed
    // height.
    layout->addWidget(panel2, 1);
    layout->addWidget(panel1);

    connect(m_btnOK, &QPushButton::clicked, this, &T_LangSelection::btnOKClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Asking for the folder also creates it when it is missing, although the method is const.
QString T_LangSelection::TranslationsDirectory() const
{
    return TranslationsFolder(m_programDirectory);
}

namespace {

// Base names of the *.xml files in `folder`, in directory order.
QStringList LanguageFilesIn(const QString& folder)
{
    const QDir dir(folder);
    // Sorted by name without regard to case, which makes the first entry, StartLanguage's last
    // resort, predictable.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden | QDir::System,
                                                  QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        // The check makes sure that the four characters cut off are the extension: "German.xml"
        // gives "German".
        if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            names.append(name.left(name.size() - 4));
    }
    return names;
}

} // namespace

QStringList T_LangSelection::LanguageFiles() const
{
    return LanguageFilesIn(TranslationsDirectory());
}

void T_LangSelection::SetLanguage(const QString& name)
{
    const QString folder = TranslationsDirectory();
    const QString path = IsPlainLanguageName(name) ? FindFileNoCase(folder, name + QStringLiteral(".xml")) : QString();
    // Thrown before anything has changed, so an unknown name leaves the current language in force.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        throw EKalvunaError("Language not found!");
    m_translator.TranslateFromFile(path);
    // Recorded only after the file has loaded; if loading throws, the old name stays. The
    // listeners come last and find the new name and Qt's texts in place.
    m_currentLanguage = name;
    ApplyQtTranslations(name);
    if (m_onTranslated)
        m_onTranslated(this, name);
    emit Translated(this, name);
}

// The constructor applies the start language before a handler can be set. A new handler is
// therefore called at once with the language in force, if there is one, and misses nothing.
void T_LangSelection::SetOnTranslated(TTranslatedNotifyEvent handler)
{
    m_onTranslated = std::move(handler);
    if (m_onTranslated && !m_currentLanguage.isEmpty())
        m_onTranslated(this, m_currentLanguage);
}

void T_LangSelection::ApplyStartLanguage()
{
    // An empty name stands for the built-in texts; it stays that way when no file is found or the
    // file cannot be applied.
    m_currentLanguage.clear();
    const QString name = StartLanguage(
        TranslationsDirectory(),
        m_settings.Read(QStringLiteral("General"), QStringLiteral("Language"), QStringLiteral("English")));
    if (name.isEmpty())
        return;
    try {
        SetLanguage(name);
    } catch (const EKalvunaError&) {
        // Gone since it was found: the built-in texts stay.
    }
}

namespace {

QString LanguageFilePath(const QString& translationsDirectory, const QString& name)
{
    const QString path =
        IsPlainLanguageName(name) ? FindFileNoCase(translationsDirectory, name + QStringLiteral(".xml")) : QString();
    // Whether the file exists is decided here: a missing file and a folder of that name both give
    // an empty path.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

QString StartLanguage(const QString& translationsDirectory, const QString& remembered)
{
    for (const QString& name : {QStringLiteral("English"), remembered})
        if (!LanguageFilePath(translationsDirectory, name).isEmpty())
            return name;
    // With no file for either name the first one in the folder is taken. An empty result means
    // that there is none at all.
    const QStringList files = LanguageFilesIn(translationsDirectory);
    return files.isEmpty() ? QString() : files.first();
}

TTranslationFile ProgramLanguageFile(const QString& programDirectory)
{
    // Looks the folder up without creating it, unlike TranslationsFolder, so reading the texts
    // leaves the disk untouched.
    const QString folder = FindFileNoCase(programDirectory, QStringLiteral("translations"));
    if (!QFileInfo(folder).isDir())
        return {};
    QFile f(LanguageFilePath(folder, StartLanguage(folder, QStringLiteral("English"))));
    // Without a language file StartLanguage gives an empty name, LanguageFilePath turns that into
    // an empty path, and the empty file name ends the search here.
    if (f.fileName().isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    return TTranslationFile::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString T_LangSelection::FindValue(const QString& section, const QString& item) const
{
    return m_translator.FindValue(section, item);
}

QString T_LangSelection::TranslateText(const QString& text) const { return TranslateTextIn(m_translator.File(), text); }

// Reads the file loaded last, so it belongs after a language change; SetLanguage does not call it
// itself. An item that is missing or empty in the file is skipped and keeps the text in force.
void T_LangSelection::ApplyGridStrings() const
{
    for (const TGridTextItem& item : kGridTextItems) {
        const QString id = QString::fromLatin1(item.identifier);
        const QString value = FindValue(QStringLiteral("CxStrings"), QStringLiteral("Item") + id);
        if (!value.isEmpty())
            SetResourceString(id, value);
    }
}

void T_LangSelection::TranslateWindow(QWidget* window) const
{
    m_translator.TranslateWindow(window);
}

QUrl T_LangSelection::OnlineHelpUrl() const
{
    QString language = m_currentLanguage;
    // The page name is built from the first two letters of the language. "German" would give "ge",
    // so it is turned into "deutsch", which gives "de"; "English" gives "en" as it is. No language
    // means the built-in German texts.
    if (language.isEmpty() || language == QLatin1String("German"))
        language = QStringLiteral("deutsch");
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(KALVUNA_WEB_HOST));
    url.setPath(QStringLiteral("/kalvuna_") + language.left(2).toLower() + QStringLiteral(".php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("help"));
    query.addQueryItem(QStringLiteral("ver"), QString::fromStdString(ProgramVersion()));
    url.setQuery(query);
    return url;
}

// Tries the page in the program folder first, for example "Kalvuna_deutsch.html", which is found
// without regard to case. The online page follows when that file is missing or cannot be opened,
// and the user gets a message only when both fail.
bool T_LangSelection::OpenHelpPage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QString language = m_currentLanguage;
    if (language.isEmpty() || language == QLatin1String("German"))
        language = QStringLiteral("deutsch");
    bool opened = false;
    if (IsPlainLanguageName(language)) {
        const QString local = FindFileNoCase(m_programDirectory, QStringLiteral("Kalvuna_") + language + QStringLiteral(".html"));
        if (QFileInfo(local).isFile())
            opened = OpenUrl(QUrl::fromLocalFile(local));
    }
    if (!opened)
        opened = OpenUrl(OnlineHelpUrl());
    // Each override needs its restore, and it has to come before the message, which would
    // otherwise appear under the wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!opened)
        ShowPageNotOpened(OnlineHelpUrl());
    return opened;
}

// The opener is shared by the whole process, not held by one dialog; an empty function brings back
// the desktop's own way of opening.
void T_LangSelection::SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    UrlOpenerOverride() = std::move(opener);
}

void T_LangSelection::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is rebuilt on each show, so files added or removed since the last time are noticed.
    // buttons() returns a list of its own, which allows removing from the group inside the loop.
    for (QAbstractButton* b : m_languageButtons->buttons()) {
        m_languageButtons->removeButton(b);
        delete b;
    }
    // An earlier show may have found no files and disabled the button.
    m_btnOK->setEnabled(true);
    const QStringList names = LanguageFiles();
    if (names.isEmpty()) {
        m_btnOK->setEnabled(false);
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        TextForDisplay(QStringLiteral("Keine Sprachdateien gefunden, \r\nes wird die Standardsprache verwendet.")),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("NoLanguageFilesWarning"));
        box.setTextFormat(Qt::PlainText);
        DialogHost().Exec(box);
        return;
    }
    for (const QString& name : names) {
        auto* radio = new QRadioButton(m_grbLanguages);
        // The name is shown as written on disk; "&" must not become an access key.
        radio->setText(QString(name).replace(QLatin1Char('&'), QLatin1String("&&")));
        // btnOKClick reads the name from this property, since the label may differ from it: "A&B"
        // is labelled "A&&B".
        radio->setProperty("language", name);
        m_languageButtons->addButton(radio);
        m_grbLanguages->layout()->addWidget(radio);
        if (name == m_currentLanguage)
            radio->setChecked(true);
    }
}

void T_LangSelection::btnOKClick()
{
    QAbstractButton* selected = m_languageButtons->checkedButton();
    // Closes the dialog before the language changes. `selected` stays usable, because the buttons
    // are deleted only at the next show.
    accept();
    if (!selected)
        return;
    const QString name = selected->property("language").toString();
    try {
        // The file may have gone since the list was built; the error is shown and the former
        // language stays.
        SetLanguage(name);
    } catch (const EKalvunaError& e) {
        KalvunaApplication::ShowError(FromUtf8(e.what()));
    }
}

void CheckTranslationFiles(const QString& directory)
{
    const QString folder = FindFileNoCase(DirectoryOrDefault(directory), QStringLiteral("translations"));
    for (const char* file : {"english.xml", "german.xml"}) {
        const QString path = FindFileNoCase(folder, QString::fromLatin1(file));
        QFile f(path);
        // The size of a missing file is 0, so missing and empty files are passed over without a
        // message.
        if (f.size() <= 0 || !f.open(QIODevice::ReadOnly))
            continue;
        // The limit bounds the read for a file without line breaks.
        const QByteArray firstLine = f.readLine(4096);
        if (!firstLine.contains("checked in "))
            continue;
        const QString full = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        TranslatedMessageDlg(QStringLiteral("Translation could not be loaded.\r\n\r\nPlease remove the first line "
                                            "from the translation file \"%1\".")
                                 .arg(full),
                             TMsgDlgType::mtError, mbOK, 0);
    }
}

// An empty function brings back the message box.
void SetExtractionWarningPresenter(std::function<void(const QString& message)> presenter)
{
    ExtractionWarningOverride() = std::move(presenter);
}

// Resources of a static library must be registered by name before use.
static void EnsureLocalizationResources()
{
    Q_INIT_RESOURCE(localization);
}

void ExtractResourceFile(const QString& target, const QString& name, const QString& type,
                         const TLanguageSettings& settings, const QString& programDirectory)
{
    const QString dir = DirectoryOrDefault(programDirectory);
    QString error;
    // Changing the folder also tests that it can be reached. The change outlasts the call:
    // relative paths used later start from the program folder.
    if (!QDir::setCurrent(dir)) {
        error = QStringLiteral("Cannot change to the folder %1.").arg(QDir::toNativeSeparators(dir));
    } else {
        // Has to exist before the target is written, since two of the embedded files go there.
        TranslationsFolder(dir);
        EnsureLocalizationResources();
        // Type and name form the resource path, as in ":/kalvuna/XML/EnglishXml". A name that is
        // not embedded ends the call without a message.
        QFile resource(QStringLiteral(":/kalvuna/") + type + QLatin1Char('/') + name);
        if (!resource.exists())
            return;
        // Resolve each part of the target without regard to case, so that an
        // existing "german.xml" is replaced rather than joined by a twin.
        QString path = dir;
        const QStringList parts = QDir::fromNativeSeparators(target).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& part : parts)
            path = FindFileNoCase(path, part);
        if (!resource.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Cannot read the embedded file %1.").arg(name);
        } else {
            const QByteArray bytes = resource.readAll();
            // Only a failed write becomes a warning; other exceptions go on to the caller.
            try {
                ReplaceFileContents(FileSystemPath(path),
                                    std::string_view(bytes.constData(), bytes.size()));
            } catch (const EFileWriteError& e) {
                error = QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(QDir::toNativeSeparators(path), FromUtf8(e.Reason()));
            }
        }
    }
    if (error.isEmpty())
        return;
    // Read only after a failure. The spelling of the key is what INI files must contain, and the
    // message below repeats it, so both have to change together.
    const bool suppressed = IniBool(settings.Read(
        QStringLiteral("Admin_settings"),
        QStringLiteral("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions"), QStringLiteral("0")));
    if (suppressed)
        return;
    // Each "\r\r" becomes an empty line in the message box.
    ShowExtractionWarning(error + QStringLiteral("\r\r") + QStringLiteral("The language file is write-protected.") +
                        QStringLiteral("\r\r") +
                        QStringLiteral("As an administrator, you can prevent this message by changing the ") +
                        QStringLiteral("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions key ") +
                        QStringLiteral("in the INI file."));
}

void ExtractEmbeddedFiles(const TLanguageSettings& settings, const QString& programDirectory)
{
    const struct {
        const char* target;
        const char* name;
        const char* type;
    } rows[] = {
        {"kalvuna_deutsch.html", "DeutschHtml", "HTML"},
        {"kalvuna_english.html", "EnglishHtml", "HTML"},
        {"translations/English.xml", "EnglishXml", "XML"},
        {"translations/German.xml", "DeutschXml", "XML"},
    };
    // The rows are independent: a failure is reported for its own file and the next one is still
    // written, so a write-protected folder can bring one warning for each row.
    for (const auto& row : rows)
        ExtractResourceFile(QString::fromLatin1(row.target), QString::fromLatin1(row.name),
                            QString::fromLatin1(row.type), settings, programDirectory);
}
