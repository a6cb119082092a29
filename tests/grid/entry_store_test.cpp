/*
 * Checks how the entry table model stores, converts and sorts cell texts by running it beside
 * plain vectors that receive the same changes. Each test builds its own model, appends columns,
 * sets the record count and only then stores cells, since a cell is addressed by record and
 * column. The sorting tests put a proxy on top of the model and read the shown order back as
 * source record numbers. For random texts, that order is compared with a stable sort of the
 * vector.
 */
#include "entry_model.h"
#include "natural_compare.h"

#include <QDate>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// Appends to whatever columns the model already has, so callers pass a fresh model to get indexes
// 0 to columns - 1. The returned reference is the argument itself.
TEntryTableModel& ModelWithColumns(TEntryTableModel& model, int columns, TColumnValueType type = TColumnValueType::Text)
{
    for (int c = 0; c < columns; ++c) {
        TEntryColumn column;
        column.Name = QStringLiteral("C%1").arg(c);
        column.ValueType = type;
        model.AppendColumn(column);
    }
    return model;
}

// Reads in the model's own record order, which a proxy's sorting does not affect.
std::vector<QString> Column(const TEntryTableModel& model, int column)
{
    std::vector<QString> texts;
    for (int r = 0; r < model.RecordCount(); ++r)
        texts.push_back(model.CellText(r, column));
    return texts;
}

// Texts that share storage, differ only in case, blanks, line breaks or
// characters outside Latin-1, and one long enough to spread the index.
const std::vector<QString> kTexts = {
    QStringLiteral("Probe 1"), QStringLiteral("probe 1"), QStringLiteral("Probe 1 "), QStringLiteral(" Probe 1"),
    QStringLiteral("12,5"),    QStringLiteral("12.5"),    QStringLiteral("<0,1"),     QStringLiteral("5 \u03A9"),
    QStringLiteral("a\r\nb"),  QString(),                 QStringLiteral("Probe 1"),  QString(3000, QLatin1Char('x')),
};

TEST(EntryStore, EveryCellKeepsItsTextExactlyThroughEditsRemovalsAndANewTable)
{
    TEntryTableModel model;
    ModelWithColumns(model, 2);
    const int records = 3000;
    model.SetRecordCount(records);
    std::vector<QString> expected(records);
    std::vector<QString> second(records);
    model.BeginUpdate();
    for (int r = 0; r < records; ++r) {
        // Many distinct texts, so that the index grows several times.
        expected[r] = r % 3 == 0 ? QStringLiteral("Wert %1").arg(r) : kTexts[static_cast<size_t>(r) % kTexts.size()];
        // 7 and 12, the number of texts, share no factor, so any twelve successive records take
        // all twelve texts, the empty one included, in another order than the list: record 1 gets
        // entry 7, record 2 entry 14 % 12 = 2.
        second[r] = kTexts[static_cast<size_t>(r * 7) % kTexts.size()];
        ASSERT_TRUE(model.StoreText(r, 0, expected[r]));
        ASSERT_TRUE(model.StoreText(r, 1, second[r]));
    }
    model.EndUpdate();
    EXPECT_EQ(Column(model, 0), expected);
    EXPECT_EQ(Column(model, 1), second);
    for (int r = 0; r < records; ++r)
        ASSERT_EQ(model.IsCellEmpty(r, 0), expected[r].isEmpty()) << r;

    // A record sharing its text with others changes alone.
    ASSERT_TRUE(model.StoreText(1, 0, QStringLiteral("Probe 1x")));
    // Record 1 held entry 1, "probe 1", as do records 13, 25 and so on; a change made to the
    // shared text instead of the cell would show up in those.
    expected[1] = QStringLiteral("Probe 1x");
    model.SetNull(2, 1);
    second[2].clear();
    EXPECT_EQ(Column(model, 0), expected);
    EXPECT_EQ(Column(model, 1), second);

    model.RemoveRecords({0, 5, 2999});
    // The model takes all three numbers as they were before the removal. The vectors erase one at
    // a time, so the highest goes first; erasing 0 first would make 5 hit the old record 6.
    for (int r : {2999, 5, 0}) {
        expected.erase(expected.begin() + r);
        second.erase(second.begin() + r);
    }
    EXPECT_EQ(Column(model, 0), expected);
    EXPECT_EQ(Column(model, 1), second);

    model.SetRecordCount(0);
    model.SetRecordCount(2);
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{QString(), QString()})) << "a new table starts empty";
    // One text the model has not held before and one that both columns held before the count went
    // to 0: each must be stored properly after the reset.
    ASSERT_TRUE(model.StoreText(0, 0, QStringLiteral("neu")));
    ASSERT_TRUE(model.StoreText(1, 0, kTexts[0]));
    EXPECT_EQ(Column(model, 0), (std::vector<QString>{QStringLiteral("neu"), kTexts[0]}));
}

TEST(EntryStore, ANewColumnAndATypeChangeConvertTheStoredTexts)
{
    TEntryTableModel model;
    ModelWithColumns(model, 1);
    model.SetRecordCount(3);
    ASSERT_TRUE(model.StoreText(0, 0, QStringLiteral("2,5")));
    ASSERT_TRUE(model.StoreText(1, 0, QStringLiteral("abc")));
    ASSERT_TRUE(model.StoreText(2, 0, QStringLiteral("2,5")));
    // Records 0 and 2 hold equal texts, so the conversion has to reach every record using a text,
    // not just the first.
    model.SetColumnValueType(0, TColumnValueType::Number);
    EXPECT_DOUBLE_EQ(model.Cell(0, 0).Value, 2.5);
    EXPECT_DOUBLE_EQ(model.Cell(2, 0).Value, 2.5);
    EXPECT_TRUE(model.IsCellEmpty(1, 0)) << "no number";
    EXPECT_EQ(model.data(model.index(0, 0), RawValueRole).toDouble(), 2.5);

    TEntryColumn added;
    added.ValueType = TColumnValueType::Date;
    // The column arrives when three records already exist, so it must have an empty cell for each
    // of them at once.
    const int date = model.AppendColumn(added);
    EXPECT_TRUE(model.IsCellEmpty(2, date));
    ASSERT_TRUE(model.StoreText(2, date, QStringLiteral("2026-03-15")));
    EXPECT_EQ(model.data(model.index(2, date), RawValueRole).toDate(), QDate(2026, 3, 15));
}

// Texts made to tie and to differ only where the natural order looks:
// numbers of different lengths, leading zeros, case and blanks.
QString RandomText(std::mt19937& random)
{
    static const QString pieces[] = {QStringLiteral("Probe"), QStringLiteral("probe"), QStringLiteral(" "),
                                     QStringLiteral("x"),     QStringLiteral("X"),     QStringLiteral("0"),
                                     QStringLiteral("007"),   QStringLiteral("9"),     QStringLiteral("10"),
                                     QStringLiteral(","),     QStringLiteral("\u00E4"), QStringLiteral("\u00C4")};
    QString text;
    // Zero to four pieces: about one text in five is empty and short ones repeat often, which
    // gives the sort many ties. Neighbouring pieces can join into longer numbers, such as "10" and
    // "007" into 10007.
    const int length = static_cast<int>(random() % 5);
    for (int i = 0; i < length; ++i)
        text += pieces[random() % std::size(pieces)];
    return text;
}

std::vector<int> ShownRecords(const TNaturalSortProxy& proxy)
{
    std::vector<int> records;
    for (int row = 0; row < proxy.rowCount(); ++row)
        records.push_back(proxy.mapToSource(proxy.index(row, 0)).row());
    return records;
}

// What a stable sort comparing the texts themselves gives.
std::vector<int> ExpectedOrder(const std::vector<QString>& texts, Qt::SortOrder order)
{
    std::vector<int> records(texts.size());
    // Starting from ascending record numbers makes the stable sort leave equal texts in record
    // order.
    std::iota(records.begin(), records.end(), 0);
    std::stable_sort(records.begin(), records.end(), [&](int a, int b) {
        const int r = NaturalCompare(texts[static_cast<size_t>(a)], texts[static_cast<size_t>(b)]);
        // Descending swaps the comparison instead of reversing the result, so ties stay in
        // ascending record order both ways: equal texts in records 3 and 8 come out as 3, 8.
        return order == Qt::AscendingOrder ? r < 0 : r > 0;
    });
    return records;
}

TEST(EntryStore, SortingOrdersRecordsAsComparingTheirTextsDoesAlsoAfterEdits)
{
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(11);
    TEntryTableModel model;
    ModelWithColumns(model, 1);
    const int records = 2000;
    model.SetRecordCount(records);
    std::vector<QString> texts(records);
    for (int r = 0; r < records; ++r) {
        texts[static_cast<size_t>(r)] = RandomText(random);
        ASSERT_TRUE(model.StoreText(r, 0, texts[static_cast<size_t>(r)]));
    }
    TNaturalSortProxy proxy;
    proxy.setSourceModel(&model);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        // The second pass sorts a proxy already in ascending order; ties must still follow the
        // record numbers.
        proxy.sort(0, order);
        EXPECT_EQ(ShownRecords(proxy), ExpectedOrder(texts, order)) << order;
    }
    // Texts new to the column after the sort: the edited rows stay where
    // they are, as in a spreadsheet; sorting again takes the new texts in at
    // their place.
    proxy.sort(0, Qt::AscendingOrder);
    const std::vector<int> before = ShownRecords(proxy);
    for (int r : {0, 77, 1999}) {
        texts[static_cast<size_t>(r)] = QStringLiteral("Probe 0%1 neu").arg(r);
        ASSERT_TRUE(model.setData(model.index(r, 0), texts[static_cast<size_t>(r)], Qt::EditRole));
    }
    EXPECT_EQ(ShownRecords(proxy), before);
    // Same column and order as the last call, yet it must sort anew and not be skipped as
    // unchanged.
    proxy.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(ShownRecords(proxy), ExpectedOrder(texts, Qt::AscendingOrder));
}

TEST(EntryStore, NumberColumnsSortByValueWithEmptyCellsFirst)
{
    TEntryTableModel model;
    ModelWithColumns(model, 1, TColumnValueType::Number);
    const char* const values[] = {"10", "", "9,5", "-1", "", "100"};
    model.SetRecordCount(static_cast<int>(std::size(values)));
    for (int r = 0; r < model.RecordCount(); ++r)
        if (*values[r]) {
            // Records 1 and 4 are never stored to, so they keep the empty state of a new record.
            ASSERT_TRUE(model.StoreText(r, 0, QString::fromLatin1(values[r])));
        }
    TNaturalSortProxy proxy;
    proxy.setSourceModel(&model);
    proxy.sort(0, Qt::AscendingOrder);
    // Empty records 1 and 4 in record order, then -1 (3), 9.5 (2), 10 (0) and 100 (5).
    EXPECT_EQ(ShownRecords(proxy), (std::vector<int>{1, 4, 3, 2, 0, 5}));
}

TEST(EntryStore, HeaderAlignmentPerColumn)
{
    TEntryTableModel model;
    ModelWithColumns(model, 2);
    model.SetColumnHeaderAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // An invalid variant makes the header view fall back on its default alignment, so setting
    // column 1 must leave column 0 without a value.
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid()) << "the header's own";
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace
