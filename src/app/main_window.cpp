/*
 * Runs the main window for one lab file at a time: it opens, shows, saves and finalizes the file
 * and asks before changes are lost. The document object holds the file and the pages hold the
 * entries, while this class moves control between them and words the errors. The enabled state of
 * btnSave doubles as the flag for unsaved changes, which the caption, the questions and the folder
 * check read. A file is replaced by CloseLabFile followed by OpenLabFile, and an EAbort from the
 * first keeps the second from running.
 */
#include "main_window.h"

#include "lab_files_folder.h"

#include "application.h"
#include "byte_stream.h"
#include "dialog_host.h"
#include "entry_grid.h"
#include "errors.h"
#include "file_io.h"
#include "gradient_panel.h"
#include "lab_file.h"
#include "lab_file_pages.h"
#include "lab_file_refusal.h"
#include "grid_popup.h"
#include "lang_selection.h"
#include "measurements_page.h"
#include "translator.h"
#include "message_dialogs.h"
#include "program_paths.h"
#include "program_settings.h"
#include "qt_text.h"
#include "translate.h"
#include "write_failure.h"
#include "versions.h"
#include "window_memory.h"

#include <QMenu>
#include <QTime>

#include <QApplication>
#include <QDate>
#include <QPushButton>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


namespace {

const QString kTestImagesSwitch = QStringLiteral("/create_test_images");
const QString kAdminSection = QStringLiteral("Admin_settings");
const QString kAdminSwitch = QStringLiteral("IgnoreErrorsWhileExtractingRessourcesDueToMissingWritePermissions");
const QString kLabFilesKey = QStringLiteral("ReadLabFilesFrom");
constexpr int kMaxDroppedPathLength = 511;

// Only the beginning is compared, and without regard to case, so "/Create_Test_Images2" counts as
// the switch too.
bool StartsWithSwitch(const QString& argument)
{
    return argument.startsWith(kTestImagesSwitch, Qt::CaseInsensitive);
}

} // namespace

T_Main::T_Main(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), m_document(std::make_unique<TLabFile>()), m_arguments(arguments)
{
    // Errors nobody handled are worded as the window words its own: a failed
    // write (the program's settings, say) names the file and why, in the
    // program's language.
    KalvunaApplication::SetErrorWording(&ErrorText);
    // The document already exists here, made in the initializer list, because building the window
    // ends in calls that may ask it for its state.
    FormCreate();
}

T_Main::~T_Main()
{
    // Runs in the destructor body, while the members are still alive; the teardown needs the
    // document and the settings.
    FormDestroy();
}

// The order matters: string constants before the pages, pages before the grid setup, and
// m_settings before anything that calls ProgramSettings, which dereferences it without a check.
// The event filter comes after the tool bar and pages are built, since it uses btnSave and Pages.
void T_Main::FormCreate()
{
    setObjectName(QStringLiteral("_Main"));
    // The pages take their texts from the string constants as they are built.
    RegisterStringConsts();
    setWindowTitle(QStringLiteral("Eingabe der Laborwerte (Kalvuna)"));
    setMinimumSize(638, 413);
    // The minimum width of 638 wins over the 632 asked for here, so the window starts 638 wide and
    // 466 high unless a remembered place replaces that.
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

    m_settings = std::make_unique<ProgramSettingsFile>(ProgramIniFile());
    RecordCount = 0;

    lblVersion->setText(QStringLiteral("Version ") + QString::fromStdString(ProgramVersion()));
    lblVersion->setToolTip(QDir::toNativeSeparators(ProgramFilePath()));

    CheckTranslationFiles(ProgramDirectory());
    // The language module gets the address of StringConsts, whose entries point into m_strings, so
    // both have to outlive it. FormDestroy deletes the module before these members go.
    m_langSelection = new T_LangSelection(this, &StringConsts, ProgramLanguageSettings(ProgramSettings()));
    TcxGridWithEntryRC::CreateTableSettingsFolder();
    // The callback tests Measurements and Pages when a menu is set up, not now, because
    // FormDestroy sets both to null. Pages is the receiver of the connection, so Qt drops it when
    // the pages are deleted.
    SetupEntryGrids(this, [this](TExpressGridPopup* menu, TGridTableView* view) {
        if (Measurements)
            Measurements->ExtendPopup(menu, view);
        if (Pages) {
            menu->addSeparator();
            menu->addAction(Pages->UndoAction());
            menu->addAction(Pages->RedoAction());
            connect(menu, &QMenu::aboutToShow, Pages, &TLabFilePages::RetranslateUndo);
        }
    });

    // A program folder the user may not write to must not end the start: the
    // error is shown like any other and the program goes on without the keys.
    if (!AdminManaged()) {
        RunHandled([this] {
            ProgramSettings().WriteBool(kAdminSection, kAdminSwitch, false);
            // Writes back the value just read: a folder already entered stays as it is, and a
            // missing key appears with an empty value.
            ProgramSettings().WriteString(kAdminSection, kLabFilesKey, LabFilesFolder());
        });
    }

    // The window sees key presses before its controls do.
    qApp->installEventFilter(this);

    // On an available area of 1920 by 1040 at the origin the centre is (959, 519); the centre of a
    // 638 by 466 window is (318, 232), so the window moves to (641, 287).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    RestoreWindowPlace();
    SetUpRecentFiles();

    tmrIfImagesNeedToBeCreated->start();
    tmrDirectoryCheck->start();
}

// Fills m_strings with the German texts and registers the address of each one. Those addresses
// have to stay valid as long as StringConsts is used, so entries must not be removed from
// m_strings or moved.
void T_Main::RegisterStringConsts()
{
    for (const TStringConst& item : StringConstTable()) {
        const QString name = QString::fromLatin1(item.Name.data(), static_cast<qsizetype>(item.Name.size()));
        QString& variable = m_strings[name];
        variable = GermanStringConstText(item.Name);
        StringConsts.Add(name, &variable);
    }
}

// An unknown name gives an empty string, not an error, so a mistyped name shows up only as missing
// text.
QString T_Main::StringConst(const QString& name) const
{
    const auto found = m_strings.find(name);
    return found == m_strings.end() ? QString() : found->second;
}

TStringConstLookup T_Main::StringConstLookup() const
{
    // The text is looked up at each call, so a caller that keeps the function gets the text in
    // force at that time. It captures this and must not be called after the window is gone.
    return [this](std::string_view name) {
        return StringConst(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    };
}

ProgramSettingsFile& T_Main::ProgramSettings()
{
    return *m_settings;
}

bool T_Main::AdminManaged()
{
    // FormCreate makes m_settings only after the pages are built. Until then, and after
    // FormDestroy, the answer comes from a settings object opened just for this call.
    if (m_settings)
        return m_settings->ReadBool(kAdminSection, kAdminSwitch, false);
    return ProgramSettingsFile(ProgramIniFile()).ReadBool(kAdminSection, kAdminSwitch, false);
}

QString T_Main::LabFilesFolder()
{
    return ProgramSettings().ReadString(kAdminSection, kLabFilesKey, QString());
}

void T_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Hiding and showing the window again sends further show events; the flag keeps the start-up
    // open from running twice.
    if (!m_shown) {
        m_shown = true;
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

// Makes the switch's folder and the first file argument absolute. Started in /home/u with
// "/create_test_images", "out", "my", "lab", "file", it returns the switch, "/home/u/out",
// "/home/u/my", "lab", "file". FormShow can then join the last three to "/home/u/my lab file".
// Making "lab" absolute as well would break that join.
QStringList T_Main::AbsoluteArguments(QStringList arguments, const QString& startFolder)
{
    const QDir start(startFolder);
    bool firstFile = true;
    for (int i = 0; i < arguments.size(); ++i) {
        if (StartsWithSwitch(arguments[i])) {
            if (i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
                arguments[i + 1] = start.absoluteFilePath(arguments[i + 1]);
            // Steps over the value of the switch, so that it is not taken for the first file.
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
    for (const QString& argument : m_arguments) {
        if (StartsWithSwitch(argument))
            return true;
    }
    return false;
}

void T_Main::FormShow()
{
    m_langSelection->SetOnTranslated([this](QObject*, const QString& language) { LanguageChanged(language); });

    // The screenshot switch and its folder are no part of a lab-file path.
    QStringList fileArguments;
    for (int i = 0; i < m_arguments.size(); ++i) {
        if (StartsWithSwitch(m_arguments[i])) {
            ++i;
            continue;
        }
        fileArguments.append(m_arguments[i]);
    }

    setAcceptDrops(true);
    // The screenshots show the file: their timer counts from its opening.
    if (ScreenshotModeRequested())
        tmrIfImagesNeedToBeCreated->start();
    // Without a file argument the lab files folder is searched. Otherwise the first argument is
    // tried alone, then all of them joined with single blanks, for a path that the shell split up.
    // An open that fails throws, so the joined path is tried only if the first argument is no lab
    // file.
    if (fileArguments.isEmpty()) {
        AutoOpenLabFile();
    } else if (!OpenIfLabFile(fileArguments.first()) && !OpenIfLabFile(fileArguments.join(QLatin1Char(' ')))) {
        TranslatedShowMessage(QStringLiteral("The following file could not be opened:\r\r") + fileArguments.first());
    }
}

void T_Main::FormActivate()
{
    if (!m_activatedOnce) {
        m_activatedOnce = true;
        // The title is taken once, before UpdateCaption has ever changed it. Taken later, it would
        // already hold a file name or an asterisk, and these would pile up.
        BaseCaption = windowTitle();
    }
    UpdateCaption();
    CheckFinalized();
}

// Builds the title anew from BaseCaption each time. With base "B", file /data/a and unsaved
// changes it becomes "* B - /data/a". Before the first FormActivate the base is empty and the
// title stays untouched.
void T_Main::UpdateCaption()
{
    if (BaseCaption.isEmpty())
        return;
    QString caption = BaseCaption;
    if (FileIsOpen())
        caption += QStringLiteral(" - ") + QDir::toNativeSeparators(FileName());
    setWindowTitle(btnSave->isEnabled() ? QStringLiteral("* ") + caption : caption);
}

void T_Main::ShowSaveState(bool saved)
{
    laSaved->setText(saved ? TranslateText(QStringLiteral("Gespeichert")) + u' ' +
                                 QTime::currentTime().toString(QStringLiteral("HH:mm"))
                           : TranslateText(QStringLiteral("Nicht gespeichert")));
}

bool T_Main::eventFilter(QObject* watched, QEvent* event)
{
    // The Save button says whether there are unsaved changes; the caption follows it.
    if (watched == btnSave && event->type() == QEvent::EnabledChange)
        UpdateCaption();
    // The filter sits on the application and sees events of other windows too. The type test makes
    // the cast valid, and the comparison with window() leaves keys typed in dialogs alone.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() == this && FormKeyDown(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Returns true if the key is used up; eventFilter then keeps it from the control that has the
// focus.
bool T_Main::FormKeyDown(QKeyEvent* event)
{
    if (HelpKey(event))
        return true;
    // Seen here first: the grids would take Ctrl+Tab as a move to the next cell.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        (event->modifiers() & ~Qt::ShiftModifier) == Qt::ControlModifier && Pages) {
        // Ctrl+Tab goes forward. With Shift held the key arrives as Backtab or as Tab with the
        // Shift modifier, and both go back.
        Pages->ShowNextPage(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return true;
    }
    // Control has to be the only modifier, so Ctrl+Shift+S does not save.
    if (event->modifiers() != Qt::ControlModifier)
        return false;
    if (event->key() == Qt::Key_S) {
        // With nothing to save the key is passed on to the focused control instead of being
        // swallowed.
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
    // Only the first dropped file is opened. If the user cancels the question about unsaved
    // changes, CloseLabFile throws and the file shown stays open.
    CloseLabFile();
    OpenLabFile(paths.first().left(kMaxDroppedPathLength));
}

// False means that the path is no lab file and nothing was touched, because both tests come before
// CloseLabFile. Once they pass, a failure leaves as an exception, never as false.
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
    // The folder from the settings comes first, then the current folder. If no file is found, the
    // window simply stays without one.
    QString folder = LabFilesFolder();
    if (folder.isEmpty())
        folder = QDir::currentPath();
    folder = ExpandLabFilesFolder(folder);
    const QString file = FindSingleLabFile(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (file.isEmpty())
        return;
    CloseLabFile();
    // QDir takes an empty path as the current folder, the same one the "." above searched, so the
    // name found is resolved against the right place.
    OpenLabFile(QDir(folder).absoluteFilePath(file));
}

void T_Main::btnOpenClick()
{
    // The folder of the lab file opened last, else the remembered one.
    const QStringList recent = RecentLabFiles(ProgramSettings());
    OpenDialog->setDirectory(recent.isEmpty() ? ProgramSettings().ReadString(QStringLiteral("MRU"), QStringLiteral("1"),
                                                                              ProgramDirectory())
                                              : QFileInfo(recent.front()).absolutePath());
    const QString chosen = DialogHost().OpenFile(*OpenDialog);
    if (chosen.isEmpty())
        return;
    // This is the folder of the file being left, not of the chosen one, and it is empty if no file
    // was open. It has to be read before CloseLabFile and OpenLabFile change what the window
    // shows.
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

// Throws EAbort if the user cancels or the save fails. The pages are then not cleared, and the
// callers, which open the next file right after this call, do not get that far.
void T_Main::CloseLabFile()
{
    AskToSaveChanges();
    Pages->Clear();
}

// Puts the controls into the state without a file. UpdateCaption asks the document whether a file
// is open, so the document has to be closed before this call for the file name to leave the title.
void T_Main::ResetAfterFailedOpen()
{
    PageControl->setVisible(false);
    Pages->ResetAfterFailedOpen();
    btnSave->setEnabled(false);
    laSaved->clear();
    UpdateCaption();
    btnFinalize->setEnabled(false);
    btnProtokoll->setEnabled(false);
}

// Callers run CloseLabFile first, since nothing here asks about unsaved changes. On any error the
// controls are reset before the exception goes on, and the three known kinds are turned into
// EFailedToOpen with a text in the program's language.
void T_Main::OpenLabFile(const QString& path)
{
    Pages->ForgetSettings();
    try {
        m_document->Open(path);
    } catch (const EFileInUse& inUse) {
        ResetAfterFailedOpen();
        throw EFailedToOpen(
            TranslateText(QStringLiteral("Die Datei \"%s\" ist bereits in einem anderen Kalvuna-Fenster oder einem "
                                         "anderen Programm geöffnet."))
                .replace(QStringLiteral("%s"), QDir::toNativeSeparators(QFile::decodeName(inUse.Path().c_str())))
                .toStdString());
    } catch (const ELabFileNoFile& noFile) {
        ResetAfterFailedOpen();
        const QString text =
            noFile.Folder()
                ? TranslateText(QStringLiteral("Die Datei \"%s\" kann nicht gelesen werden: Sie ist ein Ordner."))
                : TranslateText(QStringLiteral(
                      "Die Datei \"%s\" kann nicht gelesen werden: Sie ist keine gewöhnliche Datei."));
        throw EFailedToOpen(
            QString(text).replace(QStringLiteral("%s"), QDir::toNativeSeparators(noFile.Path())).toStdString());
    } catch (const ELabFileRefused& refusal) {
        // The text in force: a translation replaces the built-in one.
        ResetAfterFailedOpen();
        // The refusal carries only the name of a string constant; the lookup here supplies the
        // wording, and refusal.Text makes the message from it.
        throw EFailedToOpen(refusal.Text(StringConst(QString::fromStdString(refusal.StringConst())).toStdString()));
    } catch (...) {
        // The document is closed after any error, so the window shows no file.
        ResetAfterFailedOpen();
        throw;
    }
    // This timer also brings the notice about a read-only file. Leaving it to the timer keeps a
    // message box from interrupting the load halfway.
    if (m_document->ReadOnlyMode())
        tmrIfImagesNeedToBeCreated->start();
    laSaved->clear();
    UpdateCaption();
    laLabor->setText(m_document->LaborCaption(StringConst(QStringLiteral("LabCode")), StringConst(QStringLiteral("Lab"))));
    Pages->ShowFile();
    PageControl->setVisible(true);
    btnSave->setEnabled(false);
    Pages->RestorePageMemory(ProgramSettings().ReadInteger(QStringLiteral("Page"), QStringLiteral("Count"), 0),
                             ProgramSettings().ReadInteger(QStringLiteral("Page"), QStringLiteral("Index"), 0));
    // Sets the lock on the pages before the measurements are loaded into them.
    CheckFinalized();
    Pages->LoadMeasurements();
    btnProtokoll->setEnabled(true);
    RememberRecentFile();
    RecordCount = Pages->MeasurementRecordCount();
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
    // Loading fires change events.
    btnSave->setEnabled(false);
    // If the window has not been active yet, BaseCaption was still empty and UpdateCaption above
    // did nothing. This call takes the base title and then adds the file name.
    FormActivate();
}




QString T_Main::FileName() const
{
    return m_document->FileName();
}

bool T_Main::FileIsOpen() const
{
    return m_document->FileIsOpen();
}

bool T_Main::ContainerMode() const
{
    return m_document->FileIsOpen() && m_document->ContainerMode();
}

bool T_Main::ReadOnlyMode() const
{
    // The open test comes first, so the document is asked about its mode only while it has a file;
    // without one the answer is false.
    return m_document->FileIsOpen() && m_document->ReadOnlyMode();
}

// Always what the settings say, so the window never shows a finalized file
// whose mark was not written.
bool T_Main::Finalized() const
{
    return m_document->FileIsOpen() && m_document->IsFinalized();
}

// Derives the buttons and the page lock from the document's present state, so it can be called
// again at any time. The button btnProtokoll stays usable for finalized and read-only files, while
// finalizing needs an open file that is neither.
void T_Main::CheckFinalized()
{
    const bool finalized = Finalized();
    const bool readOnly = ReadOnlyMode();
    btnFinalize->setEnabled(!finalized && FileIsOpen() && !readOnly);
    Pages->SetLocked(finalized, readOnly);
    btnProtokoll->setEnabled(FileIsOpen());
}

// Enabling Save is what marks the file as changed. Finalized and read-only files are left out, so
// a change event from them never leads to a question about saving.
void T_Main::Memo2Change()
{
    if (FileIsOpen() && !Finalized() && !ReadOnlyMode())
        btnSave->setEnabled(true);
}

bool T_Main::btnSaveClick()
{
    // This check belongs to the button. AskToSaveChanges calls SaveLabFile directly, where gaps
    // found in the measurement table bring a warning after the write instead of refusing it.
    if (!Pages->Complete()) {
        ShowSaveState(false);
        TranslatedMessageDlg(StringConst(QStringLiteral("MissingValues")), TMsgDlgType::mtWarning, mbOK, 0);
        return false;
    }
    return SaveLabFile();
}

bool T_Main::SaveLabFile()
{
    const QString language = m_langSelection->CurrentLanguage();
    // The document's Save receives storePages and decides when the pages hand over their entries.
    // The language is read beforehand and captured by value.
    return WriteDocument([this, language](const std::function<void()>& storePages) {
        m_document->Save(language, storePages);
    });
}

// The measurement table first, then the document writes the keys of every
// save and the other pages their entries, so the settings' sections keep that
// order; the warning about missing entries only once the file is written, so
// that it never claims a save that failed.
bool T_Main::WriteDocument(const std::function<void(const std::function<void()>&)>& write)
{
    bool complete = true;
    // Two separate results: a false return stops the save before the document is touched, whereas
    // complete set to false lets it go on and only brings the warning at the end.
    if (!Pages->StoreMeasurements(complete)) {
        ShowSaveState(false);
        return false;
    }
    try {
        write([this] { Pages->StoreAddressesAndAnswers(); });
    } catch (const std::exception& error) {
        // The changes stay in the window; the user can try again.
        btnSave->setEnabled(true);
        ShowSaveState(false);
        TranslatedMessageDlg(WriteFailureText(FileName(), error, QStringLiteral("\r\r"), lblWriteFailed->text()),
                             TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    // Reached only if the write did not throw, so the mark for unsaved changes is never cleared by
    // a failed save.
    btnSave->setEnabled(false);
    Pages->MarkSaved();
    ShowSaveState(true);
    if (!complete)
        Pages->WarnAboutMissingEntries();
    return true;
}

// The dialog belongs to the unique_ptr and goes when the function returns. The captions replace
// the button texts only; the result is still the code of the button, such as mrYes.
int T_Main::AskWithCaptions(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                            const QList<QPair<TMsgDlgBtn, QString>>& captions)
{
    const std::unique_ptr<TMessageForm> form(CreateTranslatedMessageDialog(message, type, buttons));
    form->SetButtonCaptions(captions);
    form->setWindowTitle(QCoreApplication::applicationName());
    form->CenterOnScreen();
    return DialogHost().Exec(*form);
}

void T_Main::AskToFinalize()
{
    const int answer = AskWithCaptions(StringConst(QStringLiteral("ConfirmFinalizing")), TMsgDlgType::mtConfirmation,
                                       mbYes | mbCancel,
                                       {{mbYes, QStringLiteral("&") + lblYes->text()}, {mbCancel, lblCancel->text()}});
    // Any answer but Yes counts as a refusal. The exception leaves btnFinalizeClick too, so
    // nothing is marked or written.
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
    const QString language = m_langSelection->CurrentLanguage();
    WriteDocument([this, language](const std::function<void()>& storePages) {
        m_document->FinalizeAndSave(QDate::currentDate(), language, storePages);
    });
    // Runs whether or not the write succeeded. The lock follows what the document reports, not the
    // fact that the button was pressed.
    CheckFinalized();
}

// Returns mrNone if nothing was changed, mrYes after a successful save and mrNo if the changes may
// be dropped. In all other cases it throws EAbort, so a caller that gets a result may go on and
// discard what the window holds.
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
    // An entry still being typed has to be committed first, and the events it sets off processed,
    // before btnSave is read. Otherwise the last entry could be lost without a question.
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
    // With values missing, no save is offered: OK closes and drops the changes, Retry keeps the
    // window open.
    const int answer = AskWithCaptions(StringConst(QStringLiteral("MissingValues")), TMsgDlgType::mtWarning,
                                       mbOK | mbRetry,
                                       {{mbOK, StringConst(QStringLiteral("CloseAnyways"))}, {mbRetry, lblRetry->text()}});
    return answer == mrOk;
}

void T_Main::closeEvent(QCloseEvent* event)
{
    // Starts as false, so if the query ends in an error that RunHandled deals with, the window
    // stays open with its data.
    bool mayClose = false;
    RunHandled([this, &mayClose] { mayClose = FormCloseQuery(); });
    if (mayClose) {
        StoreWindowPlace();
        event->accept();
    } else {
        event->ignore();
    }
}

void T_Main::RestoreWindowPlace()
{
    // The first start centres the window; later ones put it back where it was.
    const std::optional<TWindowPlace> place = ReadWindowPlace(ProgramSettings());
    if (!place)
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    // The saved rectangle is checked against the screens present now, as one may have been
    // unplugged since. Maximizing comes afterwards, so that leaving that state returns to this
    // rectangle.
    setGeometry(PlaceOnScreens(place->Geometry, screens, size()));
    if (place->Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void T_Main::StoreWindowPlace()
{
    if (AdminManaged())
        return;
    TWindowPlace place;
    // The geometry of a maximized window is the full screen. Saving the normal one lets the next
    // start restore the size the user had chosen.
    place.Geometry = isMaximized() ? normalGeometry() : geometry();
    place.Maximized = isMaximized();
    try {
        WriteWindowPlace(ProgramSettings(), place);
    } catch (const EKalvunaError&) {
        // A settings file that cannot be written must not keep the window open.
    }
}

void T_Main::SetUpRecentFiles()
{
    auto* menu = new QMenu(btnOpen);
    menu->setObjectName(QStringLiteral("popRecentFiles"));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The list is read from the settings each time the menu opens, so it holds files opened in
        // the meantime. Each action captures its path by value, because the list is gone by the
        // time of the click.
        menu->clear();
        const QStringList files = RecentLabFiles(ProgramSettings());
        for (const QString& file : files) {
            QAction* action = menu->addAction(QDir::toNativeSeparators(file));
            connect(action, &QAction::triggered, this, [this, file] {
                RunHandled([this, &file] {
                    CloseLabFile();
                    OpenLabFile(file);
                    PageControlChange();
                });
            });
        }
        if (files.isEmpty())
            menu->addAction(TranslateText(QStringLiteral("Keine zuletzt geöffneten Dateien")))->setEnabled(false);
    });
    btnOpen->setMenu(menu);
    btnOpen->setPopupMode(QToolButton::MenuButtonPopup);
    btnOpen->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnOpen, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(btnOpen->mapToGlobal(at)); });
}

void T_Main::RememberRecentFile()
{
    if (AdminManaged() || !FileIsOpen())
        return;
    try {
        AddRecentLabFile(ProgramSettings(), FileName());
    } catch (const EKalvunaError&) {
        // The list is a convenience; a read-only settings file must not stop the open.
    }
}

void T_Main::tmrDirectoryCheckTimer()
{
    // A vanished folder matters only while there are changes that would have to be written into
    // it.
    if (FileName().isEmpty() || !btnSave->isEnabled())
        return;
    const QString folder = QFileInfo(FileName()).absolutePath();
    if (QFileInfo(folder).isDir())
        return;
    // Once per run: the timer stops before its box can pile up behind another.
    tmrDirectoryCheck->stop();
    const QString request = StringConst(QStringLiteral("SaveChangesRequest"));
    // Keeps the text before the first line break: "Save?\r\nMore" gives "Save?". Without a break
    // indexOf returns -1, and left(-1) returns the whole text.
    const QString firstLine = request.left(request.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))));
    TranslatedMessageDlg(firstLine + QStringLiteral("\r\r") +
                             QString(lblDirectoryNotFound->text())
                                 .replace(QStringLiteral("%s"), QDir::toNativeSeparators(folder)),
                         TMsgDlgType::mtWarning, mbOK, 0);
}

void T_Main::PageControlChange()
{
    laCount->setVisible(!Pages->IsAddressPage(PageControl->currentWidget()));
    // The number is kept in RecordCount so that LanguageChanged can rebuild the label without
    // counting again.
    RecordCount = Pages->RecordCountOfCurrentPage();
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
}

bool T_Main::HasExtraPages() const
{
    return Pages->HasExtraPages();
}

// Renews the texts put together in code from string constants.
void T_Main::LanguageChanged(const QString&)
{
    Measurements->ApplyCaptions();
    if (FileIsOpen()) {
        laLabor->setText(
            m_document->LaborCaption(StringConst(QStringLiteral("LabCode")), StringConst(QStringLiteral("Lab"))));
    }
    laCount->setText(StringConst(QStringLiteral("CountRecords")) + QString::number(RecordCount));
    m_langSelection->ApplyGridStrings();
}

void T_Main::ShowHelp()
{
    m_langSelection->OpenHelpPage();
}

QString T_Main::TestImagesFolder() const
{
    // The bound leaves out a switch that is the last argument: it has no folder after it, and the
    // default below the program folder is used.
    for (int i = 0; i + 1 < m_arguments.size(); ++i) {
        if (StartsWithSwitch(m_arguments[i]))
            return WithTrailingSeparator(m_arguments[i + 1]);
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
        // Lets the page just selected finish its layout and pending events before the window is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage image = grab().toImage();
        // A missing folder does not end the run after the notice above; it is created here. The
        // folder has to end in a separator, as the name is simply appended: "/tmp/img/", file "a"
        // and page "p" give "/tmp/img/a_p-ist.bmp".
        QDir().mkpath(folder);
        const QString path =
            folder + labName + QLatin1Char('_') + PageControl->widget(i)->objectName() + QStringLiteral("-ist.bmp");
        // A failed save may leave a partial picture behind, which is removed so that it cannot
        // pass for a result.
        if (!image.save(path, "BMP"))
            QFile::remove(path);
    }
    PageControl->setCurrentWidget(remembered);
    // Goes through closeEvent like a close by the user, so unsaved changes still bring up the
    // question.
    close();
}

void T_Main::tmrIfImagesNeedToBeCreatedTimer()
{
    // Stopped before anything else, because the message box below runs its own event loop, in
    // which the timer could fire again.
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
    // Events sent during the teardown would otherwise still reach eventFilter, which uses btnSave
    // and Pages.
    qApp->removeEventFilter(this);
    // The pages go first, while the document they write to still exists: an
    // editor still open commits when it goes (it loses the focus), and the
    // page then asks the document whether it is finalized. Left to Qt, the
    // pages would go after the document, and that commit read freed memory.
    // The window, half gone, no longer listens.
    if (Pages) {
        Pages->disconnect(this);
        delete Pages;
        // The popup callback and the Ctrl+Tab handling test these pointers, so null keeps them
        // away from deleted pages.
        Pages = nullptr;
        PageControl = nullptr;
        Measurements = nullptr;
        stgInput = nullptr;
        Questions = nullptr;
        stgAnswers = nullptr;
    }
    // The language module remembers the language in the settings file when it
    // goes, so it must go before the file does.
    delete m_langSelection;
    m_langSelection = nullptr;
    m_settings.reset();
}
