// Clipboard text of any content is parsed into a plan that stays inside the
// table, writes only writable cells and never carries a separator into a cell.
#include "choice_lists.h"
#include "paste_parser.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose where the paste starts and what is selected.
    const int start = data[0];
    const int selection = data[1];
    // Bit 7 picks the encoding. As UTF-16 an odd last byte is dropped, and unpaired surrogates can
    // reach the parser.
    const QString text = (selection & 0x80)
        ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data + 2), static_cast<qsizetype>((size - 2) / 2))
        : QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    // Static, because the Choices callback hands out its address.
    static const TChoiceList methods{"cmbAM", {{"", ""}, {"DIN 1", "M1 \\ DIN 1"}}};
    constexpr int kRows = 5;
    TPasteTarget target;
    target.Columns = {{"Probe", TPasteKind::Text},         {"Wert", TPasteKind::Text},
                      {"Analysendatum", TPasteKind::Date}, {"AM", TPasteKind::Choice},
                      {"Bemerkung", TPasteKind::Text}};
    const int columns = static_cast<int>(target.Columns.size());
    target.RowCount = kRows;
    // Start rows run from 0 to 5, where 5 is just past the table. A first byte of 47 gives row 47
    // % 6 = 5 and column (47 / 8) % 5 = 0.
    target.StartRow = start % (kRows + 1);
    target.StartColumn = (start / 8) % columns;
    // Bit 6 selects without limit; otherwise each side is 1 to 8, which can exceed the table. A
    // second byte of 0x0B selects 1 + 3 = 4 rows and 1 + 1 = 2 columns.
    target.SelectedRows = (selection & 0x40) ? INT_MAX : 1 + (selection & 7);
    target.SelectedColumns = (selection & 0x40) ? INT_MAX : 1 + ((selection >> 3) & 7);
    target.DateFormat = QStringLiteral("dd.MM.yyyy");
    target.Writable = [](int, int column) { return column != 0; };
    target.CurrentText = [](int row, int column) { return (row + column) % 2 ? QStringLiteral("1") : QString(); };
    // Row 1 has no list at all, so the parser must cope with a null pointer.
    target.Choices = [](int row, int) { return row == 1 ? nullptr : &methods; };

    const TPastePlan plan = ParsePaste(text, target);
    for (const TPasteCell& cell : plan.Changes) {
        // Column 0 is not writable, hence the lower bound of 1. LastRow and LastColumn must also
        // cover every change.
        if (cell.Row < target.StartRow || cell.Row >= kRows || cell.Column < 1 || cell.Column >= columns ||
            cell.Row > plan.LastRow || cell.Column > plan.LastColumn)
            std::abort();
        if (cell.Text.contains(u'\t') || cell.Text.contains(u'\r') || cell.Text.contains(u'\n'))
            std::abort();
        // A cell may grow a little beyond the whole pasted text, but by no more than 16
        // characters.
        if (cell.Text.size() > text.size() + 16)
            std::abort();
    }
    // Checked outside the loop too, so that a plan without changes is covered.
    if (plan.LastRow >= kRows || plan.LastColumn >= columns)
        std::abort();
    return 0;
}
