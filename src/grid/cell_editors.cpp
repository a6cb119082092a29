#include "cell_editors.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace {
// The minimum date stands for "no date"; it is shown as a blank.
const QDate kNoDate(1752, 9, 14);
} // namespace

QWidget* TTextEditorProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    if (MaxLength > 0)
        edit->setMaxLength(MaxLength);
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
    auto* edit = static_cast<QLineEdit*>(TTextEditorProperties::CreateEditor(parent));
    if (Mask.isValid() && !Mask.pattern().isEmpty())
        edit->setValidator(new QRegularExpressionValidator(Mask, edit));
    if (RightAligned)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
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

QWidget* TDateEditorProperties::CreateEditor(QWidget* parent) const
{
    auto* edit = new QDateEdit(parent);
    edit->setFrame(false);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(Format);
    edit->setMinimumDate(kNoDate);
    edit->setSpecialValueText(QStringLiteral(" "));
    return edit;
}

void TDateEditorProperties::SetEditorValue(QWidget* editor, const QString& value) const
{
    if (auto* edit = qobject_cast<QDateEdit*>(editor)) {
        const QDate d = QDate::fromString(value.trimmed(), Format);
        edit->setDate(d.isValid() ? d : kNoDate);
    }
}

QString TDateEditorProperties::EditorValue(QWidget* editor) const
{
    auto* edit = qobject_cast<QDateEdit*>(editor);
    if (!edit || !edit->date().isValid() || edit->date() == kNoDate)
        return {};
    return edit->date().toString(Format);
}
