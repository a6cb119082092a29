#pragma once

#include "translator_strings.h"

#include <QMainWindow>
#include <QStyle>
#include <QStringList>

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

// The program's one main window. It owns the state of the open lab file; the
// other parts of the program read that state through Instance().
class T_Main final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(T_Main)
public:
    // `arguments` are the command-line arguments without the program path.
    explicit T_Main(const QStringList& arguments, QWidget* parent = nullptr);
    ~T_Main() override;

    static T_Main* Instance();

    // State of the open lab file.
    QString FileName;
    bool ContainerMode = false;
    bool ReadOnlyMode = false;
    bool Finalized = false;
    bool FileIsOpen = false;
    QString LabText;
    bool LabCodeShown = false;
    bool LabIdentified = false;
    QString BaseCaption;
    int RecordCount = 0;
    bool SampleCodesEditable = false;
    bool RowMandatoryIfPartlyFilled = false;
    bool OrvLayout = false;
    bool PrintHints = false;
    bool PrintComment = false;
    QString UpdateDownloadUrl;
    bool LimitHintShown = false;
    bool ProtocolLandscape = false;

    // Translatable texts, registered in StringConsts under their own names.
    QString CountRecords, SaveChangesRequest, GH, MeasurementUncertainty, RecoveryRate, AM, PV, PName, PCode,
        MName, Description, Unit, Lab, LabCode, RingTest, MissingValues, CloseAnyways, Analysendatum, Bemerkung,
        Created, Paste, FillSP, FillAM, ClearSP, ClearAM, Labordetails, Rechnungsdetails, Analysenlabor,
        Messstelle, Firma, Abteilung, Ansprechpartner, Strasse, Land_PLZ_Ort, EMail, Telefon, Fax, Zusatz1,
        Zusatz2, Nr, Stichwort, Antwort, Frage, Fragen_und_Antworten, NoLA2Message, ConfirmFinalizing,
        lblFinalCaption, VersionRequired, FileIncomplete, FileInvalid, ApplyUpdate, DownloadUpdate,
        UpdateComplete, ColWidthException;
    TTranslatorStrings StringConsts;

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
    QTabWidget* PageControl = nullptr;
    QWidget* tshAdresse1 = nullptr;
    QWidget* tshAdresse2 = nullptr;
    QWidget* tshAdresse3 = nullptr;
    QWidget* tshMesswerte = nullptr;
    QWidget* tshFragen = nullptr;
    TcxGridWithEntryRC* stgInput = nullptr;
    TcxGridWithEntryRC* stgAnswers = nullptr;
    TGradientPanel* Statusbar = nullptr;
    QLabel* laCount = nullptr;
    QLabel* laLabor = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDirectoryNotFound = nullptr;
    QLabel* lblRetry = nullptr;
    QLabel* lblNo = nullptr;
    QLabel* lblCancel = nullptr;
    QLabel* lblYes = nullptr;
    QFileDialog* OpenDialog = nullptr;
    QTimer* tmrDirectoryCheck = nullptr;
    QTimer* tmrIfImagesNeedToBeCreated = nullptr;

    // The open dialog's filter in the notation of translation files:
    // "Description|patterns|Description|patterns".
    QString OpenDialogFilter() const;
    void SetOpenDialogFilter(const QString& filter);

    ProgramSettingsFile& ProgramSettings();
    // An icon of the program's image list, by its number; null when unknown.
    QIcon ImageList2(int index) const;
    T_LangSelection* LangSelection() const { return langSelection_; }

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

    // Lab-file lifecycle entry points.
    void CloseLabFile();
    void OpenLabFile();
    void CheckFinalized();

    // Expands a lab-files folder value: a leading %VAR% component becomes the
    // variable's value; the result ends with a separator.
    // The command line with its paths made absolute against the folder the
    // program was started in: the first lab-file argument and the screenshot
    // folder. Called before anything changes the current folder.
    static QStringList AbsoluteArguments(QStringList arguments, const QString& startFolder);
    static QString ExpandLabFilesFolder(const QString& value);

    // The single lab file in `folder` that starts may open, or empty.
    static QString FindSingleLabFile(const QString& folder);

    // Folder the screenshot mode writes to.
    QString TestImagesFolder() const;

    // The update check (main_window_update.cpp). The server comes from
    // Admin_settings/UpdateServer, else the build's host.
    void StartUpdateCheck();
    void UpdateCheckFailed();
    void NoUpdateAvailable();
    void UpdateInstalled();
    void mnProgrammUpdateClick();

signals:
    void SaveRequested();
    void ProtocolRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormKeyDown(QKeyEvent* event);
    bool HelpKey(QKeyEvent* event);
    void FormDestroy();
    void RegisterStringConsts();
    void BuildToolBar();
    void BuildPages();
    void BuildStatusBar();
    void BuildInvisibleComponents();
    void tmrIfImagesNeedToBeCreatedTimer();
    void btnOpenClick();
    void ResetAfterFailedOpen();
    bool ScreenshotModeRequested() const;
    QToolButton* MakeButton(const QString& name, const QString& caption, const QString& hint,
                            QStyle::StandardPixmap icon);

    void ShowHelp();

    QStringList arguments_;
    T_LangSelection* langSelection_ = nullptr;
    std::unique_ptr<ProgramSettingsFile> settings_;
    bool shown_ = false;
    bool activatedOnce_ = false;
};
