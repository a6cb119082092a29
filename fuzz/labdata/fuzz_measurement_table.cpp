// Feeds any bytes to the measurement table reader and checks that the table it
// writes reads back to the same bytes, and that edits read back.
#include "measurement_table.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every part is a distinct token, so each stored value names one line only.
const TMeasurementLists kLists = [] {
    TMeasurementLists lists;
    lists.Methods = {"Ionen chromatographie=DIN 10304", "Photometrie=DIN 38405", "ohne Gleichheitszeichen"};
    lists.Preparations = {"Filtration=F", "Ans\xE4uern=S"};
    return lists;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TMeasurementTable table = ReadMeasurementTable(bytes, kLists);
    const std::string written = MeasurementTableBytes(table);
    const TMeasurementTable reread = ReadMeasurementTable(written, kLists);
    if (table.ColumnCount() > 0) {
        Require(reread.RecordCount() == table.RecordCount());
        Require(MeasurementTableBytes(reread) == written);
    }

    if (table.ColumnCount() > 0 && table.RecordCount() > 0) {
        const std::string text = bytes.substr(0, size % 50);
        for (int i = 0; i < 64; ++i) {
            const int r = (i * 7 + static_cast<int>(size)) % table.RecordCount();
            const int c = (i * 3) % table.ColumnCount();
            table.SetCell(r, c, text.substr(0, static_cast<std::size_t>(i) % (text.size() + 1)));
            Require(table.Cell(r, c) == text.substr(0, static_cast<std::size_t>(i) % (text.size() + 1)));
        }
        (void)MeasurementTableBytes(table);
    }
    return 0;
}
