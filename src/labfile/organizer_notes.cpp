/*
 * Joins the values of a settings section into one line and tests whether such a line holds
 * anything visible.
 */
#include "organizer_notes.h"

#include "organizer_settings.h"
#include "win1252_text.h"

#include <algorithm>
#include <string>

QString OrganizerNotesText(const OrganizerSettings& settings, std::string_view section)
{
    std::string joined;
    for (const std::string& line : settings.ReadSectionLines(section)) {
        std::string_view text = line;
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos)
            text.remove_prefix(equals + 1);
        // The cut is made in bytes before decoding; Windows-1252 uses one byte per character, so
        // none is split.
        joined.append(text.substr(0, 200));
        joined += ' ';
    }
    return LabText(joined);
}

bool NotesAreShown(QStringView notes)
{
    return std::any_of(notes.begin(), notes.end(), [](QChar ch) { return ch.unicode() > u' '; });
}
