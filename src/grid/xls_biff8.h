#pragma once

// Excel 97-2003 workbook (BIFF8 records in an OLE2 compound file). Plain C++,
// free of Qt, like the compound-file writer it uses.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xls {

struct Cell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    double number = 0;
    std::u16string text;
};

// rows × columns cells; row 0 is repeated as the header of every sheet.
struct Table {
    int rows = 0;
    int columns = 0;
    std::function<void(int row, int column, Cell& out)> cell;
    std::vector<int> widthsPx;   // optional column widths in screen pixels
};

// Largest number of data rows per sheet: 65,536 rows minus the header row.
inline constexpr int kRowsPerSheet = 65535;
inline constexpr int kMaxColumns = 256;
// Longest text one cell record can hold without continuation records.
inline constexpr int kMaxCellChars = 4000;

// The workbook stream alone (for tests of the record layout).
std::string BuildWorkbookStream(const Table& table, const std::u16string& sheetName);

// The complete compound file. Throws std::runtime_error (UTF-8 message).
std::string BuildXlsFile(const Table& table, const std::u16string& sheetName);

} // namespace xls
