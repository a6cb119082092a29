#pragma once

#include "export_table.h"

#include <QString>

#include <vector>

class TLabFile;

// The export's long-format rows, for the commands that read results as
// export does: the column names, and one row per laboratory, sample,
// measurand and result column of an open lab file.
std::vector<QString> ExportHeader();
void ExportRows(const TLabFile& doc, TExportTable& out);
