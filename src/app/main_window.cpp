#include "main_window.h"

#include "lab_files_folder.h"

#include "address_page.h"
#include "application.h"
#include "dialog_host.h"
#include "entry_grid.h"
#include "errors.h"
#include "gradient_panel.h"
#include "lab_file.h"
#include "lab_file_refusal.h"
#include "grid_popup.h"
#include "lang_selection.h"
#include "measurements_page.h"
#include "translator.h"
#include "message_dialogs.h"
#include "program_paths.h"
#include "program_settings.h"
#include "qt_text.h"
#include "questions_page.h"
#include "lab_file_pages.h"
#include "string_const_texts.h"
#include "translate.h"
#include "versions.h"

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

const QString kTestImagesSwitch = QStringLiteral("/create_test_images");
const QString kAdminSection = QStringLiteral("Admin_settings");
const QString kAdminSwitch = QStringLiteral("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions");
const QString kLabFilesKey = QStringLiteral("ReadLabFilesFrom");
constexpr int kMaxDroppedPathLength = 511;

bool StartsWithSwitch(const QString& argument)
{
    return argument.startsWith(kTestImagesSwitch, Qt::CaseInsensitive);
}

} // namespace

T_Main::T_Main(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), document_(std::make_unique<TLabFile>()), arguments_(arguments)
{
    FormCreate();
}

T_Main::~T_Main()
{
    FormDestroy();
}

void T_Main::FormCreate()
{
    setObjectName(QStringLiteral("_Main"));
    // The pages take their texts from the string constants as they are built.
    RegisterStringConsts();
    setWindowTitle(QStringLiteral("Eingabe der Laborwerte (Kalvuna)"));
    setMinimumSize(638, 413);
    resize(632, 466);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(197, 201, 205));
    setPalette(pal);
    setAutoFillBackground(true);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    BuildToolBar();
    layout->addWidget(ToolBar);
    layout->addWidget(new TPictureStrip(false, central));
    BuildPages();
    layout->addWidget(Panel1, 1);
    layout->addWidget(new TPictureStrip(true, central));
    BuildStatusBar();
    layout->addWidget(Statusbar);
    BuildInvisibleComponents();

    settings_ = std::make_unique<ProgramSettingsFile>(ProgramIniFile());
    RecordCount = 0;

    lblVersion->setText(QStringLiteral("Version ") + QString::fromStdString(ProgramVersion()));
    lblVersion->setToolTip(QDir::toNativeSeparators(ProgramFilePath()));

    CheckTranslationFiles(ProgramDirectory());
    langSelection_ = new T_LangSelection(this, &StringConsts, ProgramLanguageSettings(ProgramSettings()));
    TExpressGridPopup::SetIconProvider([this](int index) { return ImageList2(index); });
    TcxGridWithEntryRC::CreateTableSettingsFolder();
    SetupEntryGrids(this, [this](TExpressGridPopup* menu, TGridTableView* view) {
        if (Measurements)
            Measurements->ExtendPopup(menu, view);
    });

    // A program folder the user may not write to must not end the start: the
    // error is shown like any other and the program goes on without the keys.
    if (!AdminManaged()) {
        RunHandled([this] {
            ProgramSettings().WriteBool(kAdminSection, kAdminSwitch, false);
            ProgramSettings().WriteString(kAdminSection, kLabFilesKey, LabFilesFolder());
        });
    }

    // The window sees key presses before its controls do.
    qApp->installEventFilter(this);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    tmrIfImagesNeedToBeCreated->start();
    tmrDirectoryCheck->start();
}

QToolButton* T_Main::MakeButton(const QString& name, const QString& caption, const QString& hint,
                                TKalvunaIcon icon)
{
    auto* button = new QToolButton(ToolBar);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(KalvunaIcon(icon));
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(32);
    return button;
}

void T_Main::BuildToolBar()
{
    ToolBar = new TGradientPanel(Qt::white, QColor(220, 224, 226), centralWidget());
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->setSpacing(2);

    btnOpen = MakeButton(QStringLiteral("btnOpen"), QStringLiteral("Öffnen"), QStringLiteral("Datei öffnen"),
                         TKalvunaIcon::Open);
    btnSave = MakeButton(QStringLiteral("btnSave"), QStringLiteral("Speichern"),
                         QStringLiteral("Speichern der Daten (Strg+S)"), TKalvunaIcon::Save);
    btnFinalize = MakeButton(QStringLiteral("btnFinalize"), QStringLiteral("Datei abschließen"),
                             QStringLiteral("endgültiger Abschluss der Datei, Änderungen sind nicht mehr "
                                            "möglich, Protokoll kann ausgedruckt werden"),
                             TKalvunaIcon::Finalize);
    btnProtokoll = MakeButton(QStringLiteral("btnProtokoll"), QStringLiteral("Protokoll"),
                              QStringLiteral("Vorschau und Druck des Eingabeprotokolls"),
                              TKalvunaIcon::Protocol);
    btnHelp = MakeButton(QStringLiteral("btnHelp"), QStringLiteral("Hilfe"), QStringLiteral("Hilfe aufrufen"),
                         TKalvunaIcon::Help);
    btnProgramUpdate = MakeButton(QStringLiteral("btnProgramUpdate"), QStringLiteral("Programm-Update"), QString(),
                                  TKalvunaIcon::Update);
    btnLanguage = MakeButton(QStringLiteral("btnLanguage"), QStringLiteral("Sprache"),
                             QStringLiteral("Sprache auswählen"), TKalvunaIcon::Language);
    btnClose = MakeButton(QStringLiteral("btnClose"), QStringLiteral("Beenden"), QStringLiteral("Programm beenden"),
                          TKalvunaIcon::Close);

    btnSave->setEnabled(false);
    btnFinalize->setEnabled(false);
    btnProtokoll->setEnabled(false);
    btnProgramUpdate->setVisible(false);
    btnLanguage->setVisible(false);
    btnClose->setVisible(false);

    popHelp = new QMenu(this);
    popHelp->setObjectName(QStringLiteral("popHelp"));
    mnProgrammUpdate = popHelp->addAction(QStringLiteral("Programm-Update"));
    mnProgrammUpdate->setObjectName(QStringLiteral("mnProgrammUpdate"));

    btnHelp->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnHelp, &QWidget::customContextMenuRequested, this,
            [this] { popHelp->popup(btnHelp->mapToGlobal(QPoint(btnHelp->width(), btnHelp->height()))); });
    connect(btnOpen, &QToolButton::clicked, this, [this] { btnOpenClick(); });
    connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
    connect(btnFinalize, &QToolButton::clicked, this, [this] { btnFinalizeClick(); });
    connect(btnProtokoll, &QToolButton::clicked, this, &T_Main::btnProtokollClick);
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnHelp, &QToolButton::clicked, this, [this] { ShowHelp(); });
    connect(btnProgramUpdate, &QToolButton::clicked, this, [this] { mnProgrammUpdateClick(); });
    connect(mnProgrammUpdate, &QAction::triggered, this, [this] { mnProgrammUpdateClick(); });
    connect(btnLanguage, &QToolButton::clicked, this, [this] { langSelection_->exec(); });

    for (QToolButton* b : {btnOpen, btnSave, btnFinalize, btnProtokoll, btnHelp, btnProgramUpdate, btnLanguage,
                           btnClose})
        bar->addWidget(b);
    bar->addStretch(1);
}

void T_Main::BuildPages()
{
    Panel1 = new QWidget(centralWidget());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(4, 0, 4, 0);
    Pages = new TLabFilePages(*document_, DefaultMeasurementsServices([this](std::string_view key) {
                                  return StringConst(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
                              }),
                              PageStrings(), [this](const QString& name) { return StringConst(name); }, Panel1);
    layout->addWidget(Pages);
    PageControl = Pages;
    tshAdresse1 = Pages->tshAdresse1;
    tshAdresse2 = Pages->tshAdresse2;
    tshAdresse3 = Pages->tshAdresse3;
    tshMesswerte = Pages->tshMesswerte;
    tshFragen = Pages->tshFragen;
    Measurements = Pages->Measurements;
    stgInput = Measurements->stgInput;
    Questions = Pages->Questions;
    stgAnswers = Questions->Grid();
    connect(Pages, &TLabFilePages::Changed, this, [this] { Memo2Change(); });
    connect(Pages, &TLabFilePages::ProtocolRequested, this, &T_Main::btnProtokollClick);

    PageControl->setVisible(false);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
}

void T_Main::BuildStatusBar()
{
    Statusbar = new TGradientPanel(QColor(220, 224, 226), Qt::white, centralWidget());
    Statusbar->setObjectName(QStringLiteral("Statusbar"));
    Statusbar->setFixedHeight(22);
    auto* row = new QHBoxLayout(Statusbar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(16);
    laLabor = new QLabel(QStringLiteral("Labor:"), Statusbar);
    laLabor->setObjectName(QStringLiteral("laLabor"));
    laLabor->setToolTip(QStringLiteral("Laboratorium"));
    laCount = new QLabel(QStringLiteral("Anzahl Datensätze: 0"), Statusbar);
    laCount->setObjectName(QStringLiteral("laCount"));
    laCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblVersion = new QLabel(QStringLiteral("Version 0.00.0.0"), Statusbar);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(laLabor);
    row->addStretch(1);
    row->addWidget(laCount);
    row->addWidget(lblVersion);
}

void T_Main::BuildInvisibleComponents()
{
    auto addText = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        label->setVisible(false);
        return label;
    };
    lblDirectoryNotFound = addText(
        QStringLiteral("lblDirectoryNotFound"),
        QStringLiteral("Bitte prüfen Sie, ob das Verzeichnis \"%s\" noch existiert und beschreibbar ist."));
    lblRetry = addText(QStringLiteral("lblRetry"), QStringLiteral("Wiederholen"));
    lblNo = addText(QStringLiteral("lblNo"), QStringLiteral("Nein"));
    lblCancel = addText(QStringLiteral("lblCancel"), QStringLiteral("Abbrechen"));
    lblYes = addText(QStringLiteral("lblYes"), QStringLiteral("Ja"));
    // The program's own text for a failed save; the system's reason follows it.
    lblWriteFailed = addText(QStringLiteral("lblWriteFailed"),
                             QStringLiteral("Die Datei '%s' konnte nicht gespeichert werden."));

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QStringLiteral("dta"));
    SetOpenDialogFilter(
        QStringLiteral("Labordatei [*.Kalvuna, *.lab]|*.Kalvuna;*.lab|alle Dateien [*.*]|*.*"));

    tmrDirectoryCheck = new QTimer(this);
    tmrDirectoryCheck->setObjectName(QStringLiteral("tmrDirectoryCheck"));
    tmrDirectoryCheck->setInterval(1000);
    connect(tmrDirectoryCheck, &QTimer::timeout, this, [this] { RunHandled([this] { tmrDirectoryCheckTimer(); }); });

    tmrIfImagesNeedToBeCreated = new QTimer(this);
    tmrIfImagesNeedToBeCreated->setObjectName(QStringLiteral("tmrIfImagesNeedToBeCreated"));
    tmrIfImagesNeedToBeCreated->setInterval(1500);
    connect(tmrIfImagesNeedToBeCreated, &QTimer::timeout, this, [this] { tmrIfImagesNeedToBeCreatedTimer(); });
}

// The translator keeps a dialog's filter in its "Filter" property.
QString T_Main::OpenDialogFilter() const
{
    return OpenDialog->property("Filter").toString();
}

void T_Main::SetOpenDialogFilter(const QString& filter)
{
    OpenDialog->setProperty("Filter", filter);
    OpenDialog->setNameFilters(NameFiltersFromVcl(filter));
}

void T_Main::RegisterStringConsts()
{
    for (const auto& [name, text] : BuiltInStringConsts()) {
        QString& variable = strings_[name];
        variable = text;
        StringConsts.Add(name, &variable);
    }
}

QString T_Main::StringConst(const QString& name) const
{
    const auto found = strings_.find(name);
    return found == strings_.end() ? QString() : found->second;
}

TStringConst T_Main::PageStrings() const
{
    return [this](const QString& item, const QString& germanDefault) {
        const auto found = strings_.find(item);
        return found == strings_.end() ? germanDefault : found->second;
    };
}

QIcon T_Main::ImageList2(int index) const
{
    // The grid menus name their icons by the numbers of the program's image list.
    const struct {
        int index;
        TKalvunaIcon icon;
    } icons[] = {
        {59, TKalvunaIcon::Copy},    {60, TKalvunaIcon::DeleteRow}, {61, TKalvunaIcon::Paste},
        {66, TKalvunaIcon::Columns}, {67, TKalvunaIcon::Find},      {87, TKalvunaIcon::Spreadsheet},
    };
    for (const auto& icon : icons) {
        if (icon.index == index)
            return KalvunaIcon(icon.icon);
    }
    return QIcon();
}

ProgramSettingsFile& T_Main::ProgramSettings()
{
    return *settings_;
}

bool T_Main::AdminManaged()
{
    if (settings_)
        return settings_->ReadBool(kAdminSection, kAdminSwitch, false);
    return ProgramSettingsFile(ProgramIniFile()).ReadBool(kAdminSection, kAdminSwitch, false);
}

QString T_Main::LabFilesFolder()
{
    return ProgramSettings().ReadString(kAdminSection, kLabFilesKey, QString());
}

void T_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Run after the window is on screen, so that messages of the start-up
        // open appear over it.
        QTimer::singleShot(0, this, [this] { RunHandled([this] { FormShow(); }); });
    }
}

void T_Main::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

QStringList T_Main::AbsoluteArguments(QStringList arguments, const QString& startFolder)
{
    const QDir start(startFolder);
    bool firstFile = true;
    for (int i = 0; i < arguments.size(); ++i) {
        if (StartsWithSwitch(arguments[i])) {
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
                arguments[i + 1] = start.absoluteFilePath(arguments[i + 1]);
            ++i;
        } else if (firstFile) {
            // Only the first: the others may be the rest of a path with blanks.
            firstFile = false;
            if (!arguments[i].isEmpty())
                arguments[i] = start.absoluteFilePath(arguments[i]);
        }
    }
    return arguments;
}

bool T_Main::ScreenshotModeRequested() const
{
    for (const QString& argument : arguments_) {
        if (StartsWithSwitch(argument))
            return true;
    }
    return false;
}

void T_Main::FormShow()
{
    langSelection_->SetOnTranslated([this](QObject*, const QString& language) { LanguageChanged(language); });

    // The screenshot switch and its folder are no part of a lab-file path.
    QStringList fileArguments;
    for (int i = 0; i < arguments_.size(); ++i) {
        if (StartsWithSwitch(arguments_[i])) {
            ++i;
            continue;
        }
        fileArguments.append(arguments_[i]);
    }

    setAcceptDrops(true);
    // The screenshots show the file: their timer counts from its opening.
    if (ScreenshotModeRequested())
        tmrIfImagesNeedToBeCreated->start();
    if (fileArguments.isEmpty()) {
        AutoOpenLabFile();
    } else if (!OpenIfLabFile(fileArguments.first()) && !OpenIfLabFile(fileArguments.join(QLatin1Char(' ')))) {
        TranslatedShowMessage(QStringLiteral("The following file could not be opened:\r\r") + fileArguments.first());
    }
}

void T_Main::FormActivate()
{
    if (!activatedOnce_) {
        activatedOnce_ = true;
        BaseCaption = windowTitle();
    }
    if (!FileName().isEmpty())
        setWindowTitle(BaseCaption + QStringLiteral(" - ") + QDir::toNativeSeparators(FileName()));
    CheckFinalized();
}

bool T_Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool T_Main::FormKeyDown(QKeyEvent* event)
{
    if (HelpKey(event))
        return true;
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    if (event->key() == Qt::Key_S) {
        if (!btnSave->isEnabled())
            return false;
        btnSave->click();
        return true;
    }
    if (event->key() == Qt::Key_O) {
        btnOpen->click();
        return true;
    }
    return false;
}

bool T_Main::HelpKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelp();
        return true;
    }
    return false;
}

void T_Main::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void T_Main::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    WMDropFiles(paths);
}

void T_Main::WMDropFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    CloseLabFile();
    OpenLabFile(paths.first().left(kMaxDroppedPathLength));
}

bool T_Main::OpenIfLabFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    if (!HasLabFileExtension(info.fileName()))
        return false;
    CloseLabFile();
    OpenLabFile(info.absoluteFilePath());
    return true;
}

void T_Main::AutoOpenLabFile()
{
    QString folder = LabFilesFolder();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    folder = ExpandLabFilesFolder(folder);
    const QString file = FindSingleLabFile(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (file.isEmpty())
        return;
    CloseLabFile();
    OpenLabFile(QDir(folder).absoluteFilePath(file));
}

void T_Main::btnOpenClick()
{
    OpenDialog->setDirectory(ProgramSettings().ReadString(QStringLiteral("MRU"), QStringLiteral("1"),
                                                          ProgramDirectory()));
    const QString chosen = DialogHost().OpenFile(*OpenDialog);
    if (chosen.isEmpty())
        return;
    const QString previousFolder = FileName().isEmpty() ? QString() : QFileInfo(FileName()).absolutePath();
    try {
        ProgramSettings().WriteString(QStringLiteral("MRU"), QStringLiteral("1"), previousFolder);
    } catch (const EKalvunaError&) {
        // The dialog folder is a convenience; a read-only settings file must not stop the open.
    }
    CloseLabFile();
    OpenLabFile(chosen);
    PageControlChange();
}

void T_Main::CloseLabFile()
{
    AskToSaveChanges();
    Pages->Clear();
}

void T_Main::ResetAfterFailedOpen()
{
    PageControl->setVisible(false);
    Pages->ResetAfterFailedOpen();
    if (!BaseCaption.isEmpty())
        setWindowTitle(BaseCaption);
    btnSave->setEnabled(false);
    btnFinalize->setEnabled(false);
    btnProtokoll->setEnabled(false);
}

void T_Main::OpenLabFile(const QString& path)
{
    Pages->ForgetSettings();
    try {
        document_->Open(path);
    } catch (const ELabFileRefused& refusal) {
        // The text in force: a translation replaces the built-in one.
        ResetAfterFailedOpen();
        throw EFailedToOpen(refusal.Text(StringConst(QString::fromStdString(refusal.StringConst())).toStdString()));
    } catch (...) {
        // The document is closed after any error, so the window shows no file.
        ResetAfterFailedOpen();
        throw;
    }
    if (document_->ReadOnlyMode())
        tmrIfImagesNeedToBeCreated->start();
    if (!BaseCaption.isEmpty())
        setWindowTitle(BaseCaption + QStringLiteral(" - ") + QDir::toNativeSeparators(FileName()));
    laLabor->setText(document_->LaborCaption(StringConst(QStringLiteral("LabCode")), StringConst(QStringLiteral("Lab"))));
    Pages->ShowFile();
    PageControl->setVisible(true);
    btnSave->setEnabled(false);
    Pages->RestorePageMemory(ProgramSettings().ReadInteger(QStringLiteral("Page"), QStringLiteral("Count"), 0),
                             ProgramSettings().ReadInteger(QStringLiteral("Page"), QStringLiteral("Index"), 0));
    CheckFinalized();
    Pages->LoadMeasurements();
    btnProtokoll->setEnabled(true);
    RecordCount = Pages->MeasurementRecordCount();
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
    // Loading fires change events.
    btnSave->setEnabled(false);
    FormActivate();
}




QString T_Main::FileName() const
{
    return document_->FileName();
}

bool T_Main::FileIsOpen() const
{
    return document_->FileIsOpen();
}

bool T_Main::ContainerMode() const
{
    return document_->FileIsOpen() && document_->ContainerMode();
}

bool T_Main::ReadOnlyMode() const
{
    return document_->FileIsOpen() && document_->ReadOnlyMode();
}

// Always what the settings say, so the window never shows a finalized file
// whose mark was not written.
bool T_Main::Finalized() const
{
    return document_->FileIsOpen() && document_->IsFinalized();
}

void T_Main::CheckFinalized()
{
    const bool finalized = Finalized();
    const bool readOnly = ReadOnlyMode();
    btnFinalize->setEnabled(!finalized && FileIsOpen() && !readOnly);
    Pages->SetLocked(finalized, readOnly);
    btnProtokoll->setEnabled(FileIsOpen());
}

void T_Main::Memo2Change()
{
    if (FileIsOpen() && !Finalized() && !ReadOnlyMode())
        btnSave->setEnabled(true);
}

bool T_Main::btnSaveClick()
{
    if (!Pages->Complete()) {
        TranslatedMessageDlg(StringConst(QStringLiteral("MissingValues")), TMsgDlgType::mtWarning, mbOK, 0);
        return false;
    }
    return SaveLabFile();
}

bool T_Main::SaveLabFile()
{
    if (!Pages->StoreEntries())
        return false;
    return WriteDocument([this] { document_->Save(langSelection_->CurrentLanguage()); });
}

bool T_Main::WriteDocument(const std::function<void()>& write)
{
    try {
        write();
    } catch (const std::exception& error) {
        // The changes stay in the window; the user can try again.
        btnSave->setEnabled(true);
        TranslatedMessageDlg(QString(lblWriteFailed->text()).replace(QStringLiteral("%s"),
                                                                     QDir::toNativeSeparators(FileName())) +
                                 QStringLiteral("\r\r") + QString::fromUtf8(error.what()),
                             TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    btnSave->setEnabled(false);
    return true;
}

int T_Main::AskWithCaptions(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                            const QList<QPair<TMsgDlgBtn, QString>>& captions)
{
    const std::unique_ptr<TMessageForm> form(CreateTranslatedMessageDialog(message, type, buttons));
    for (const auto& [button, caption] : captions) {
        if (QPushButton* pushButton = form->Button(button))
            pushButton->setText(caption);
    }
    form->setWindowTitle(QCoreApplication::applicationName());
    form->CenterOnScreen();
    return DialogHost().Exec(*form);
}

void T_Main::AskToFinalize()
{
    const int answer = AskWithCaptions(StringConst(QStringLiteral("ConfirmFinalizing")), TMsgDlgType::mtConfirmation,
                                       mbYes | mbCancel,
                                       {{mbYes, QStringLiteral("&") + lblYes->text()}, {mbCancel, lblCancel->text()}});
    if (answer != mrYes)
        throw EAbort();
}

void T_Main::btnFinalizeClick()
{
    if (!Pages->ReadyToFinalize())
        return;
    AskToFinalize();
    // The save check comes before the mark, so that a refused save never
    // leaves a window that shows a file finalized which is not on disk.
    if (!Pages->Complete()) {
        TranslatedMessageDlg(StringConst(QStringLiteral("MissingValues")), TMsgDlgType::mtWarning, mbOK, 0);
        CheckFinalized();
        return;
    }
    if (Pages->StoreEntries()) {
        WriteDocument(
            [this] { document_->FinalizeAndSave(QDate::currentDate(), langSelection_->CurrentLanguage()); });
    }
    CheckFinalized();
}

int T_Main::AskToSaveChanges()
{
    if (!btnSave->isEnabled())
        return mrNone;
    const int answer = AskWithCaptions(
        StringConst(QStringLiteral("SaveChangesRequest")), TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel,
        {{mbYes, QStringLiteral("&") + btnSave->text()},
         {mbNo, QStringLiteral("&") + lblNo->text()},
         {mbCancel, lblCancel->text()}});
    if (answer == mrYes) {
        // A save that failed must not let the caller drop the changes.
        if (!SaveLabFile())
            throw EAbort();
    } else if (answer != mrNo) {
        throw EAbort();
    }
    return answer;
}

bool T_Main::FormCloseQuery()
{
    Pages->PostEdit();
    QCoreApplication::processEvents();
    if (!btnSave->isEnabled())
        return true;
    if (Pages->Complete()) {
        try {
            AskToSaveChanges();
        } catch (const EAbort&) {
            return false;
        }
        return true;
    }
    const int answer = AskWithCaptions(StringConst(QStringLiteral("MissingValues")), TMsgDlgType::mtWarning,
                                       mbOK | mbRetry,
                                       {{mbOK, StringConst(QStringLiteral("CloseAnyways"))}, {mbRetry, lblRetry->text()}});
    return answer == mrOk;
}

void T_Main::closeEvent(QCloseEvent* event)
{
    bool mayClose = false;
    RunHandled([this, &mayClose] { mayClose = FormCloseQuery(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void T_Main::tmrDirectoryCheckTimer()
{
    if (FileName().isEmpty() || !btnSave->isEnabled())
        return;
    const QString folder = QFileInfo(FileName()).absolutePath();
    if (QFileInfo(folder).isDir())
        return;
    // Once per run: the timer stops before its box can pile up behind another.
    tmrDirectoryCheck->stop();
    const QString request = StringConst(QStringLiteral("SaveChangesRequest"));
    const QString firstLine = request.left(request.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))));
    TranslatedMessageDlg(firstLine + QStringLiteral("\r\r") +
                             QString(lblDirectoryNotFound->text())
                                 .replace(QStringLiteral("%s"), QDir::toNativeSeparators(folder)),
                         TMsgDlgType::mtWarning, mbOK, 0);
}

void T_Main::PageControlChange()
{
    laCount->setVisible(!Pages->IsAddressPage(PageControl->currentWidget()));
    RecordCount = Pages->RecordCountOfCurrentPage();
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
}

bool T_Main::HasExtraPages() const
{
    return Pages->HasExtraPages();
}

void T_Main::LanguageChanged(const QString&)
{
    Measurements->ApplyCaptions();
    if (FileIsOpen()) {
        laLabor->setText(
            document_->LaborCaption(StringConst(QStringLiteral("LabCode")), StringConst(QStringLiteral("Lab"))));
    }
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
    langSelection_->ApplyGridStrings();
}

void T_Main::ShowHelp()
{
    langSelection_->OpenHelpPage();
}

QString T_Main::TestImagesFolder() const
{
    for (int i = 0; i + 1 < arguments_.size(); ++i) {
        if (StartsWithSwitch(arguments_[i]))
            return WithTrailingSeparator(arguments_[i + 1]);
    }
    return ProgramDirectory() + QStringLiteral("Test results/");
}

void T_Main::CreateTestImages()
{
    const QString folder = TestImagesFolder();
    if (!QDir(folder).exists()) {
        TranslatedShowMessage(
            TranslateText(QStringLiteral("Das Verzeichnis %s zum Ablegen der Testbilder wurde nicht gefunden."))
                .replace(QStringLiteral("%s"), QDir::toNativeSeparators(folder)));
    }
    lblVersion->setVisible(false);
    QWidget* remembered = PageControl->currentWidget();
    const QString labName = QFileInfo(FileName()).fileName();
    for (int i = 0; i < PageControl->count(); ++i) {
        PageControl->setCurrentIndex(i);
        PageControlChange();
        if (!PageControl->isTabVisible(i))
            continue;
        QCoreApplication::processEvents();
        const QImage image = grab().toImage();
        QDir().mkpath(folder);
        const QString path =
            folder + labName + QLatin1Char('_') + PageControl->widget(i)->objectName() + QStringLiteral("-ist.bmp");
        if (!image.save(path, "BMP"))
            QFile::remove(path);
    }
    PageControl->setCurrentWidget(remembered);
    close();
}

void T_Main::tmrIfImagesNeedToBeCreatedTimer()
{
    tmrIfImagesNeedToBeCreated->stop();
    if (ScreenshotModeRequested()) {
        CreateTestImages();
        return;
    }
    if (ReadOnlyMode()) {
        TranslatedMessageDlg(TranslateText(QStringLiteral("The file %s is read only and cannot be saved."))
                                 .replace(QStringLiteral("%s"), FileName()),
                             TMsgDlgType::mtError, mbOK, 0);
    }
}

void T_Main::FormDestroy()
{
    qApp->removeEventFilter(this);
    // The language module remembers the language in the settings file when it
    // goes, so it must go before the file does.
    delete langSelection_;
    langSelection_ = nullptr;
    settings_.reset();
}
