/*
 * Builds the in-place editors for grid cells and moves text between the cell and the editor
 * widget. A properties object holds the settings and no widget: CreateEditor makes the widget,
 * SetEditorValue fills it, and EditorValue reads it back as the text to store. The widget comes in
 * as a plain QWidget, so these methods cast it first, and a widget of another class is left alone
 * or reads as empty. The date editor adds a calendar popup and a Refusal text for input that is no
 * date.
 */
#include "cell_editors.h"

#include "qt_text.h"
#include "translate.h"
#include "value_rules.h"

#include "entry_model.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QToolTip>

#include <limits>

QWidget* TTextEditorProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // Without a limit of its own, a pasted text is taken whole (Qt cuts at 32767).
    edit->setMaxLength(MaxLength > 0 ? MaxLength : std::numeric_limits<int>::max());
    return edit;
}

void TTextEditorProperties::SetEditorValue(QWidget* editor, const QString& value) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(value);
}

QString TTextEditorProperties::EditorValue(QWidget* editor) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    return edit ? edit->text() : QString();
}

QWidget* TMaskEditorProperties::CreateEditor(QWidget* parent) const
{
    // The cast holds because the text editor's CreateEditor returns a QLineEdit in every case;
    // MaxLength is already applied to it there.
    auto* edit = static_cast<QLineEdit*>(TTextEditorProperties::CreateEditor(parent));
    if (Mask.isValid() && !Mask.pattern().isEmpty())
        edit->setValidator(new QRegularExpressionValidator(Mask, edit));
    if (RightAligned)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!RefusedKeyHint.isEmpty()) {
        // A key the mask drops would otherwise vanish without a word; once
        // per edit is enough to say why.
        const QString hint = RefusedKeyHint;
        // The hint is copied into the handler, which therefore does not depend on this properties
        // object. The mark that it was shown is a property of the widget, so a new editor starts
        // without it.
        QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, hint] {
            if (edit->property("kalvunaHintShown").toBool())
                return;
            edit->setProperty("kalvunaHintShown", true);
            const QString why = PlainToolTip(TranslateText(hint));
            edit->setToolTip(why);
            QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
        });
    }
    return edit;
}

QWidget* TComboEditorProperties::CreateEditor(QWidget* parent) const
{
    auto* combo = new QComboBox(parent);
    combo->setFrame(false);
    for (const Item& item : Items)
        combo->addItem(item.Description, item.Value);
    return combo;
}

void TComboEditorProperties::SetEditorValue(QWidget* editor, const QString& value) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // A value not in Items gives -1, which clears the selection instead of leaving the first
        // item chosen.
        const int i = combo->findData(value);
        combo->setCurrentIndex(i);
    }
}

QString TComboEditorProperties::EditorValue(QWidget* editor) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    return combo && combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
}

QString TComboEditorProperties::DisplayText(const QString& value) const
{
    for (const Item& item : Items)
        if (item.Value == value)
            return item.Description;
    return value;
}

TDateCellEditor::TDateCellEditor(const QString& format, QWidget* parent) : QLineEdit(parent), m_format(format)
{
    setFrame(false);
    QAction* open = addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("actCalendar"));
    connect(open, &QAction::triggered, this, &TDateCellEditor::ShowCalendar);
}

void TDateCellEditor::ShowCalendar()
{
    if (!m_calendar) {
        // A child of the editor, so that choosing a day does not count as
        // leaving the editor.
        m_calendar = new QCalendarWidget(this);
        // As a popup the calendar is a window of its own although it has a parent, hence the
        // global coordinates in move() below.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
            setText(date.toString(m_format));
            m_calendar->hide();
            setFocus();
        });
    }
    const QDate typed = ParseTypedDate(text(), m_format);
    const QDate shown = typed.isValid() ? typed : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    // The calendar is reused, and the user may have browsed it to another month last time, so the
    // page is set along with the date.
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus();
}

QWidget* TDateEditorProperties::CreateEditor(QWidget* parent) const
{
    return new TDateCellEditor(Format, parent);
}

void TDateEditorProperties::SetEditorValue(QWidget* editor, const QString& value) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(value.trimmed());
}

QString TDateEditorProperties::EditorValue(QWidget* editor) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return {};
    return DateCellText(edit->text(), Format);
}

QString TDateEditorProperties::Refusal(QWidget* editor) const
{
    // Checks the text as typed, before EditorValue converts it with the same Format.
    auto* edit = qobject_cast<QLineEdit*>(editor);
    return edit ? DateRefusal(edit->text(), Format) : QString();
}
