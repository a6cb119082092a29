#pragma once

#include "translator.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QWidget;
class TStringConstRegistry;

// Access to the program's settings file, so that the language module does not
// depend on the application. Missing functions read the default and write
// nothing.
struct TLanguageSettings {
    std::function<QString(const QString& section, const QString& key, const QString& defaultValue)> read;
    std::function<void(const QString& section, const QString& key, const QString& value)> write;

    QString Read(const QString& section, const QString& key, const QString& defaultValue) const;
    void Write(const QString& section, const QString& key, const QString& value) const;
};

// The language module and its dialog. The main window creates the one
// instance while it is being created; the constructor applies the start
// language: "English", else the remembered General/Language, else the first
// translations/*.xml file; with no file at all the built-in texts stay.
class T_LangSelection final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(T_LangSelection)
public:
    using TTranslatedNotifyEvent = std::function<void(QObject* sender, const QString& language)>;

    // `mainWindow` is the dialog's parent and the owner of `stringConsts`
    // (may be null). `programDirectory` defaults to ProgramDirectory().
    T_LangSelection(QWidget* mainWindow, TStringConstRegistry* stringConsts, TLanguageSettings settings,
                    const QString& programDirectory = QString());
    // Writes CurrentLanguage to General/Language; a write error is ignored.
    ~T_LangSelection() override;

    QString CurrentLanguage() const { return m_currentLanguage; }

    // Applies translations/<name>.xml. Raises EKalvunaError "Language not
    // found!" when there is no such file or `name` is not a plain file name;
    // then nothing changes.
    void SetLanguage(const QString& name);

    // Called after each applied language; assigning it while a language is set
    // calls it at once. The signal Translated fires alongside.
    void SetOnTranslated(TTranslatedNotifyEvent handler);

    QString TranslateText(const QString& text) const;
    // The file last applied (empty before any).
    const TTranslationFile& TranslationFile() const { return m_translator.File(); }
    // Replaces the grid's built-in texts (SetResourceString) by the non-empty
    // CxStrings values of the current file, in the order of kGridTextItems.
    void ApplyGridStrings() const;
    void TranslateWindow(QWidget* window) const;
    QString FindValue(const QString& section, const QString& item) const;

    // Opens the help page of the current language: the local
    // Kalvuna_<language>.html ("deutsch" for German or none), else the online
    // page. Returns whether the last open succeeded.
    bool OpenHelpPage();
    QUrl OnlineHelpUrl() const;

    QString TranslationsDirectory() const;
    // Base names of translations/*.xml in directory order.
    QStringList LanguageFiles() const;

    // Opens URLs and local files; QDesktopServices unless replaced (tests;
    // an empty function restores it).
    static void SetUrlOpener(std::function<bool(const QUrl&)> opener);

signals:
    void Translated(QObject* sender, const QString& language);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildForm();
    void ApplyStartLanguage();
    void btnOKClick();

    TTranslator m_translator;
    TLanguageSettings m_settings;
    QString m_programDirectory;
    QString m_currentLanguage;
    TTranslatedNotifyEvent m_onTranslated;

    QGroupBox* m_grbLanguages = nullptr;
    QButtonGroup* m_languageButtons = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
};

// The one instance, or null before the main window created it.
T_LangSelection* LangSelection();

// The language applied at start from the files in `translationsDirectory`:
// "English", else the remembered language, else the first file's; empty when
// there is no file (the built-in texts stay).
QString StartLanguage(const QString& translationsDirectory, const QString& remembered);
// That file read, for a program without the language module (kalvuna-tool)
// that prints in the window's language; the remembered language is the
// window's own and not known here. Empty when there is no file.
TTranslationFile ProgramLanguageFile(const QString& programDirectory);

// Start-up check of translations/english.xml and translations/german.xml below
// `directory`: a first line containing "checked in " is reported in an error
// dialog naming the file.
void CheckTranslationFiles(const QString& directory);

// Writes the embedded resource `name` of `type` ("HTML", "XML") to `target`
// (relative to the program directory, which becomes the current directory).
// A resource the program does not carry is skipped. A write failure shows a
// warning unless Admin_settings/IgnoreErrorsWhileExtractingRessourcesDueTo-
// MissingWritePermissions is true.
void ExtractResourceFile(const QString& target, const QString& name, const QString& type,
                         const TLanguageSettings& settings, const QString& programDirectory = QString());

// The start-up extraction of the four embedded files, before any window exists.
void ExtractEmbeddedFiles(const TLanguageSettings& settings, const QString& programDirectory = QString());

// Shows the write-protection warning of the extraction; a platform message box
// unless replaced (tests; an empty function restores it).
void SetExtractionWarningPresenter(std::function<void(const QString& message)> presenter);

// A language name becomes a file name: only plain names are accepted.
bool IsPlainLanguageName(const QString& name);
