// The window's widgets as the program builds them at start: toolbar, page
// control, status bar and the hidden texts and dialogs the translator reaches.
#include "main_window.h"

#include <QUndoStack>

#include "application.h"
#include "bundled_icons.h"
#include "gradient_panel.h"
#include "lab_file_pages.h"
#include "measurements_page.h"
#include "questions_page.h"
#include "entry_grid.h"
#include "lang_selection.h"
#include "translate.h"
#include "write_failure.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Needs ToolBar to exist, since it becomes the button's parent and owner; BuildToolBar therefore
// creates the bar before its first call here. The button comes back unconnected and outside any
// layout, and BuildToolBar does both afterwards.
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
    // A click leaves the keyboard focus in the entry field being edited, so the field gets no
    // focus-out that could post its text. A handler that needs the typed value has to post it
    // itself, as btnProtokollClick does with PostEdit.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMinimumHeight(32);
    return button;
}

void T_Main::BuildToolBar()
{
    // centralWidget() must already be set when this and the two builders below run; with a null
    // parent the bar would become a window of its own. The bar is not put into the central
    // widget's layout here.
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

    // This is the state without an open file. The enabled state of btnSave is more than looks:
    // TMainWindowUpdateUi::UnsavedChanges reads it as the answer to whether unsaved changes exist,
    // so enabling or disabling it elsewhere changes that answer too.
    btnSave->setEnabled(false);
    btnFinalize->setEnabled(false);
    btnProtokoll->setEnabled(false);
    // Hidden buttons still go into the layout below, where they take no space until shown.
    // UpdateCheckFailed is one place that shows btnProgramUpdate.
    btnProgramUpdate->setVisible(false);
    btnLanguage->setVisible(false);
    btnClose->setVisible(false);

    popHelp = new QMenu(this);
    popHelp->setObjectName(QStringLiteral("popHelp"));
    mnProgrammUpdate = popHelp->addAction(QStringLiteral("Programm-Update"));
    mnProgrammUpdate->setObjectName(QStringLiteral("mnProgrammUpdate"));

    // With this policy Qt emits customContextMenuRequested on a right click, while a left click
    // still goes to ShowHelp. The menu opens with its corner at the button's lower right, and
    // popup() returns at once instead of waiting for a choice.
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
    // m_langSelection is read when the button is clicked, not when it is connected, so it may
    // still be null while the toolbar is built. It has to be set before the button can be clicked.
    connect(btnLanguage, &QToolButton::clicked, this, [this] { m_langSelection->exec(); });

    // The order of this list is the order on screen from left to right; the stretch after it takes
    // the remaining width and keeps the buttons at the left.
    for (QToolButton* b : {btnOpen, btnSave, btnFinalize, btnProtokoll, btnHelp, btnProgramUpdate, btnLanguage,
                           btnClose})
        bar->addWidget(b);
    bar->addStretch(1);
}

// Needs m_document, which is dereferenced for the pages, and the string constants, whose lookup is
// handed over twice.
void T_Main::BuildPages()
{
    Panel1 = new QWidget(centralWidget());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(4, 0, 4, 0);
    Pages = new TLabFilePages(*m_document, DefaultMeasurementsServices(StringConstLookup()), StringConstLookup(), Panel1);
    layout->addWidget(Pages);
    // Pages and PageControl point to the same object, so hiding one hides the other. This and the
    // pointers copied below are shortcuts into Pages, which has to be built first; they must not
    // be deleted through the window or used after Pages is gone.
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
    // Undone back to what was last saved: nothing left to save.
    connect(Pages->UndoStack(), &QUndoStack::cleanChanged, this, [this](bool clean) {
        // The signal also comes with false when the stack leaves its clean state. That case is
        // ignored, so this handler can disable saving but never enable it.
        if (clean)
            btnSave->setEnabled(false);
    });
    connect(Pages, &TLabFilePages::ProtocolRequested, this, &T_Main::btnProtokollClick);

    // The pages stay out of sight while no file is open. The tab signal is connected last, so
    // PageControlChange cannot run from here before the pointers above are set.
    PageControl->setVisible(false);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
}

void T_Main::BuildStatusBar()
{
    // The toolbar's two colours in reverse order, so the two gradients mirror each other.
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
    laSaved = new QLabel(Statusbar);
    laSaved->setObjectName(QStringLiteral("laSaved"));
    // The laboratory's code and name come from the lab file: never markup.
    for (QLabel* label : {laLabor, laCount, lblVersion, laSaved})
        label->setTextFormat(Qt::PlainText);
    row->addWidget(laLabor);
    row->addWidget(laSaved);
    // The stretch separates the laboratory and save state at the left from the record count and
    // version at the right.
    row->addStretch(1);
    row->addWidget(laCount);
    row->addWidget(lblVersion);
}

// The labels serve as named holders of texts, not as display: their text can be replaced through
// the object name, and code that needs it reads the label.
void T_Main::BuildInvisibleComponents()
{
    auto addText = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(name);
        // Needed although the label is in no layout: a child widget that is not explicitly hidden
        // appears together with its parent and would lie over the window's corner.
        label->setVisible(false);
        return label;
    };
    // The %s stands for the directory and has to survive translation. QString::arg does not fill
    // it, as that replaces only numbered marks such as %1.
    lblDirectoryNotFound = addText(
        QStringLiteral("lblDirectoryNotFound"),
        QStringLiteral("Bitte prüfen Sie, ob das Verzeichnis \"%s\" noch existiert und beschreibbar ist."));
    lblRetry = addText(QStringLiteral("lblRetry"), QStringLiteral("Wiederholen"));
    lblNo = addText(QStringLiteral("lblNo"), QStringLiteral("Nein"));
    lblCancel = addText(QStringLiteral("lblCancel"), QStringLiteral("Abbrechen"));
    lblYes = addText(QStringLiteral("lblYes"), QStringLiteral("Ja"));
    // The program's own text for a failed save; the system's reason follows it.
    lblWriteFailed = addText(QStringLiteral("lblWriteFailed"), WriteFailedSentence());

    OpenDialog = new QFileDialog(this);
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QStringLiteral("dta"));
    // Must follow the creation of OpenDialog, which the setter dereferences. The four fields form
    // two pairs: the first description goes with the patterns *.Kalvuna and *.lab, the second with
    // *.*.
    SetOpenDialogFilter(
        QStringLiteral("Labordatei [*.Kalvuna, *.lab]|*.Kalvuna;*.lab|alle Dateien [*.*]|*.*"));

    // Both timers are only set up here, not started. They are not single-shot, so once started
    // they fire every 1000 and 1500 milliseconds until stopped.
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
    // Returns the text exactly as last set, not one rebuilt from the dialog's name filters; it is
    // empty if the property was never set.
    return OpenDialog->property("Filter").toString();
}

// Keeps both forms in step: the raw text for reading back and the converted list that Qt shows.
// Setting the "Filter" property directly would leave the dialog's visible filters unchanged,
// because Qt attaches no meaning to that dynamic property.
void T_Main::SetOpenDialogFilter(const QString& filter)
{
    OpenDialog->setProperty("Filter", filter);
    OpenDialog->setNameFilters(NameFiltersFromVcl(filter));
}
