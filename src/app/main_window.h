#pragma once

#include "bundled_icons.h"
#include "message_dialogs.h"
#include "string_const_registry.h"
#include "string_consts.h"

#include <QMainWindow>
#include <QStyle>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>

class QFileDialog;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class ProgramSettingsFile;
class TGradientPanel;
class T_LangSelection;
class TcxGridWithEntryRC;
class TLabFile;
class T_Measurements;
class TQuestionsPage;
class TLabFilePages;

// The program's one main window. The open lab file is its document; the
// window shows it on its pages and forwards opening, saving, finalizing and
// closing to it.
class T_Main final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(T_Main)
public:
    // `arguments` are the command-line arguments without the program path.
    explicit T_Main(const QStringList& arguments, QWidget* parent = nullptr);
    ~T_Main() override;

    // The open lab file; closed while none is open.
    TLabFile& Document() { return *m_document; }
    const TLabFile& Document() const { return *m_document; }

    // The window caption without the file path, taken at the first activation.
    QString BaseCaption;
    int RecordCount = 0;
    // Address of the downloadable program file (the update check).
    QString UpdateDownloadUrl;

    // The text in force of a string constant (a translation's, else German).
    QString StringConst(const QString& name) const;
    // The same as the lookup the pages and the protocol are given.
    TStringConstLookup StringConstLookup() const;
    TStringConstRegistry StringConsts;

    // Components, by their component names.
    TGradientPanel* ToolBar = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnFinalize = nullptr;
    QToolButton* btnProtokoll = nullptr;
    QToolButton* btnHelp = nullptr;
    QToolButton* btnProgramUpdate = nullptr;
    QToolButton* btnLanguage = nullptr;
    QToolButton* btnClose = nullptr;
    QMenu* popHelp = nullptr;
    QAction* mnProgrammUpdate = nullptr;
    QWidget* Panel1 = nullptr;
    // The pages of the open file; PageControl and the sheets below are its.
    TLabFilePages* Pages = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* tshAdresse1 = nullptr;
    QWidget* tshAdresse2 = nullptr;
    QWidget* tshAdresse3 = nullptr;
    QWidget* tshMesswerte = nullptr;
    QWidget* tshFragen = nullptr;
    T_Measurements* Measurements = nullptr;
    TcxGridWithEntryRC* stgInput = nullptr;
    TQuestionsPage* Questions = nullptr;
    TcxGridWithEntryRC* stgAnswers = nullptr;
    TGradientPanel* Statusbar = nullptr;
    QLabel* laCount = nullptr;
    QLabel* laLabor = nullptr;
    QLabel* lblVersion = nullptr;
    // What the last save did, with its time.
    QLabel* laSaved = nullptr;
    QLabel* lblDirectoryNotFound = nullptr;
    QLabel* lblRetry = nullptr;
    QLabel* lblNo = nullptr;
    QLabel* lblCancel = nullptr;
    QLabel* lblYes = nullptr;
    QLabel* lblWriteFailed = nullptr;
    QFileDialog* OpenDialog = nullptr;
    QTimer* tmrDirectoryCheck = nullptr;
    QTimer* tmrIfImagesNeedToBeCreated = nullptr;

    // The open dialog's filter in the notation of translation files:
    // "Description|patterns|Description|patterns".
    QString OpenDialogFilter() const;
    void SetOpenDialogFilter(const QString& filter);

    ProgramSettingsFile& ProgramSettings();
    T_LangSelection* LangSelection() const { return m_langSelection; }

    bool OpenIfLabFile(const QString& path);
    void AutoOpenLabFile();
    QString LabFilesFolder();
    bool AdminManaged();
    void WMDropFiles(const QStringList& paths);
    void LanguageChanged(const QString& language);
    void PageControlChange();
    void CreateTestImages();
    bool HasExtraPages() const;
    void Memo2Change();

    // Lab-file lifecycle entry points. A refusal to open raises EFailedToOpen
    // with the text in force; the user's Cancel raises EAbort.
    void CloseLabFile();
    void OpenLabFile(const QString& path);
    void CheckFinalized();
    // The input protocol of the open file in a modal preview.
    void btnProtokollClick();
    bool btnSaveClick();
    // Writes everything back without the save check; false after a write
    // error, which it has shown.
    bool SaveLabFile();
    // Stores the pages' entries and runs a write of the document, which calls
    // the function it is given when the pages are to store their settings; a
    // failure is shown with the system's reason and leaves saving enabled.
    // False when the measurement page refused or the write failed.
    bool WriteDocument(const std::function<void(const std::function<void()>&)>& write);
    void btnFinalizeClick();
    void AskToFinalize();
    int AskToSaveChanges();
    bool FormCloseQuery();
    void tmrDirectoryCheckTimer();

    // Forwarded from the document.
    QString FileName() const;
    bool FileIsOpen() const;
    bool ContainerMode() const;
    bool ReadOnlyMode() const;
    bool Finalized() const;

    // The command line with its paths made absolute against the folder the
    // program was started in: the first lab-file argument and the screenshot
    // folder. Called before anything changes the current folder.
    static QStringList AbsoluteArguments(QStringList arguments, const QString& startFolder);

    // Folder the screenshot mode writes to.
    QString TestImagesFolder() const;

    // The update check (main_window_update.cpp). The server comes from
    // Admin_settings/UpdateServer, else the build's host.
    void StartUpdateCheck();
    // The check was started in this run, so Qt's network threads may still
    // wait (see main.cpp).
    bool UpdateCheckStarted() const { return m_updateCheckStarted; }
    void UpdateCheckFailed();
    void NoUpdateAvailable();
    void UpdateInstalled();
    void mnProgrammUpdateClick();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_updateCheckStarted = false;
    // The caption: "* " while there are unsaved changes, the base caption and
    // the open file's path.
    void UpdateCaption();
    void ShowSaveState(bool saved);
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);
    bool HelpKey(QKeyEvent* event);
    void FormDestroy();
    void RegisterStringConsts();
    int AskWithCaptions(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        const QList<QPair<TMsgDlgBtn, QString>>& captions);
    void BuildToolBar();
    void BuildPages();
    void BuildStatusBar();
    void BuildInvisibleComponents();
    void tmrIfImagesNeedToBeCreatedTimer();
    void btnOpenClick();
    // The window's place of the last run, on a visible screen.
    void RestoreWindowPlace();
    void StoreWindowPlace();
    // The Open button's list of the lab files opened last.
    void SetUpRecentFiles();
    void RememberRecentFile();
    void ResetAfterFailedOpen();
    bool ScreenshotModeRequested() const;
    QToolButton* MakeButton(const QString& name, const QString& caption, const QString& hint,
                            TKalvunaIcon icon);

    void ShowHelp();

    std::unique_ptr<TLabFile> m_document;
    std::map<QString, QString> m_strings;  // registered with StringConsts
    QStringList m_arguments;
    T_LangSelection* m_langSelection = nullptr;
    std::unique_ptr<ProgramSettingsFile> m_settings;
    bool m_shown = false;
    bool m_activatedOnce = false;
};
