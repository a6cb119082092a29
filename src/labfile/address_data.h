#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class OrganizerSettings;

// The address pages of a lab file: which sections the organizer asks for, the
// twelve fields of each, how their values are stored and how they are
// summarized for the protocol. No widgets: the page, the protocol and the
// command-line companion share these rules.

enum class TAddressEditorKind { Line, Memo, TwoLineMemo };

struct TAddressFieldInfo {
    const char* Key;            // key in the address section
    const char* EditorName;     // edt...
    const char* LabelName;      // lbl...; fields sharing a label name the same one
    const char* CaptionItem;    // string constant of the label text ("" for a shared label)
    TAddressEditorKind Kind;
    int FixedWidth;             // pixels; 0 stretches
    bool Optional;              // shown only when the section holds the key
};

inline constexpr std::size_t AddressFieldCount = 12;

// In page order. Land, PLZ and Ort share the label of Land.
inline constexpr std::array<TAddressFieldInfo, AddressFieldCount> AddressFields = {{
    {"Firma", "edtFirma", "lblFirma", "Firma", TAddressEditorKind::TwoLineMemo, 0, false},
    {"Abteilung", "edtAbteilung", "lblAbteilung", "Abteilung", TAddressEditorKind::Line, 0, false},
    {"Ansprechpartner", "edtAnsprechpartner", "lblAnsprechpartner", "Ansprechpartner",
     TAddressEditorKind::Memo, 0, false},
    {"Strasse", "edtStrasse", "lblStrasse", "Strasse", TAddressEditorKind::Line, 0, false},
    {"Land", "edtLand", "lblLand_PLZ_Ort", "Land_PLZ_Ort", TAddressEditorKind::Line, 50, false},
    {"PLZ", "edtPLZ", "lblLand_PLZ_Ort", "", TAddressEditorKind::Line, 57, false},
    {"Ort", "edtOrt", "lblLand_PLZ_Ort", "", TAddressEditorKind::Line, 0, false},
    {"EMail", "edtEMail", "lblEMail", "EMail", TAddressEditorKind::Line, 0, false},
    {"Telefon", "edtTelefon", "lblTelefon", "Telefon", TAddressEditorKind::Memo, 0, false},
    {"Fax", "edtFax", "lblFax", "Fax", TAddressEditorKind::Memo, 0, false},
    {"Zusatz1", "edtZusatz1", "lblZusatz1", "Zusatz1", TAddressEditorKind::Memo, 0, true},
    {"Zusatz2", "edtZusatz2", "lblZusatz2", "Zusatz2", TAddressEditorKind::Memo, 0, true},
}};

enum TAddressFieldIndex : std::size_t {
    afFirma, afAbteilung, afAnsprechpartner, afStrasse, afLand, afPLZ, afOrt, afEMail, afTelefon, afFax,
    afZusatz1, afZusatz2
};

// What an optional field holds while its key is absent; never written.
inline constexpr std::string_view AddressNotFound = "ENTRY NOT FOUND";

struct TAddressPageInfo {
    const char* Section;
    int Sheet;                  // 1..3: tshAdresse1..tshAdresse3
    const char* CaptionItem;    // string constant of the tab caption
};

inline constexpr std::array<TAddressPageInfo, 4> AddressPages = {{
    {"Labordetails", 1, "Labordetails"},
    {"Messstelle", 1, "Messstelle"},
    {"Analysenlabor", 2, "Analysenlabor"},
    {"Rechnungsanschrift", 3, "Rechnungsdetails"},
}};

// The pages a file shows, in sheet order: Labordetails alone; else Messstelle
// and, only beside it, Analysenlabor and Rechnungsanschrift.
std::vector<TAddressPageInfo> ShownAddressPages(const OrganizerSettings& settings);

// Field texts of one page in the order of AddressFields, decoded ("&#61;" as
// "=", "<br />" as CR LF). An absent optional key reads as AddressNotFound.
using TAddressValues = std::array<std::string, AddressFieldCount>;

TAddressValues LoadAddressValues(const OrganizerSettings& settings, std::string_view section);

// True when the field is shown: plain fields always, optional ones unless
// they hold the not-found marker.
bool AddressFieldPresent(const TAddressValues& values, std::size_t field);

// Writes every field encoded ("=" as "&#61;", LF dropped, CR as "<br />"),
// empty ones too, so a saved section holds all its keys; a field holding the
// not-found marker is left out, so the optional keys are never added.
void StoreAddressValues(OrganizerSettings& settings, std::string_view section, const TAddressValues& values);

// One line per filled field, for the protocol: the label text (with its
// colon) directly followed by the text; Land, PLZ and Ort as one line under
// the shared label, joined by blanks and trimmed. Line breaks stay. Labels
// are given in the order of AddressFields (the shared ones may be empty).
// Encoding-neutral: labels and values only need the same encoding.
std::vector<std::string> GetSummaryLines(const TAddressValues& values,
                                         const std::array<std::string, AddressFieldCount>& labels);
