#pragma once

#include <QLineEdit>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QCalendarWidget;
class QWidget;

// Editor of one cell, chosen per record and column by the view (see
// TGridTableView::OnGetProperties). The cell always stores text; an editor
// turns it into its own form and back.
class TCellEditorProperties {
public:
    virtual ~TCellEditorProperties() = default;
    virtual QWidget* CreateEditor(QWidget* parent) const = 0;
    virtual void SetEditorValue(QWidget* editor, const QString& value) const = 0;
    virtual QString EditorValue(QWidget* editor) const = 0;
    // What the cell shows for a stored value.
    virtual QString DisplayText(const QString& value) const { return value; }
    // Why the editor's text cannot go into the cell (a German source text
    // for TranslateText); empty when it can.
    virtual QString Refusal(QWidget* /*editor*/) const { return {}; }
    // Whether the editor is a list that drops down (the current cell shows its button).
    virtual bool HasDropDown() const { return false; }
};

using TCellEditorPropertiesPtr = std::shared_ptr<const TCellEditorProperties>;

// Plain one-line text.
class TTextEditorProperties : public TCellEditorProperties {
public:
    int MaxLength = 0;
    QWidget* CreateEditor(QWidget* parent) const override;
    void SetEditorValue(QWidget* editor, const QString& value) const override;
    QString EditorValue(QWidget* editor) const override;
};

// Text restricted by a regular expression (the whole text must match, also
// while typing a prefix of a valid value).
class TMaskEditorProperties : public TTextEditorProperties {
public:
    QRegularExpression Mask;
    bool RightAligned = false;
    // Why a key was refused (a German source text for TranslateText), shown
    // at the cell on the first refused key of each edit; empty: nothing shown.
    QString RefusedKeyHint;
    QWidget* CreateEditor(QWidget* parent) const override;
};

// Drop-down list: the list shows descriptions, the cell stores the values.
class TComboEditorProperties : public TCellEditorProperties {
public:
    struct Item {
        QString Description;
        QString Value;
    };
    std::vector<Item> Items;
    QWidget* CreateEditor(QWidget* parent) const override;
    void SetEditorValue(QWidget* editor, const QString& value) const override;
    QString EditorValue(QWidget* editor) const override;
    QString DisplayText(const QString& value) const override;
    bool HasDropDown() const override { return true; }
};

// Date typed as text in the short date format, with or without separators;
// a calendar button opens a calendar at the typed date or at today.
class TDateCellEditor final : public QLineEdit {
    Q_OBJECT
public:
    TDateCellEditor(const QString& format, QWidget* parent);
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return m_calendar; }

private:
    QString m_format;
    QCalendarWidget* m_calendar = nullptr;
};

// Date without time, typed in any short form; a text that is no date is
// refused, and an empty text empties the cell.
class TDateEditorProperties : public TCellEditorProperties {
public:
    QString Format = QStringLiteral("dd.MM.yyyy");
    QWidget* CreateEditor(QWidget* parent) const override;
    void SetEditorValue(QWidget* editor, const QString& value) const override;
    QString EditorValue(QWidget* editor) const override;
    QString Refusal(QWidget* editor) const override;
};
