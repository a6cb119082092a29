/*
 * Chooses the address pages a settings file shows and moves their fields between a section and an
 * array indexed like AddressFields. Loading marks a missing optional key with AddressNotFound; the
 * presence test, storing and the summary all respect that marker, so a missing key stays missing
 * through a load and a save.
 */
#include "address_data.h"

#include "lab_text.h"
#include "organizer_settings.h"
#include "value_encodings.h"

std::vector<TAddressPageInfo> ShownAddressPages(const OrganizerSettings& settings)
{
    std::vector<TAddressPageInfo> pages;
    if (settings.SectionExists(AddressPages[0].Section)) {
        pages.push_back(AddressPages[0]);
        return pages;
    }
    // Without Messstelle the later pages are not looked at, even if their sections exist.
    if (!settings.SectionExists(AddressPages[1].Section))
        return pages;
    for (std::size_t i = 1; i < AddressPages.size(); ++i) {
        if (settings.SectionExists(AddressPages[i].Section))
            pages.push_back(AddressPages[i]);
    }
    return pages;
}

TAddressValues LoadAddressValues(const OrganizerSettings& settings, std::string_view section)
{
    TAddressValues values;
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        // A missing plain key becomes an empty text, so only optional fields can tell absent from
        // empty.
        const std::string_view absent = AddressFields[i].Optional ? AddressNotFound : std::string_view();
        values[i] = DecodeAddressValue(settings.ReadString(section, AddressFields[i].Key, absent));
    }
    return values;
}

bool AddressFieldPresent(const TAddressValues& values, std::size_t field)
{
    return !AddressFields[field].Optional || values[field] != AddressNotFound;
}

void StoreAddressValues(OrganizerSettings& settings, std::string_view section, const TAddressValues& values)
{
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        const std::string encoded = EncodeAddressValue(values[i]);
        if (encoded != AddressNotFound)
            settings.WriteString(section, AddressFields[i].Key, encoded);
    }
}

std::vector<std::string> GetSummaryLines(const TAddressValues& values,
                                         const std::array<std::string, AddressFieldCount>& labels)
{
    std::vector<std::string> lines;
    const auto add = [&](std::size_t field) {
        if (!values[field].empty() && AddressFieldPresent(values, field))
            lines.push_back(labels[field] + values[field]);
    };
    for (const std::size_t field : {afFirma, afAbteilung, afAnsprechpartner, afStrasse})
        add(field);
    // The joining blanks are there even when all three parts are empty, so the trimmed text
    // decides whether a line is added. An empty Land with "12345" and "Ort" gives "12345 Ort".
    const std::string place = values[afLand] + " " + values[afPLZ] + " " + values[afOrt];
    const std::string_view trimmed = TrimBlanksAndControls(place);
    if (!trimmed.empty())
        lines.push_back(labels[afLand] + std::string(trimmed));
    for (const std::size_t field : {afEMail, afTelefon, afFax, afZusatz1, afZusatz2})
        add(field);
    return lines;
}
