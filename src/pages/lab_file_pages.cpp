#include "lab_file_pages.h"

#include "address_page.h"
#include "entry_grid.h"
#include "lab_file.h"
#include "message_dialogs.h"
#include "questions_page.h"

#include <QVBoxLayout>

#include <array>

TLabFilePages::TLabFilePages(TLabFile& document, TMeasurementsServices services, TPageText strings,
                             std::function<QString(const QString& name)> stringConst, QWidget* parent)
    : QTabWidget(parent), m_document(document), m_strings(std::move(strings)), m_stringConst(std::move(stringConst))
{
    setObjectName(QStringLiteral("PageControl"));
    tshAdresse1 = AddSheet(QStringLiteral("tshAdresse1"), QString());
    tshAdresse2 = AddSheet(QStringLiteral("tshAdresse2"), QString());
    tshAdresse3 = AddSheet(QStringLiteral("tshAdresse3"), QString());
    tshMesswerte = AddSheet(QStringLiteral("tshMesswerte"), QStringLiteral("Messwerte"));
    tshFragen = AddSheet(QStringLiteral("tshFragen"), QStringLiteral("Fragen und Antworten"));
    // Address and questions tabs appear only when the open file asks for them.
    for (QWidget* page : {tshAdresse1, tshAdresse2, tshAdresse3, tshFragen})
        setTabVisible(indexOf(page), false);

    Measurements = new T_Measurements(m_document, std::move(services), tshMesswerte);
    tshMesswerte->layout()->addWidget(Measurements);
    connect(Measurements, &T_Measurements::Changed, this, &TLabFilePages::Changed);
    connect(Measurements, &T_Measurements::ProtocolRequested, this, &TLabFilePages::ProtocolRequested);

    Questions = new TQuestionsPage(m_noSettings, m_strings, tshFragen);
    Questions->Grid()->EntryView()->setObjectName(QStringLiteral("tvAnswers"));
    tshFragen->layout()->addWidget(Questions);
    connect(Questions, &TQuestionsPage::Changed, this, &TLabFilePages::Changed);
    connect(Questions, &TQuestionsPage::DescriptionErrors, this, [](const QStringList& messages) {
        TranslatedMessageDlg(messages.join(QStringLiteral("\r\r")), TMsgDlgType::mtError, mbOK, 0);
    });
    setCurrentWidget(tshMesswerte);
}

QWidget* TLabFilePages::AddSheet(const QString& name, const QString& caption)
{
    auto* sheet = new QWidget(this);
    sheet->setObjectName(name);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    addTab(sheet, caption);
    return sheet;
}

QWidget* TLabFilePages::AddressSheet(int slot) const
{
    const std::array<QWidget*, 3> sheets = {tshAdresse1, tshAdresse2, tshAdresse3};
    return sheets.at(static_cast<std::size_t>(slot));
}

void TLabFilePages::ShowFile()
{
    OrganizerSettings& settings = m_document.Settings();
    for (const TAddressPage& page : m_document.AddressPages()) {
        QWidget* sheet = AddressSheet(page.Slot);
        T_Adresse* shown =
            ShowAddressPage(*this, *sheet, QString::fromStdString(page.Section), settings, m_strings);
        if (!shown)
            continue;
        setTabText(indexOf(sheet), m_stringConst(QString::fromStdString(page.CaptionConst)));
        connect(shown, &T_Adresse::Changed, this, &TLabFilePages::Changed);
    }
    setCurrentWidget(isTabVisible(indexOf(tshAdresse1)) ? tshAdresse1 : tshMesswerte);
    Questions->SetSettings(settings);
    const bool questions = Questions->LoadQuestions();
    setTabVisible(indexOf(tshFragen), questions);
    if (questions)
        setTabText(indexOf(tshFragen), Questions->Caption());
}

void TLabFilePages::LoadMeasurements()
{
    Measurements->LoadMeasurements();
}

void TLabFilePages::Clear()
{
    Measurements->RefreshProg();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        ClearAddressPage(*this, *sheet);
}

void TLabFilePages::ResetAfterFailedOpen()
{
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        ClearAddressPage(*this, *sheet);
    setTabVisible(indexOf(tshFragen), false);
    ForgetSettings();
}

void TLabFilePages::ForgetSettings()
{
    Questions->SetSettings(m_noSettings);
}

void TLabFilePages::RestorePageMemory(int count, int index)
{
    if (count != this->count())
        return;
    if (index >= 0 && index < this->count() && isTabVisible(index))
        setCurrentIndex(index);
}

bool TLabFilePages::StoreMeasurements(bool& complete)
{
    return Measurements->StoreMeasurements(complete);
}

void TLabFilePages::StoreAddressesAndAnswers()
{
    OrganizerSettings& settings = m_document.Settings();
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        StoreAddressPage(*this, *sheet, settings);
    Questions->StoreAnswers();
}

void TLabFilePages::WarnAboutMissingEntries()
{
    Measurements->WarnAboutMissingEntries();
}

bool TLabFilePages::Complete()
{
    return !m_document.FileIsOpen() || Measurements->GHValuesComplete();
}

bool TLabFilePages::ReadyToFinalize()
{
    return Measurements->CheckBeforeFinalize();
}

void TLabFilePages::PostEdit()
{
    TcxGridWithEntryRC* grid = Measurements->stgInput;
    if (grid && grid->EntryView()->IsEditing())
        grid->EntryView()->PostEdit();
}

void TLabFilePages::SetLocked(bool finalized, bool readOnly)
{
    for (QWidget* sheet : {tshAdresse1, tshAdresse2, tshAdresse3})
        LockAddressPage(*this, *sheet, finalized, readOnly);
    Questions->SetLocked(finalized, readOnly);
    Measurements->SetFinalizedShown(finalized);
}

int TLabFilePages::RecordCountOfCurrentPage() const
{
    return currentWidget() == tshFragen ? Questions->Grid()->RowCount() - 1 : MeasurementRecordCount();
}

int TLabFilePages::MeasurementRecordCount() const
{
    return Measurements->RecordCount();
}

bool TLabFilePages::IsAddressPage(const QWidget* page) const
{
    return page == tshAdresse1 || page == tshAdresse2 || page == tshAdresse3;
}

bool TLabFilePages::HasExtraPages() const
{
    for (QWidget* page : {tshFragen, tshAdresse1, tshAdresse2, tshAdresse3}) {
        if (isTabVisible(indexOf(page)))
            return true;
    }
    return false;
}
