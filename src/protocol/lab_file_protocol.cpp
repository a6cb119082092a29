/*
 * Turns an open lab file into the input from which the protocol is printed. ProtocolFromLabFile
 * first settles the string lookup, because captions, question headings and address labels go
 * through it, and then fills the tables, the address pages and the single fields. Measurements
 * pass through three stages: display texts in file column order, then order, width and visibility
 * per column, then the visible columns alone. Tables given in the options take the place of the
 * document's. Functions stored in the input read objects behind TLabFileProtocol's Texts, so that
 * object has to live as long as its input is used.
 */
#include "lab_file_protocol.h"

#include "address_data.h"
#include "choice_lists.h"
#include "lab_file.h"
#include "layout_file.h"
#include "measurement_layout.h"
#include "organizer_notes.h"
#include "questions_table.h"
#include "string_consts.h"
#include "translation_file.h"
#include "translator.h"
#include "win1252_text.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <map>

// Lives on the heap behind Texts, so its address stays fixed; the functions put into the input
// capture plain pointers to it.
struct TLabFileProtocol::TTexts {
    std::vector<QStringList> Answers;        // per question: number, keyword, question, answer
    TTranslator Language;                    // translates the report forms
};

// Defined here with the destructor because unique_ptr can destroy TTexts only where the type is
// complete.
TLabFileProtocol::TLabFileProtocol() : Texts(std::make_unique<TTexts>()) {}
TLabFileProtocol::~TLabFileProtocol() = default;

namespace {

// Paddings the grid adds around a cell's and a header's text.
constexpr int kCellPadding = 8;
constexpr int kHeaderPadding = 14;
// What the grid gives a column before it is fitted.
constexpr int kDefaultColumnWidth = 64;

// The column's width after the grid's best fit: the widest of caption and
// cells, no more than the limit.
int BestFitWidth(const QFontMetrics& metrics, const QString& caption, const std::vector<QStringList>& rows,
                 int column, int limit)
{
    // A caption counts by its widest line, a cell by its whole text. With a caption line of 50
    // pixels the width starts at 64; a cell of 70 raises it to 78, and a limit of 75 brings the
    // result down to 75.
    int width = 0;
    for (const QString& line : caption.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line) + kHeaderPadding);
    for (const QStringList& row : rows) {
        // The result is cut to the limit anyway, so further rows need no measuring.
        if (width >= limit)
            break;
        width = std::max(width, metrics.horizontalAdvance(row.at(column)) + kCellPadding);
    }
    return std::min(width, limit);
}

// What a method or preparation cell shows: its drop-down item's description;
// a value no item holds is shown as stored.
QString ChoiceText(const TChoiceList* list, const QString& value)
{
    if (!list || value.isEmpty())
        return value;
    const int item = list->FindValue(value);
    return item >= 0 ? list->Items[static_cast<size_t>(item)].Description : value;
}

// Order, widths and visibility of a stored layout over the columns as shown;
// columns it does not name keep their places.
void ApplyStoredLayout(const QString& file, const TMeasurementLayout& layout, std::vector<int>& order,
                       std::vector<int>& widths, std::vector<bool>& visible)
{
    // Without a file name, with a file that can't be opened or parsed, or with no view in it, the
    // function returns before touching the three vectors, and the designed layout stands.
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return;
    std::vector<TStoredView> views;
    try {
        views = ParseLayout(in.readAll());
    } catch (const std::exception&) {
        return;
    }
    if (views.empty())
        return;
    // For columns of the same name, emplace keeps the first index.
    std::map<QString, int> byName;
    for (int c = 0; c < static_cast<int>(layout.Columns.size()); ++c)
        byName.emplace(LabText(layout.Columns[static_cast<size_t>(c)].Name), c);
    struct TMatch {
        int Column;
        const TStoredColumn* Stored;
    };
    std::vector<TMatch> matches;
    // Just the first view of the file counts, and stored columns the table doesn't have are
    // skipped.
    for (const TStoredColumn& stored : views.front().Columns) {
        const auto it = byName.find(stored.Name);
        if (it != byName.end())
            matches.push_back({it->second, &stored});
    }
    // Collects the slots the matched columns hold now; these alone are dealt out again. Each
    // matched column must occur in `order`, otherwise find returns the end and the slot would lie
    // past the vector.
    std::vector<size_t> places;
    for (const TMatch& m : matches)
        places.push_back(static_cast<size_t>(std::find(order.begin(), order.end(), m.Column) - order.begin()));
    std::sort(places.begin(), places.end());
    std::stable_sort(matches.begin(), matches.end(),
                     [](const TMatch& a, const TMatch& b) { return a.Stored->Position < b.Stored->Position; });
    // Example: the order is 0,1,2,3 and the file names column 3 at position 0 and column 1 at
    // position 5. The slots are 1 and 3, so the order becomes 0,3,2,1, with columns 0 and 2
    // unmoved.
    for (size_t i = 0; i < matches.size(); ++i) {
        const auto c = static_cast<size_t>(matches[i].Column);
        order[places[i]] = matches[i].Column;
        // A stored width of zero or less keeps the fitted one. Visibility is taken over in either
        // case, so a stored layout can also show a column hidden by design.
        if (matches[i].Stored->Width > 0)
            widths[c] = matches[i].Stored->Width;
        visible[c] = !matches[i].Stored->Hidden;
    }
}

// Texts are built for hidden columns too, because the stored layout may still show them; columns
// are dropped only once order and visibility are final. Until then a column's file index addresses
// rows, widths and visibility alike.
TShownTable MeasurementsAsShown(const TLabFile& doc, const TLabFileProtocolOptions& options,
                                const TStringConstLookup& captions)
{
    const TMeasurementTable& table = doc.Table();
    TLayoutOptions layoutOptions;
    layoutOptions.SampleCodesEditable = doc.SampleCodesEditable();
    layoutOptions.DefaultColumnWidth = kDefaultColumnWidth;
    const TMeasurementLayout layout =
        BuildMeasurementLayout(table.ColumnNames(), doc.Settings(), doc.Lists(), captions, layoutOptions);

    TChoiceLists choices(doc.Settings(), doc.Lists());
    std::vector<QStringList> rows;   // per record, in file column order
    rows.reserve(static_cast<size_t>(table.RecordCount()));
    const int columnCount = static_cast<int>(layout.Columns.size());
    for (int r = 0; r < table.RecordCount(); ++r) {
        QStringList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            const QString value = LabText(table.Cell(r, c));
            switch (layout.Columns[static_cast<size_t>(c)].Role) {
            case TColumnRole::Method:
                // The list is looked up for each record, not once per column.
                row << ChoiceText(choices.MethodChoicesFor(table, layout, r), value);
                break;
            case TColumnRole::Preparation:
                row << ChoiceText(choices.PreparationChoicesFor(table, layout, r), value);
                break;
            default:
                row << value;
            }
        }
        rows.push_back(std::move(row));
    }

    // Font metrics need a running QGuiApplication, even when no window is shown.
    const QFontMetrics metrics(QGuiApplication::font());
    std::vector<int> order = layout.DisplayOrder;
    std::vector<int> widths(static_cast<size_t>(columnCount));
    std::vector<bool> visible(static_cast<size_t>(columnCount));
    for (int c = 0; c < columnCount; ++c) {
        const TShownColumn& column = layout.Columns[static_cast<size_t>(c)];
        // Measures the display texts, so a method's description sets the width, not its stored
        // value.
        widths[static_cast<size_t>(c)] = BestFitWidth(metrics, column.Caption, rows, c, layout.BestFitMaxWidth);
        visible[static_cast<size_t>(c)] = column.Visible;
    }
    // Has to follow the best fit, since stored widths replace the fitted ones.
    ApplyStoredLayout(options.MeasurementLayoutFile, layout, order, widths, visible);

    TShownTable shown;
    std::vector<int> printed;
    // `printed` keeps the file indexes of the visible columns in display order. With order 2,0,1
    // and column 0 hidden it holds 2,1, and a row a,b,c is printed as c,b.
    for (int c : order) {
        const auto i = static_cast<size_t>(c);
        if (!visible[i])
            continue;
        printed.push_back(c);
        TShownTableColumn column;
        column.Name = LabText(layout.Columns[i].Name);
        column.Caption = layout.Columns[i].Caption;
        column.Width = widths[i];
        column.RightAligned = layout.Columns[i].RightAligned;
        column.SourceColumn = c;
        shown.Columns.push_back(std::move(column));
    }
    shown.Rows.reserve(rows.size());
    for (const QStringList& row : rows) {
        TShownRow out;
        for (int c : printed)
            out.Texts.append(row.at(c));
        out.Numbers.resize(printed.size());
        shown.Rows.push_back(std::move(out));
    }
    return shown;
}

// The questions as the questions page shows them, with its design widths.
void FillAnswers(const TLabFile& doc, const TStringConstLookup& strings, TLabFileProtocol& protocol)
{
    const TQuestionsTable questions = LoadQuestions(doc.Settings());
    protocol.Input.QuestionsShown = HasQuestions(doc.Settings()) && !questions.Rows.empty();
    if (!protocol.Input.QuestionsShown)
        return;
    // Entries are appended in row order, so an entry's index is the record number that the Cell
    // function below asks for.
    for (const TQuestionRow& q : questions.Rows)
        protocol.Texts->Answers.push_back(
            {QString::number(q.Number), LabText(q.Keyword), LabText(q.Question), LabText(q.Answer)});
    // The columns must stand in the order of the four texts stored per question, because Cell uses
    // the column number as index. A hidden keyword column therefore stays in the list and is only
    // marked invisible.
    TGridReportInput& grid = protocol.Input.Answers;
    // The number stands right-aligned, as the questions grid shows it.
    grid.Columns = {{strings("Nr") + QLatin1Char('.'), 20, true, true},
                    {strings("Stichwort"), 100,
                     questions.KeywordColumnVisible},
                    {strings("Frage"), 220},
                    {strings("Antwort"), 100}};
    grid.RecordCount = static_cast<int>(questions.Rows.size());
    // Captures the texts and not the local reference `protocol`; the pointer stays good while the
    // TLabFileProtocol keeps its Texts.
    const TLabFileProtocol::TTexts* texts = protocol.Texts.get();
    grid.Cell = [texts](int column, int record) {
        return texts->Answers.at(static_cast<size_t>(record)).at(column);
    };
}

QStringList AddressSummary(const OrganizerSettings& settings, const std::string& section,
                           const TStringConstLookup& strings)
{
    std::array<std::string, AddressFieldCount> labels;
    TAddressValues values = LoadAddressValues(settings, section);
    // A missing field gets the AddressNotFound marker instead of an empty text, which keeps it
    // distinct from a field that is present but empty. Fields without a caption item keep an empty
    // label.
    for (size_t i = 0; i < AddressFieldCount; ++i) {
        const TAddressFieldInfo& field = AddressFields[i];
        // The page's labels are Qt text; the values are compared as the same.
        values[i] = AddressFieldPresent(values, i) ? LabText(values[i]).toStdString() : std::string(AddressNotFound);
        if (*field.CaptionItem)
            labels[i] = (strings(field.CaptionItem) +
                         QLatin1Char(':'))
                            .toStdString();
    }
    QStringList lines;
    for (const std::string& line : GetSummaryLines(values, labels))
        lines << QString::fromStdString(line);
    return lines;
}

// Lines of a settings section as Qt text, in file order.
QStringList SectionLines(const OrganizerSettings& settings, std::string_view section)
{
    QStringList lines;
    for (const std::string& line : settings.ReadSectionLines(section))
        lines << LabText(line);
    return lines;
}

// String constants by item name: the caller's, else the language's
// registered strings (by item name without regard to case, as the window's
// registry takes them), else the German default.
TStringConstLookup StringsOf(const TLabFileProtocolOptions& options)
{
    // Keys are stored in lower case, and of names differing only in case the first wins. Empty
    // texts are left out so that the lookup falls through to the German default.
    std::map<QString, QString> registered;
    if (options.Language)
        if (const TTranslationElement* consts = options.Language->FindElement("StringConsts"))
            for (const TStringConstItem& item : StringConstItems(*consts))
                if (!item.value.empty())
                    registered.emplace(QString::fromStdString(item.name).toLower(), QString::fromStdString(item.value));
    // Holds copies of the caller's function and of the map, so the lookup reads neither the
    // options nor the translation file later.
    return [external = options.StringConst, registered](std::string_view name) {
        if (external) {
            const QString text = external(name);
            if (!text.isEmpty())
                return text;
        }
        // The length is passed along because a string_view need not end with a null character.
        const auto it =
            registered.find(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())).toLower());
        return it != registered.end() ? it->second : GermanStringConstText(name);
    };
}

} // namespace

std::unique_ptr<TLabFileProtocol> ProtocolFromLabFile(const TLabFile& doc, const TLabFileProtocolOptions& options)
{
    const TStringConstLookup strings = StringsOf(options);

    auto protocol = std::make_unique<TLabFileProtocol>();
    TProtocolInput& input = protocol->Input;
    const OrganizerSettings& settings = doc.Settings();
    input.Measurements = GridReportFromShownTable(
        options.MeasurementTable ? *options.MeasurementTable
                                 : MeasurementsAsShown(doc, options, strings));
    // Runs even when the window's answers replace these, since it also sets QuestionsShown and
    // supplies the designed widths used below.
    FillAnswers(doc, strings, *protocol);
    if (options.AnswersTable) {
        // The window's answers (typed, maybe not saved yet) at the designed
        // widths: the page shares its own width among the columns, which
        // says nothing about the paper, and the tool prints them so too.
        const std::vector<TReportColumnInput> designed = input.Answers.Columns;
        input.Answers = GridReportFromShownTable(*options.AnswersTable);
        // SourceColumn leads back to the designed column. If the keyword column is hidden and the
        // table holds columns 0,2,3, the second one takes the width 220 of column 2. An index
        // outside the designed columns keeps the grid's width; a negative one becomes huge in the
        // cast and is caught as well.
        for (size_t c = 0; c < input.Answers.Columns.size(); ++c) {
            const auto column = static_cast<size_t>(options.AnswersTable->Columns[c].SourceColumn);
            if (column < designed.size()) {
                input.Answers.Columns[c].Width = designed[column].Width;
                input.Answers.Columns[c].NumberColumn = designed[column].NumberColumn;
            }
        }
    }

    for (const TAddressPage& page : doc.AddressPages()) {
        // The slot picks the page, and `at` throws for a slot outside the array.
        TAddressPageInput& shown = input.AddressPages.at(static_cast<size_t>(page.Slot));
        shown.Shown = true;
        for (const TAddressPageInfo& info : ::AddressPages)
            if (page.Section == info.Section)
                shown.Caption = strings(info.CaptionItem);
        shown.SummaryLines = options.AddressSummary ? options.AddressSummary(page.Slot)
                                                    : AddressSummary(settings, page.Section, strings);
    }

    input.Finalized = doc.IsFinalized();
    input.TestName = doc.ComparisonName();
    input.LabLine = doc.LaborCaption(strings("LabCode"), strings("Lab"));
    input.FileName = QDir::toNativeSeparators(doc.FileName());
    input.PrintHints = doc.PrintHints();
    input.PrintComment = doc.PrintComment();
    input.OrvLayout = doc.OrvLayout();
    // Hints are filled in regardless of PrintHints, which the builder checks itself; the comment
    // is read only when it is to be printed.
    input.Hints = QStringList{OrganizerNotesText(settings, "Eingang")};
    if (doc.PrintComment())
        input.Comment = QStringList{OrganizerNotesText(settings, "Kommentar")};
    input.HeaderLeft = SectionLines(settings, "PROTOKOLL LINKS");
    input.HeaderRight = SectionLines(settings, "PROTOKOLL RECHTS");
    input.ProgramVersion = options.ProgramVersion;
    input.ProgramDirectory = options.ProgramDirectory;
    input.StringConst = strings;
    if (options.Language && !options.Language->Empty()) {
        // Points into Texts, so the function stays usable after this one returns. Without a
        // language, or with an empty one, TranslateWindow stays unset and the builder skips
        // translating.
        TTranslator* language = &protocol->Texts->Language;
        language->UseFile(*options.Language);
        input.TranslateWindow = [language](QWidget* form) { language->TranslateWindow(form); };
    }
    return protocol;
}

// A MeasurementTable in the options plays no part here; the table is built from the document.
TShownTable ShownMeasurementTable(const TLabFile& doc, const TLabFileProtocolOptions& options)
{
    return MeasurementsAsShown(doc, options, StringsOf(options));
}

TGridReportInput GridReportFromShownTable(TShownTable table)
{
    TGridReportInput grid;
    for (const TShownTableColumn& column : table.Columns)
        grid.Columns.push_back({column.Caption, column.Width, true, column.RightAligned});
    grid.RecordCount = static_cast<int>(table.Rows.size());
    // The function owns the table through a shared pointer, so copies of the grid input share one
    // table and the caller need not keep it. Columns and record count are read above, before the
    // table is moved away.
    grid.Cell = [shown = std::make_shared<const TShownTable>(std::move(table))](int column, int record) {
        return shown->Rows.at(static_cast<size_t>(record)).Texts.at(column);
    };
    return grid;
}
