/*
 * Reads the organizer's questions into rows and writes the answers back. [Fragen] maps each row to
 * a question number, and the number names the section that holds the texts. Loading copies a
 * section into a map with upper-case keys, so lookups ignore case. Storing finds the section by
 * the row's Number, not by its position, so Number must stay as loaded.
 */
#include "questions_table.h"

#include "lab_text.h"
#include "organizer_settings.h"
#include "value_encodings.h"

#include <algorithm>
#include <unordered_map>

namespace {

const char* const QuestionsSection = "Fragen";

std::string UpperAnsi(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(UpperWin1252(static_cast<unsigned char>(c)));
    return upper;
}

// The keys of one section read once, first occurrence winning as in every
// lookup; avoids a scan of the section per key for long question lists.
std::unordered_map<std::string, std::string> KeyValues(const OrganizerSettings& settings, std::string_view section)
{
    std::unordered_map<std::string, std::string> values;
    for (const std::string& line : settings.ReadSectionLines(section)) {
        const std::size_t equals = line.find('=');
        // A line without "=" has no key and is left out.
        if (equals != std::string::npos)
            values.emplace(UpperAnsi(std::string_view(line).substr(0, equals)), line.substr(equals + 1));
    }
    return values;
}

std::string Value(const std::unordered_map<std::string, std::string>& values, std::string_view upperKey)
{
    const auto found = values.find(std::string(upperKey));
    return found == values.end() ? std::string() : found->second;
}

} // namespace

std::string QuestionSection(int number)
{
    return "Frage" + std::to_string(number);
}

bool HasQuestions(const OrganizerSettings& settings)
{
    return settings.SectionExists(QuestionsSection) && settings.ReadInteger(QuestionsSection, "Anzahl", 0) > 0;
}

TQuestionsTable LoadQuestions(const OrganizerSettings& settings)
{
    TQuestionsTable table;
    if (!settings.SectionExists(QuestionsSection))
        return table;
    // A count of zero or less gives no rows and leaves the keyword column hidden.
    const int count = std::min(settings.ReadInteger(QuestionsSection, "Anzahl", 0), MaxQuestions);
    const auto numbers = KeyValues(settings, QuestionsSection);
    bool keywordsEqualQuestions = true;
    for (int row = 1; row <= count; ++row) {
        TQuestionRow question;
        int number = 0;
        // "Frage3=7" makes row 3 question 7, read from [Frage7]. A missing or unreadable number
        // becomes 0.
        if (!ParseIniInteger(Value(numbers, UpperAnsi(QuestionSection(row))), number))
            number = 0;
        question.Number = number;
        const auto keys = KeyValues(settings, QuestionSection(number));
        question.Keyword = Value(keys, "STICHWORT");
        const std::string stored = Value(keys, "FRAGE");
        // Compares with the question as stored, because the keyword is not decoded: an "&#61;" in
        // both would otherwise count as a difference.
        keywordsEqualQuestions = keywordsEqualQuestions && question.Keyword == stored;
        question.Question = DecodeQuestionText(stored);
        question.Answer = DecodeAnswer(Value(keys, "ANTWORT"));
        question.EditProperties = Value(keys, "EDITPROPERTIES");
        table.Rows.push_back(std::move(question));
    }
    table.KeywordColumnVisible = !keywordsEqualQuestions;
    return table;
}

void StoreAnswers(OrganizerSettings& settings, const std::vector<TQuestionRow>& rows)
{
    for (const TQuestionRow& row : rows)
        settings.WriteString(QuestionSection(row.Number), "Antwort", EncodeAnswer(row.Answer));
}
