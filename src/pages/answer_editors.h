#pragma once

#include "cell_editors.h"
#include "errors.h"
#include "value_rules.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;

// The answer editors an organizer may describe in `EditProperties`, built as
// cell editors of the questions grid. Every kind stores what the user sees:
// the typed text, the chosen item's text, the ticked items' texts, a date in
// the short date format, a number as typed.

// A description that is no usable editor. The message is the reason, a CR,
// and the whole description.
class EAnswerEditorError : public EKalvunaError {
public:
    using EKalvunaError::EKalvunaError;
};

struct TAnswerEditorOptions {
    // The format a saved file names for its dates.
    QString DateFormat = EntryDateFormat();
};

// Separates the ticked items of a check group in the stored answer.
inline const QString CheckGroupSeparator = QStringLiteral("; ");

// True for the eight editor classes a description may name (any letter case).
bool IsAnswerEditorClass(std::string_view className);

// Builds the editor of a description (Windows-1252 text, lines separated by
// CR). Throws EAnswerEditorError for a text that does not parse and for a
// class other than the eight.
TCellEditorPropertiesPtr CreateAnswerEditor(std::string_view description, const TAnswerEditorOptions& options);

// The built editors of the open file by question section, so that each
// description is read once per file; cleared on every open. A faulty
// description is remembered as such and reported only when first built.
class TAnswerEditors {
public:
    void Clear();
    // The editor for the section, built from its stored `EditProperties`
    // value ("<br />" for line breaks) on first request; nullptr for the
    // plain text editor (empty or faulty description). A fault is appended
    // to `errors` the first time only.
    TCellEditorPropertiesPtr Get(const QString& section, std::string_view editProperties,
                                 const TAnswerEditorOptions& options, QStringList& errors);
    // The cached editor, without building; nullptr when none.
    TCellEditorPropertiesPtr Find(const QString& section) const { return m_editors.value(section); }
    int Count() const { return static_cast<int>(m_editors.size()); }

private:
    QHash<QString, TCellEditorPropertiesPtr> m_editors;
    QSet<QString> m_faulty;
};

// The cell editor of a radio group (one item) or a check group (any items):
// one item per line, reaching below its cell while open when the items need
// the room. The buttons take no focus: the group handles the keys itself, so
// the grid sees Enter, Tab and Escape. The arrow keys move between the items
// (a radio group chooses as it moves), Space chooses or ticks the current
// item, the digits 1 to 9 choose or tick that item.
class TChoiceGroupEditor final : public QWidget {
public:
    TChoiceGroupEditor(const QStringList& captions, bool multiple, bool readOnly, QWidget* parent);

    QString Value() const;
    void SetValue(const QString& value);
    QSize sizeHint() const override;
    int Count() const { return static_cast<int>(m_buttons.size()); }
    QAbstractButton* Button(int index) const { return m_buttons.at(index); }
    int Current() const { return m_current; }
    // Called when the user chooses or ticks.
    std::function<void()> OnUserChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Choose(int index);
    void Touch();

    QList<QAbstractButton*> m_buttons;
    bool m_multiple;
    bool m_readOnly;
    int m_current = 0;
    // A stored answer that names no item is kept until the user chooses.
    QString m_original;
    bool m_touched = false;
    bool m_fitting = false;
};
