#pragma once

#include <QString>

#include <string>
#include <vector>

class TLabFile;

// What check and export read from an open lab file beyond the document's own
// fields.

// The program version that last saved the file (after the "|" of [Versionen]
// Kalvuna); empty when it was never saved by the program.
std::string SavedByVersion(const TLabFile& doc);
// Whether that version is newer than this program's.
bool SavedByNewerVersion(const TLabFile& doc);

// The mandatory entries still empty, as "sample / measurand: column", one per
// record with the missing columns' captions joined by ", ".
std::vector<QString> MissingMandatoryEntries(const TLabFile& doc);
