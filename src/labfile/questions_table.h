#pragma once

#include <string>
#include <string_view>
#include <vector>

class OrganizerSettings;

// The organizer's questions and the laboratory's answers as plain rows; the
// questions page shows them and the protocol prints them. Texts are
// Windows-1252 bytes, decoded (line breaks as CR LF).
struct TQuestionRow {
    int Number = 0;              // the question's number; its section is "Frage" + Number
    std::string Keyword;         // `Stichwort`
    std::string Question;        // `Frage`, "&#61;" and "<br />" decoded
    std::string Answer;          // `Antwort`, "<br />" decoded ("&#61;" stays)
    std::string EditProperties;  // the editor description as stored ("<br />" kept)
};

struct TQuestionsTable {
    std::vector<TQuestionRow> Rows;
    // True unless every keyword equals its question as stored (case counts).
    bool KeywordColumnVisible = false;
};

// "Frage" followed by the number in decimal.
std::string QuestionSection(int number);

// The page is shown when [Fragen] exists and it has a question.
bool HasQuestions(const OrganizerSettings& settings);

// Rows 1..`Anzahl` of [Fragen]: a missing "FrageN" key gives number 0, a
// number without its section empty texts. `Anzahl` beyond MaxQuestions counts
// as MaxQuestions, so a damaged file cannot exhaust memory.
inline constexpr int MaxQuestions = 100000;
TQuestionsTable LoadQuestions(const OrganizerSettings& settings);

// Writes each row's answer as `Antwort` of its question's section, every
// line break as "<br />", "=" unchanged; a missing section is created.
void StoreAnswers(OrganizerSettings& settings, const std::vector<TQuestionRow>& rows);
