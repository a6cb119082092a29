#pragma once

#include "answer_editors.h"
#include "string_consts.h"
#include "questions_table.h"

#include <QStringList>
#include <QWidget>

class OrganizerSettings;
class TcxGridWithEntryRC;

// The page of the organizer's questions: the entry grid `stgAnswers` with the
// number, keyword, question and answer of each question; only the answer can
// be typed, with the editor the question's `EditProperties` describes.
// Answers reach the settings only through StoreAnswers (when saving).
class TQuestionsPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TQuestionsPage)
public:
    enum TColumn { tvAnswersID, tvAnswersKeyword, tvAnswersQuestion, tvAnswersAnswer };

    // `settings` is not owned and must outlive the page (or be replaced by
    // SetSettings before the next load or store).
    TQuestionsPage(OrganizerSettings& settings, TStringConstLookup strings, QWidget* parent = nullptr);
    ~TQuestionsPage() override;

    void SetSettings(OrganizerSettings& settings) { m_settings = &settings; }
    void SetEditorOptions(const TAnswerEditorOptions& options) { m_options = options; }

    // Fills the grid after opening and builds the answer editors anew; true
    // when the page's tab is to be shown (there are questions). Faulty editor
    // descriptions are reported once, through DescriptionErrors.
    bool LoadQuestions();
    // Writes the answers; nothing unless the page is shown.
    void StoreAnswers();
    bool IsShown() const { return m_shown; }
    // The tab caption, `Fragen_und_Antworten`.
    QString Caption() const;

    // While finalized or read-only no answer can be edited.
    void SetLocked(bool finalized, bool readOnly);
    bool IsLocked() const { return m_locked; }

    // The rows as the grid holds them now (answers as typed, CR LF breaks).
    std::vector<TQuestionRow> Rows() const;
    TcxGridWithEntryRC* Grid() const { return m_grid; }
    TAnswerEditors& AnswerEditors() { return m_answerEditors; }

signals:
    void Changed();
    void DescriptionErrors(const QStringList& messages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetCaptions();
    void WatchEditor(QObject* editor);
    void ShareWidths();
    QString SectionOfRecord(int record) const;

    OrganizerSettings* m_settings;
    TStringConstLookup m_strings;
    TAnswerEditorOptions m_options;
    TAnswerEditors m_answerEditors;
    TcxGridWithEntryRC* m_grid;
    bool m_shown = false;
    bool m_locked = false;
};
