#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

class OrganizerSettings;

// The organizer's hints ([Eingang]) or comment ([Kommentar]) as one line: of
// each line of the section the text after its first "=" (the whole line
// without one), at most 200 characters, each followed by one blank.
QString OrganizerNotesText(const OrganizerSettings& settings, std::string_view section);

// The notes are shown when they hold more than blanks and control characters.
bool NotesAreShown(QStringView notes);
