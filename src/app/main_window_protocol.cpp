// The Protocol button and the click on the finalized notice: the input
// protocol of the open lab file, built from what the window's grids show
// (values typed but not yet saved included) and previewed modally.
#include "main_window.h"

#include "address_page.h"
#include "entry_grid.h"
#include "grid_view.h"
#include "errors.h"
#include "lab_file.h"
#include "lab_file_protocol.h"
#include "lang_selection.h"
#include "program_paths.h"
#include "protocol.h"
#include "questions_page.h"
#include "versions.h"
#include "window_memory.h"

#include <QTabWidget>

void T_Main::btnProtokollClick()
{
    if (!Document().FileIsOpen())
        return;
    stgInput->EntryView()->PostEdit();
    if (Questions)
        Questions->Grid()->EntryView()->PostEdit();

    TLabFileProtocolOptions options;
    // Captions and the report form in the language the window shows, by the
    // same rules as kalvuna-tool.
    if (LangSelection())
        options.Language = &LangSelection()->TranslationFile();
    options.ProgramVersion = QString::fromStdString(ProgramVersion());
    options.ProgramDirectory = ProgramDirectory();
    options.MeasurementTable = stgInput->EntryView()->ShownTable(TShownPart::AllRecords);
    if (Questions && PageControl->isTabVisible(PageControl->indexOf(tshFragen)))
        options.AnswersTable = Questions->Grid()->EntryView()->ShownTable(TShownPart::AllRecords);
    QWidget* const sheets[] = {tshAdresse1, tshAdresse2, tshAdresse3};
    options.AddressSummary = [this, sheets](int slot) {
        QStringList lines;
        if (slot >= 0 && slot < 3)
            if (T_Adresse* page = AddressPageOn(*PageControl, *sheets[slot]))
                page->GetSummaryLines(lines);
        return lines;
    };
    const auto protocol = ProtocolFromLabFile(Document(), options);
    QSize previewSize = ReadPreviewSize(ProgramSettings());
    ShowProtocolPreview(protocol->Input, this, &previewSize);
    if (previewSize.isValid() && !AdminManaged()) {
        try {
            WritePreviewSize(ProgramSettings(), previewSize);
        } catch (const EKalvunaError&) {
            // The size is a convenience; a settings file that cannot be written changes nothing else.
        }
    }
}
