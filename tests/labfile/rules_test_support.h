#pragma once

#include "measurement_table.h"
#include "organizer_settings.h"
#include "rules_text.h"
#include "string_consts.h"

#include <string>
#include <vector>

// Settings from lines written as in the file (Windows-1252 bytes).
inline OrganizerSettings SettingsFrom(const std::vector<std::string>& lines)
{
    OrganizerSettings settings;
    settings.LoadFromLines(lines);
    return settings;
}

// Caption texts that show which key was used, in lower case so that no text
// holds one of the parts the caption rules replace.
inline TStringConstLookup MarkedTexts()
{
    return [](std::string_view key) {
        return QStringLiteral("[") + QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())).toLower() +
               QStringLiteral("]");
    };
}

inline TTranslateText KeepText()
{
    return [](const QString& text) { return text; };
}

// A table from the bytes of a .LAB file.
inline TMeasurementTable TableFrom(const std::string& bytes, const TMeasurementLists& lists = {})
{
    return ReadMeasurementTable(bytes, lists);
}
