#include "choice_lists.h"

#include "ini_syntax.h"
#include "lab_text.h"
#include "measurement_layout.h"
#include "organizer_settings.h"
#include "win1252_text.h"

#include <algorithm>
#include <functional>

namespace {

// The comma list that an assignment section gives for the key (compared
// without regard to letter case); empty when the key has no line.
std::vector<std::string> AssignedItems(const std::vector<std::string>& lines, std::string_view key)
{
    for (const std::string& line : lines) {
        if (IsIniKeyLine(line, key))
            return SplitCommaText(std::string_view(line).substr(key.size() + 1));
    }
    return {};
}

bool IsAllowed(const std::vector<std::string>& allowed, std::string_view item)
{
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& entry) { return SameTextAnsi(entry, item); });
}

void AddItem(TChoiceList& list, std::string_view description, std::string_view line)
{
    list.Items.push_back({LabText(description), LabText(PairForm(line))});
}

std::string WithoutDashes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '-')
            out += c;
    }
    return out;
}

std::optional<std::string_view> KeyCell(const TMeasurementTable& table, int column, int record)
{
    // A layout without the column gives no key, which the choice functions treat like an empty
    // cell; Cell would throw for a negative index.
    if (column < 0)
        return std::nullopt;
    return table.Cell(record, column);
}

} // namespace

QString PairShownText(const QString& cell)
{
    const qsizetype separator = cell.indexOf(QLatin1String(" \\ "));
    return separator < 0 ? cell : cell.left(separator).trimmed();
}

int TChoiceList::FindDescription(QStringView description) const
{
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Description == description)
            return static_cast<int>(i);
    }
    return -1;
}

int TChoiceList::FindValue(QStringView value) const
{
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Value == value)
            return static_cast<int>(i);
    }
    return -1;
}

TChoiceLists::TChoiceLists(const OrganizerSettings& settings, const TMeasurementLists& lists)
    : m_lists(lists),
      m_methodAssignments(settings.ReadSectionLines("Zuordnung AM")),
      m_preparationAssignments(settings.ReadSectionLines("Zuordnung PV"))
{
}

const TChoiceList* TChoiceLists::Cached(std::string name, const std::function<void(TChoiceList&)>& fill)
{
    auto found = m_built.find(name);
    if (found == m_built.end()) {
        // Allocated on its own so that the list keeps its address while m_built grows; pointers
        // handed out earlier stay valid.
        auto list = std::make_unique<TChoiceList>();
        list->Name = LabText(name);
        // The empty item comes before those that fill adds, so index 0 is the empty choice in
        // every list.
        list->Items.push_back({});
        fill(*list);
        found = m_built.emplace(std::move(name), std::move(list)).first;
    }
    return found->second.get();
}

const TChoiceList* TChoiceLists::MethodChoices(std::optional<std::string_view> measurand)
{
    // Empty when the section is absent or has no lines; all methods are then offered, whatever the
    // measurand.
    if (m_methodAssignments.empty()) {
        return Cached("cmbAM", [&](TChoiceList& list) {
            for (const std::string& line : m_lists.Methods)
                AddItem(list, PairLeftPart(line), line);
        });
    }
    // No measurand means no list at all; a measurand without an assignment line still gets a list,
    // with just the empty item.
    if (!measurand || measurand->empty())
        return nullptr;
    return Cached("cmbAM" + WithoutDashes(*measurand), [&](TChoiceList& list) {
        const std::vector<std::string> allowed = AssignedItems(m_methodAssignments, *measurand);
        for (const std::string& line : m_lists.Methods) {
            const std::string_view left = PairLeftPart(line);
            const std::string_view right = PairRightPart(line);
            if (IsAllowed(allowed, TrimBlanksAndControls(left)))
                AddItem(list, TrimBlanksAndControls(right), line);
            else if (IsAllowed(allowed, TrimBlanksAndControls(right)))
                AddItem(list, left, line);
        }
    });
}

const TChoiceList* TChoiceLists::PreparationChoices(std::optional<std::string_view> sampleName)
{
    if (m_preparationAssignments.empty()) {
        return Cached("cmbPV", [&](TChoiceList& list) {
            // Lines of the old section are described by their left part, those of the other
            // section by their right part.
            for (const std::string& line : m_lists.Preparations)
                AddItem(list, m_lists.UsesOldPreparationSection ? PairLeftPart(line) : PairRightPart(line), line);
        });
    }
    if (!sampleName || sampleName->empty())
        return nullptr;
    return Cached("cmbPV" + std::string(*sampleName), [&](TChoiceList& list) {
        const std::vector<std::string> allowed = AssignedItems(m_preparationAssignments, *sampleName);
        // Organizers name either side of a line in the assignment (the
        // description or the code); either way the item shows the left part.
        for (const std::string& line : m_lists.Preparations) {
            const std::string_view left = PairLeftPart(line);
            if (IsAllowed(allowed, TrimBlanksAndControls(left)) ||
                IsAllowed(allowed, TrimBlanksAndControls(PairRightPart(line))))
                AddItem(list, left, line);
        }
    });
}

const TChoiceList* TChoiceLists::MethodChoicesFor(const TMeasurementTable& table, const TMeasurementLayout& layout,
                                                  int record)
{
    return MethodChoices(KeyCell(table, layout.RoleColumn(TColumnRole::Measurand), record));
}

const TChoiceList* TChoiceLists::PreparationChoicesFor(const TMeasurementTable& table,
                                                       const TMeasurementLayout& layout, int record)
{
    return PreparationChoices(KeyCell(table, layout.RoleColumn(TColumnRole::SampleName), record));
}

void TChoiceLists::Clear()
{
    // With the assignments emptied as well, a later request builds a list holding only the empty
    // item. Pointers returned earlier must not be used after this.
    m_lists = {};
    m_methodAssignments.clear();
    m_preparationAssignments.clear();
    m_built.clear();
}
