/*
 * Keeps the German interface texts in one table, finds them by name and fills in their
 * placeholders. Lookup and filling are separate steps: a text found by name still contains its
 * "%s" until FillStringConst replaces them. The texts are read as UTF-8, unlike the Windows-1252
 * bytes of lab files.
 */
#include "string_consts.h"

#include <array>

namespace {

// The search stops at the first exact, case-sensitive match, so a second entry with the same name
// would never be found. Placeholders are filled by position: "VersionRequired" takes the file, the
// version in use and the required version, in that order.
constexpr std::array kTable = std::to_array<TStringConst>({
    {"CountRecords", "Anzahl Datensätze: "},
    {"SaveChangesRequest", "Ihre Änderungen wurden noch nicht gespeichert.\r\nMöchten Sie jetzt speichern?"},
    {"GH", "Wert "},
    {"MeasurementUncertainty", "MU (%)"},
    {"RecoveryRate", "WFR (%)"},
    {"AM", "AM"},
    {"PV", "PV"},
    {"PName", "Probe"},
    {"PCode", "Probencode"},
    {"MName", "Merkmal"},
    {"Description", "Beschreibung"},
    {"Unit", "Maßeinheit"},
    {"Lab", "Labor: "},
    {"LabCode", "Laborcode: "},
    {"RingTest", "Name des aktuellen Ringversuches"},
    {"MissingValues", "Mindestens ein Wert fehlt.\r\nDie Daten können nicht gespeichert werden."},
    {"CloseAnyways", "&Schließen"},
    {"Analysendatum", "Analysendatum"},
    {"Bemerkung", "Bemerkung"},
    {"Created", "Erstellt am"},
    {"Paste", "Einfügen"},
    {"FillSP", "Probenvorbereitungen automatisch auffüllen"},
    {"FillAM", "Analysenmethoden automatisch auffüllen"},
    {"ClearSP", "Probenvorbereitungen löschen"},
    {"ClearAM", "Analysenmethoden löschen"},
    {"Labordetails", "Labordetails"},
    {"Rechnungsdetails", "Rechnungsdetails"},
    {"Analysenlabor", "Details des Analysenlabors"},
    {"Messstelle", "Details des Teilnehmers"},
    {"Firma", "Firma"},
    {"Abteilung", "Abteilung"},
    {"Ansprechpartner", "Ansprechpartner"},
    {"Strasse", "Straße oder Postfach"},
    {"Land_PLZ_Ort", "Land / PLZ / Ort"},
    {"EMail", "E-Mail"},
    {"Telefon", "Telefonnummern"},
    {"Fax", "Faxnummern"},
    {"Zusatz1", "Zusatz 1"},
    {"Zusatz2", "Zusatz 2"},
    {"Nr", "Nr"},
    {"Stichwort", "Stichwort"},
    {"Antwort", "Antwort"},
    {"Frage", "Frage"},
    {"Fragen_und_Antworten", "Fragen und Antworten"},
    {"NoLA2Message", 
     "Die Datei \"%s\" wurde nicht gefunden. Daher fehlen einige Informationen, die der "
     "Ringversuchsveranstalter Ihnen zur Verfügung stellen wollte."},
    {"ConfirmFinalizing", 
     "Die Messwerte können nach Ausführung dieses Schrittes nicht mehr \r\ngeändert werden. "
     "Das Protokoll kann ausgedruckt werden.\r\n\r\nSoll die Eingabe der Messwerte "
     "abgeschlossen werden?"},
    {"lblFinalCaption", 
     "Die Eingabe der Messwerte wurde abgeschlossen. Das Protokoll kann nun ausgedruckt "
     "werden."},
    {"VersionRequired", 
     "Die Datei \"%s\" kann nicht mit Kalvuna Version %s geöffnet werden, da sie mindestens "
     "Version %s erfordert."},
    {"FileIncomplete", "Die Datei \"%s\" kann nicht geöffnet werden."},
    {"FileInvalid", "Die Datei \"%s\" ist keine gültige Kalvuna-Datei."},
    {"ApplyUpdate", "Es ist ein Update auf Version %s verfügbar. Möchten Sie es installieren?"},
    {"DownloadUpdate", "Es ist ein Update auf Version %s verfügbar. Möchten Sie es herunterladen?"},
    {"UpdateComplete", 
     "Die Installation des Updates ist abgschlossen. Es ist ein Neustart erforderlich. "
     "Möchten Sie jetzt neu starten?"},
    // Shown by the protocol preview when the table rows do not fit the page.
    {"ColWidthException", 
     "Die Tabellenzeilen sind zu lang. Bitte schließen Sie die Protokollvorschau und "
     "reduzieren Sie die Breite der Spalten, indem Sie mit der Maus in der Zeile der "
     "Spaltenköpfe die rechten Ränder breiter Spalten nach links ziehen."},
});

} // namespace

// The span refers to a constant with static lifetime, so callers may keep it.
std::span<const TStringConst> StringConstTable() { return kTable; }

std::string_view GermanStringConst(std::string_view name)
{
    for (const TStringConst& entry : kTable) {
        if (entry.Name == name)
            return entry.German;
    }
    // An unknown name gives an empty text, which callers cannot tell from an entry with an empty
    // text.
    return {};
}

QString GermanStringConstText(std::string_view name)
{
    const std::string_view text = GermanStringConst(name);
    // The size is passed along because a string_view does not promise a closing zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FillStringConst(std::string_view text, const std::vector<std::string>& arguments)
{
    std::string out;
    std::size_t next = 0;
    // Only the template is scanned, never the inserted arguments, so a "%s" inside a file name
    // stays as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            // Tested before "%s" and uses up no argument: "100%% %s" with "A" gives "100% A".
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // When the arguments run out, further placeholders stay in the text: "%s %s" with only
            // "A" gives "A %s". Surplus arguments are ignored.
            if (text[i + 1] == 's' && next < arguments.size()) {
                out += arguments[next++];
                ++i;
                continue;
            }
        }
        // A "%" at the end or before another character is copied unchanged, so "MU (%)" comes out
        // as it went in.
        out += text[i];
    }
    return out;
}
