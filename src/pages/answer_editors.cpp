/*
 * Turns the text of a form description into the editor that a grid cell shows for an answer, and
 * carries the answer between grid and editor. TAnswerEditors::Get decodes and parses a section's
 * description once, looks its class name up in a table and has the matching builder fill a
 * properties object, which it keeps per section. From that object come the widget (CreateEditor),
 * its content (SetEditorValue) and the answer read back (EditorValue), in that order. A
 * description that cannot be used ends as EAnswerEditorError, which Get turns into a null result
 * and a message. Several editors remember the stored text, so that an answer they cannot show
 * survives being opened.
 */
#include "answer_editors.h"

#include "editor_text.h"

#include "form_description.h"
#include "lab_text.h"
#include "value_rules.h"
#include "value_encodings.h"
#include "win1252.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionFocusRect>
#include <QValidator>

#include <algorithm>
#include <array>

namespace {

// Properties every kind shares.
struct TCommon {
    bool ReadOnly = false;
    // 0 means no limit for the memo and the combo box, which apply a limit only when it is above
    // 0.
    int MaxLength = 0;
};

// A property that is missing or of the wrong kind keeps its default; it is no reason to refuse the
// description.
TCommon ReadCommon(const TFormObject& object)
{
    TCommon common;
    if (const TFormValue* v = object.Find("Properties.ReadOnly"); v && v->IsBoolean())
        common.ReadOnly = v->Boolean();
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: 70000 becomes 32767,
    // and -5 becomes 0.
    if (const TFormValue* v = object.Find("Properties.MaxLength"); v && v->Kind == TFormValue::TKind::Integer)
        common.MaxLength = static_cast<int>(std::clamp<std::int64_t>(v->Integer, 0, 32767));
    return common;
}

// A null value, as Find gives for a missing property, yields an empty list.
QStringList ListStrings(const TFormValue* value)
{
    QStringList strings;
    if (value) {
        for (const std::string& s : value->Strings())
            strings << QString::fromUtf8(s);
    }
    return strings;
}

// Captions of a collection of items (radio and check groups).
QStringList ItemCaptions(const TFormObject& object)
{
    QStringList captions;
    const TFormValue* items = object.Find("Properties.Items");
    if (!items || items->Kind != TFormValue::TKind::Collection)
        return captions;
    for (const TFormCollectionItem& item : items->CollectionItems) {
        const TFormValue* caption = item.Find("Caption");
        // An item without a usable caption still takes an empty entry, so that the items after it
        // keep their positions.
        captions << (caption && caption->IsString() ? QString::fromUtf8(caption->Text) : QString());
    }
    return captions;
}

// The base class creates the widget; only the read-only state is added here.
class TAnswerTextProperties final : public TTextEditorProperties {
public:
    bool ReadOnly = false;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        QWidget* editor = TTextEditorProperties::CreateEditor(parent);
        // The cast is unchecked: it relies on the base class creating a QLineEdit.
        static_cast<QLineEdit*>(editor)->setReadOnly(ReadOnly);
        return editor;
    }
};

// In a cell, Enter ends the answer like in every other cell; Ctrl+Enter or
// Shift+Enter breaks the line.
class TAnswerMemo final : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        // Accepted even when nothing is inserted or committed, so that Enter does not travel on to
        // the parent widget.
        event->accept();
        if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
            // insertPlainText works on a read-only memo too, since that state only stops the
            // user's own input; hence the test.
            if (!isReadOnly())
                insertPlainText(QStringLiteral("\n"));
            return;
        }
        // An item view parents its editors to its viewport, so the view is the grandparent.
        // Outside such a view, plain Enter does nothing.
        auto* view = parentWidget() ? qobject_cast<QAbstractItemView*>(parentWidget()->parentWidget()) : nullptr;
        if (view && view->itemDelegate()) {
            // Commit must come before close: the delegate reads the value from this widget, which
            // closing gives up.
            emit view->itemDelegate()->commitData(this);
            emit view->itemDelegate()->closeEditor(this, QAbstractItemDelegate::NoHint);
        }
    }
};

// Multi-line answers. Texts pass through ToEditorText on the way in and FromEditorText on the way
// out, so the two calls must stay a pair.
class TAnswerMemoProperties final : public TCellEditorProperties {
public:
    TCommon Common;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        auto* memo = new TAnswerMemo(parent);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setReadOnly(Common.ReadOnly);
        // Tab leaves the memo instead of inserting a tab character.
        memo->setTabChangesFocus(true);
        if (Common.MaxLength > 0) {
            // QPlainTextEdit has no maximum length of its own, so the text is cut after the
            // change. The limit is copied into the lambda, which therefore does not depend on this
            // properties object staying alive.
            const int limit = Common.MaxLength;
            QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, limit] {
                const QString text = memo->toPlainText();
                if (text.size() > limit) {
                    // setPlainText would emit textChanged and enter this handler again. With a
                    // limit of 5, "abcdefg" becomes "abcde", and the cursor, which setPlainText
                    // puts at the start, goes back to the end.
                    const QSignalBlocker block(memo);
                    memo->setPlainText(text.left(limit));
                    memo->moveCursor(QTextCursor::End);
                }
            });
        }
        return memo;
    }
    void SetEditorValue(QWidget* editor, const QString& value) const override
    {
        if (auto* memo = dynamic_cast<QPlainTextEdit*>(editor)) {
            memo->setPlainText(ToEditorText(value));
            memo->moveCursor(QTextCursor::End);
        }
    }
    QString EditorValue(QWidget* editor) const override
    {
        auto* memo = dynamic_cast<QPlainTextEdit*>(editor);
        return memo ? FromEditorText(memo->toPlainText()) : QString();
    }
};

// Name of the dynamic property in which combo box and date editor keep the stored text. It sits on
// the widget because the properties object is const in these calls and can serve more than one
// widget.
const char* const OriginalProperty = "kalvunaOriginalAnswer";

// A list with free typing, or a fixed list when Editable is off. Read-only rules out typing and
// the drop-down.
class TAnswerComboProperties final : public TCellEditorProperties {
public:
    TCommon Common;
    QStringList Items;
    bool Editable = true;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        auto* combo = new QComboBox(parent);
        combo->setFrame(false);
        combo->addItems(Items);
        combo->setEditable(Editable && !Common.ReadOnly);
        // Only an editable combo box has a line edit; for the others lineEdit() is null.
        if (combo->lineEdit() && Common.MaxLength > 0)
            combo->lineEdit()->setMaxLength(Common.MaxLength);
        return combo;
    }
    bool HasDropDown() const override { return !Common.ReadOnly; }
    void SetEditorValue(QWidget* editor, const QString& value) const override
    {
        auto* combo = dynamic_cast<QComboBox*>(editor);
        if (!combo)
            return;
        combo->setProperty(OriginalProperty, value);
        const int index = combo->findText(value, Qt::MatchExactly);
        // findText gives -1 for a text not in the list, which deselects everything. The edit text
        // is set afterwards because changing the index also changes it.
        combo->setCurrentIndex(index);
        if (combo->isEditable())
            combo->setEditText(value);
    }
    QString EditorValue(QWidget* editor) const override
    {
        auto* combo = dynamic_cast<QComboBox*>(editor);
        if (!combo)
            return {};
        // A fixed list cannot show a text it lacks. With the items "A" and "B" and the stored
        // answer "C" the index is -1, and "C" is returned, so opening and closing the cell does
        // not erase it.
        if (Common.ReadOnly || (!combo->isEditable() && combo->currentIndex() < 0))
            return combo->property(OriginalProperty).toString();
        return combo->currentText();
    }
};

// Dates are read as every typed date is (ParseTypedDate). Only what can
// still become such a date can be typed: digits, separators, the format's
// own characters, and letters where the format names the month.
class TDateValidator final : public QValidator {
public:
    TDateValidator(const QString& format, QObject* parent)
        : QValidator(parent), m_format(format), m_monthNames(format.contains(QStringLiteral("MMM")))
    {
    }
    State validate(QString& input, int&) const override
    {
        // Empty input is acceptable, so that a date can be removed again.
        if (input.trimmed().isEmpty() || ParseTypedDate(input, m_format).isValid())
            return Acceptable;
        static const QString separators = QStringLiteral("./- ");
        for (const QChar c : input) {
            if (!c.isDigit() && !separators.contains(c) && !m_format.contains(c) && !(m_monthNames && c.isLetter()))
                return Invalid;
        }
        // ISO order ("2026-04-03") is ten characters long whatever the format.
        const qsizetype longest = m_monthNames ? 32 : std::max<qsizetype>(m_format.size(), 10);
        // Invalid makes the line edit refuse the keystroke, Intermediate lets typing go on. For
        // "d.M.yy" the bound is 10, not 6, so an unfinished text of eleven characters is refused.
        return input.size() <= longest ? Intermediate : Invalid;
    }

private:
    QString m_format;
    bool m_monthNames;
};

// A plain line edit for dates: the validator restricts typing, and EditorValue normalizes the
// result.
class TAnswerDateProperties final : public TCellEditorProperties {
public:
    bool ReadOnly = false;
    QString Format;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setReadOnly(ReadOnly);
        edit->setPlaceholderText(Format);
        // The edit is the validator's parent, so the validator is freed with it.
        edit->setValidator(new TDateValidator(Format, edit));
        return edit;
    }
    void SetEditorValue(QWidget* editor, const QString& value) const override
    {
        auto* edit = dynamic_cast<QLineEdit*>(editor);
        if (!edit)
            return;
        edit->setProperty(OriginalProperty, value);
        edit->setText(value);
        // With everything selected, the first key typed replaces the old date.
        edit->selectAll();
    }
    // A date is written in the short date format; a text that is no date
    // (typed, or stored before) stays as it is.
    QString EditorValue(QWidget* editor) const override
    {
        auto* edit = dynamic_cast<QLineEdit*>(editor);
        if (!edit)
            return {};
        // A locked date goes back exactly as stored, not rewritten in the current format.
        if (ReadOnly)
            return edit->property(OriginalProperty).toString();
        // With the format "dd.MM.yyyy", a text read as 3 April 2026 comes back as "03.04.2026".
        const QDate date = ParseTypedDate(edit->text(), Format);
        return date.isValid() ? date.toString(Format) : edit->text();
    }
};

// Numbers as typed: digits, a sign, a decimal mark ("," or ".") where
// fractions are allowed. A number that typing can no longer bring into the
// limits is refused; one that is short of them is raised to the limit when
// the editor closes.
class TNumberValidator final : public QValidator {
public:
    TNumberValidator(bool fractions, bool limited, double minimum, double maximum, QObject* parent)
        : QValidator(parent), m_fractions(fractions), m_limited(limited), m_min(minimum), m_max(maximum)
    {
    }
    State validate(QString& input, int&) const override
    {
        static const QRegularExpression whole(QStringLiteral("^[+-]?\\d*$"));
        static const QRegularExpression fraction(QStringLiteral("^[+-]?\\d*([.,]\\d*)?$"));
        if (input.isEmpty())
            return Intermediate;
        if (!(m_fractions ? fraction : whole).match(input).hasMatch())
            return Invalid;
        // With a minimum of 0 or more no negative number can fit, so the sign is refused before
        // any digit follows.
        if (input.startsWith(QLatin1Char('-')) && m_limited && m_min >= 0)
            return Invalid;
        bool ok = false;
        const double value = QString(input).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        // A lone sign or decimal mark passes the pattern but is no number yet.
        if (!ok)
            return Intermediate;
        if (!m_limited)
            return Acceptable;
        // More digits move a number away from zero. With limits -50 to -10, "-1" lies above the
        // maximum but can still become "-12"; with 10 to 50, "60" can only grow and is refused.
        if (value > m_max)
            return value < 0 ? Intermediate : Invalid;
        // The mirror case: with limits 10 to 50, "1" may become "15", while with -50 to -10, "-60"
        // can only go lower.
        if (value < m_min)
            return value >= 0 ? Intermediate : Invalid;
        return Acceptable;
    }
    // Brings a text into the limits. Without limits, or when the number already fits, the text
    // stays as typed.
    void fixup(QString& input) const override
    {
        bool ok = false;
        const double value = QString(input).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!m_limited || (ok && value >= m_min && value <= m_max))
            return;
        // Only a number above the maximum takes the maximum. One that is too small, or a text that
        // is no number such as "-", takes the minimum.
        const double bound = ok && value > m_max ? m_max : m_min;
        QString text = QString::number(bound, 'g', 15);
        // Keeps the decimal mark the user typed: with a minimum of 2.5, "1,5" becomes "2,5" and
        // "1.5" becomes "2.5".
        if (input.contains(QLatin1Char(',')))
            text.replace(QLatin1Char('.'), QLatin1Char(','));
        input = text;
    }

private:
    bool m_fractions;
    bool m_limited;
    double m_min;
    double m_max;
};

// Serves whole and fractional numbers alike. Minimum and Maximum count only while Limited is set.
class TAnswerNumberProperties final : public TCellEditorProperties {
public:
    bool ReadOnly = false;
    bool Fractions = false;
    bool Limited = false;
    double Minimum = 0;
    double Maximum = 0;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        edit->setReadOnly(ReadOnly);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setValidator(new TNumberValidator(Fractions, Limited, Minimum, Maximum, edit));
        return edit;
    }
    void SetEditorValue(QWidget* editor, const QString& value) const override
    {
        if (auto* edit = dynamic_cast<QLineEdit*>(editor))
            edit->setText(value);
    }
    QString EditorValue(QWidget* editor) const override
    {
        auto* edit = dynamic_cast<QLineEdit*>(editor);
        if (!edit)
            return QString();
        // The grid commits on Enter before the line edit sees the key, so
        // the raise to the limit that the line edit would do happens here.
        QString text = edit->text();
        int position = 0;
        // With limits 10 to 50, a typed "1" is Intermediate and leaves as "10". Empty text skips
        // this, because fixup would turn a cleared answer into the minimum.
        if (!text.isEmpty() && edit->validator() &&
            edit->validator()->validate(text, position) != QValidator::Acceptable)
            edit->validator()->fixup(text);
        return text;
    }
};

// Connects the grid to TChoiceGroupEditor, which does the work for radio groups and check groups;
// Multiple tells them apart.
class TAnswerChoiceProperties final : public TCellEditorProperties {
public:
    bool ReadOnly = false;
    bool Multiple = false;
    QStringList Captions;
    QWidget* CreateEditor(QWidget* parent) const override
    {
        return new TChoiceGroupEditor(Captions, Multiple, ReadOnly, parent);
    }
    void SetEditorValue(QWidget* editor, const QString& value) const override
    {
        if (auto* group = dynamic_cast<TChoiceGroupEditor*>(editor))
            group->SetValue(value);
    }
    QString EditorValue(QWidget* editor) const override
    {
        auto* group = dynamic_cast<TChoiceGroupEditor*>(editor);
        return group ? group->Value() : QString();
    }
};

TCellEditorPropertiesPtr BuildTextEdit(const TFormObject& object, const TAnswerEditorOptions&)
{
    auto properties = std::make_shared<TAnswerTextProperties>();
    const TCommon common = ReadCommon(object);
    properties->ReadOnly = common.ReadOnly;
    properties->MaxLength = common.MaxLength;
    return properties;
}

TCellEditorPropertiesPtr BuildMemo(const TFormObject& object, const TAnswerEditorOptions&)
{
    auto properties = std::make_shared<TAnswerMemoProperties>();
    properties->Common = ReadCommon(object);
    return properties;
}

TCellEditorPropertiesPtr BuildComboBox(const TFormObject& object, const TAnswerEditorOptions&)
{
    auto properties = std::make_shared<TAnswerComboProperties>();
    properties->Common = ReadCommon(object);
    properties->Items = ListStrings(object.Find("Properties.Items.Strings"));
    // Typing is turned off only by one of the two fixed styles; a missing or different style
    // leaves the list editable.
    if (const TFormValue* style = object.Find("Properties.DropDownListStyle"))
        properties->Editable = !(style->Kind == TFormValue::TKind::Identifier &&
                                 (SameTextAnsi(style->Text, "lsFixedList") ||
                                  SameTextAnsi(style->Text, "lsEditFixedList")));
    return properties;
}

TCellEditorPropertiesPtr BuildDateEdit(const TFormObject& object, const TAnswerEditorOptions& options)
{
    auto properties = std::make_shared<TAnswerDateProperties>();
    properties->ReadOnly = ReadCommon(object).ReadOnly;
    // The date format comes from the caller's options, not from the description.
    properties->Format = options.DateFormat;
    return properties;
}

// Both limits 0 (the default) means no limits, as the editors had it.
std::shared_ptr<TAnswerNumberProperties> BuildNumber(const TFormObject& object, bool fractions)
{
    auto properties = std::make_shared<TAnswerNumberProperties>();
    properties->ReadOnly = ReadCommon(object).ReadOnly;
    properties->Fractions = fractions;
    const TFormValue* minimum = object.Find("Properties.MinValue");
    const TFormValue* maximum = object.Find("Properties.MaxValue");
    properties->Minimum = minimum && minimum->IsNumber() ? minimum->Number() : 0;
    properties->Maximum = maximum && maximum->IsNumber() ? maximum->Number() : 0;
    // Equal or reversed limits also count as none. A MinValue of 5 alone gives 5 to 0 and thus no
    // limits, while a MaxValue of 10 alone gives 0 to 10 and so refuses negative numbers.
    properties->Limited = properties->Maximum > properties->Minimum;
    return properties;
}

TCellEditorPropertiesPtr BuildSpinEdit(const TFormObject& object, const TAnswerEditorOptions&)
{
    const TFormValue* type = object.Find("Properties.ValueType");
    // Whole numbers unless the value type is explicitly vtFloat.
    return BuildNumber(object, type && type->Kind == TFormValue::TKind::Identifier && SameTextAnsi(type->Text, "vtFloat"));
}

TCellEditorPropertiesPtr BuildCurrencyEdit(const TFormObject& object, const TAnswerEditorOptions&)
{
    return BuildNumber(object, true);
}

// Shared by both group kinds, which differ only in whether several items may be chosen.
TCellEditorPropertiesPtr BuildGroup(const TFormObject& object, bool multiple)
{
    auto properties = std::make_shared<TAnswerChoiceProperties>();
    properties->ReadOnly = ReadCommon(object).ReadOnly;
    properties->Multiple = multiple;
    properties->Captions = ItemCaptions(object);
    return properties;
}

TCellEditorPropertiesPtr BuildRadioGroup(const TFormObject& object, const TAnswerEditorOptions&)
{
    return BuildGroup(object, false);
}

TCellEditorPropertiesPtr BuildCheckGroup(const TFormObject& object, const TAnswerEditorOptions&)
{
    return BuildGroup(object, true);
}

// Ties a class name of the description to its builder. The builders share one signature so that
// they fit the table, even where they ignore the options.
struct TAnswerEditorKind {
    const char* ClassName;
    TCellEditorPropertiesPtr (*Build)(const TFormObject& object, const TAnswerEditorOptions& options);
};

// An entry here makes a class both recognized by IsAnswerEditorClass and buildable by
// CreateAnswerEditor. The array size must match the list: a larger one would leave entries with
// null pointers, which FindKind would then compare.
constexpr std::array<TAnswerEditorKind, 8> AnswerEditorKinds = {{
    {"TcxTextEdit", BuildTextEdit},
    {"TcxRadioGroup", BuildRadioGroup},
    {"TcxCheckGroup", BuildCheckGroup},
    {"TcxDateEdit", BuildDateEdit},
    {"TcxComboBox", BuildComboBox},
    {"TcxMemo", BuildMemo},
    {"TcxSpinEdit", BuildSpinEdit},
    {"TcxCurrencyEdit", BuildCurrencyEdit},
}};

// The result points into the static table and stays valid; null means the class is unknown.
const TAnswerEditorKind* FindKind(std::string_view className)
{
    for (const TAnswerEditorKind& kind : AnswerEditorKinds) {
        if (SameTextAnsi(kind.ClassName, className))
            return &kind;
    }
    return nullptr;
}

} // namespace

bool IsAnswerEditorClass(std::string_view className)
{
    return FindKind(className) != nullptr;
}

namespace {

// A message names the description by its first lines, each of a bounded
// length, so that it stays smaller than the screen however long the
// description is.
std::string QuotedDescription(std::string_view description)
{
    constexpr std::size_t kLines = 5;
    constexpr std::size_t kLineLength = 120;
    std::string quoted;
    std::size_t start = 0;
    // The test is <= so that an empty description, or one ending in a line break, still counts its
    // empty last line. After the last line start is size + 1, which ends the loop.
    for (std::size_t line = 0; start <= description.size(); ++line) {
        // Without a further line break find returns npos, which min turns into the end of the
        // text.
        const std::size_t end = std::min(description.find('\r', start), description.size());
        // Reached only when a sixth line exists: seven lines give five and a closing "...".
        if (line == kLines) {
            quoted += "\r...";
            break;
        }
        const std::string_view text = description.substr(start, end - start);
        if (line > 0)
            quoted += '\r';
        // Cut before the conversion: in Windows-1252 a character is one byte, whereas a cut in the
        // UTF-8 result could split one.
        quoted += Win1252ToUtf8(text.substr(0, kLineLength));
        if (text.size() > kLineLength)
            quoted += "...";
        start = end + 1;
    }
    return quoted;
}

} // namespace

TCellEditorPropertiesPtr CreateAnswerEditor(std::string_view description, const TAnswerEditorOptions& options)
{
    // Only builds the exception; the throw stands at the call site, so the compiler sees that
    // control ends there.
    const auto refuse = [&](const std::string& reason) {
        return EAnswerEditorError(reason + "\r" + QuotedDescription(description));
    };
    TFormObject object;
    try {
        object = ParseFormDescription(description);
    } catch (const EFormDescriptionError& error) {
        // Parser errors are rethrown as EAnswerEditorError, the one type that Get catches.
        throw refuse(error.what());
    }
    const TAnswerEditorKind* kind = FindKind(object.ClassName);
    if (!kind)
        throw refuse("\"" + object.ClassName + "\" is not an answer editor class");
    // The builders copy what they need, so the properties do not refer to the parsed object, which
    // ends here.
    return kind->Build(object, options);
}

// Both sets go together: afterwards each section is built anew, and one that failed may report its
// error again. Needed when descriptions or options change, since Get looks only at the section
// name.
void TAnswerEditors::Clear()
{
    m_editors.clear();
    m_faulty.clear();
}

TCellEditorPropertiesPtr TAnswerEditors::Get(const QString& section, std::string_view editProperties,
                                             const TAnswerEditorOptions& options, QStringList& errors)
{
    // A kept editor is returned whatever description and options are passed now.
    if (const auto found = m_editors.constFind(section); found != m_editors.constEnd())
        return *found;
    // A section that failed is not tried again, so its message appears once until Clear. An empty
    // description is no error and is not remembered.
    if (editProperties.empty() || m_faulty.contains(section))
        return nullptr;
    // Decoding lies inside the try block too, but only EAnswerEditorError is handled; other
    // exceptions reach the caller.
    try {
        TCellEditorPropertiesPtr editor = CreateAnswerEditor(DecodeEditProperties(editProperties), options);
        m_editors.insert(section, editor);
        return editor;
    } catch (const EAnswerEditorError& error) {
        m_faulty.insert(section);
        errors << QString::fromUtf8(error.what());
        return nullptr;
    }
}

TChoiceGroupEditor::TChoiceGroupEditor(const QStringList& captions, bool multiple, bool readOnly, QWidget* parent)
    : QWidget(parent), m_multiple(multiple), m_readOnly(readOnly)
{
    // The group holds the keyboard focus for its buttons, which take none themselves; that way
    // keyPressEvent sees the keys for the whole group.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    for (const QString& caption : captions) {
        QAbstractButton* button = multiple ? static_cast<QAbstractButton*>(new QCheckBox(caption, this))
                                           : static_cast<QAbstractButton*>(new QRadioButton(caption, this));
        button->setFocusPolicy(Qt::NoFocus);
        // Clicks pass through to the group, so a read-only button cannot be switched yet is not
        // greyed as a disabled one would be.
        if (readOnly)
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
        // clicked comes from the user's clicks and not from setChecked, so filling the group in
        // SetValue does not count as a change.
        QObject::connect(button, &QAbstractButton::clicked, this, [this] { Touch(); });
        m_buttons << button;
    }
}

// Joins the checked captions in item order. In a check group with the items "A" and "B", a stored
// "B;A" checks both; untouched it returns as "B;A", after a click the answer is built from the
// buttons.
QString TChoiceGroupEditor::Value() const
{
    QStringList chosen;
    for (QAbstractButton* button : m_buttons) {
        if (button->isChecked())
            chosen << button->text();
    }
    if (!m_touched && chosen.join(CheckGroupSeparator) != m_original) {
        // Nothing the user did changed it: a stored text the items do not
        // spell is kept as it was.
        return m_original;
    }
    return chosen.join(CheckGroupSeparator);
}

void TChoiceGroupEditor::SetValue(const QString& value)
{
    // Value compares against this text, and clearing the touched flag starts the new answer as
    // unchanged.
    m_original = value;
    m_touched = false;
    // Only check groups split the text; a radio caption may itself contain a semicolon. Trimming
    // makes "A; B" and "A;B" choose the same items.
    QStringList parts = m_multiple ? value.split(QLatin1Char(';')) : QStringList{value};
    for (QString& part : parts)
        part = part.trimmed();
    for (QAbstractButton* button : m_buttons) {
        const bool on = parts.contains(button->text());
        if (!m_multiple && on) {
            button->setChecked(true);
            m_current = static_cast<int>(m_buttons.indexOf(button));
            // If two radio items share a caption, the first one is chosen.
            break;
        }
        if (m_multiple)
            button->setChecked(on);
    }
}

// From here on Value reports the buttons and no longer falls back to the stored text. The callback
// is optional.
void TChoiceGroupEditor::Touch()
{
    m_touched = true;
    if (OnUserChange)
        OnUserChange();
}

// Acts on one item: toggles it in a check group, selects it in a radio group. When read-only only
// the focus mark moves. An index outside the items is ignored.
void TChoiceGroupEditor::Choose(int index)
{
    if (index < 0 || index >= m_buttons.size())
        return;
    m_current = index;
    if (!m_readOnly) {
        Touch();
        if (m_multiple)
            m_buttons[index]->setChecked(!m_buttons[index]->isChecked());
        else
            m_buttons[index]->setChecked(true);
    }
    // The focus mark is painted by the group, so a button's own repaint would not move it.
    update();
}

void TChoiceGroupEditor::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Without buttons the clamp below would get an upper bound of -1 under a lower bound of 0,
    // which std::clamp does not allow.
    if (m_buttons.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
        const bool forward = key == Qt::Key_Right || key == Qt::Key_Down;
        // Stops at either end instead of wrapping around.
        const int next = std::clamp(m_current + (forward ? 1 : -1), 0,
                                    static_cast<int>(m_buttons.size()) - 1);
        // In a check group the arrows only move the mark and Space toggles; in a radio group the
        // item reached is selected at once.
        if (m_multiple) {
            m_current = next;
            update();
        } else {
            Choose(next);
        }
    } else if (key == Qt::Key_Space) {
        Choose(m_current);
    } else if (key >= Qt::Key_1 && key <= Qt::Key_9 && key - Qt::Key_1 < m_buttons.size()) {
        // Digits count from 1: key 3 chooses index 2. Items after the ninth have no digit.
        Choose(key - Qt::Key_1);
    } else {
        // QWidget ignores keys it does not use, which lets them go on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

namespace {
// Used by both sizeHint and resizeEvent, whose sums must agree for the items to fit.
constexpr int ChoiceMargin = 4;
constexpr int ChoiceSpacing = 2;
} // namespace

// Three buttons of height 20 need 2 + 3 * (20 + 2) = 68, the same steps by which resizeEvent
// places them.
QSize TChoiceGroupEditor::sizeHint() const
{
    int width = 0;
    int height = ChoiceSpacing;
    for (const QAbstractButton* button : m_buttons) {
        width = std::max(width, button->sizeHint().width());
        height += button->sizeHint().height() + ChoiceSpacing;
    }
    return {width + 2 * ChoiceMargin, height};
}

// The view gives the editor its cell's rectangle; the items may need more.
void TChoiceGroupEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int needed = sizeHint().height();
    // setGeometry can call this method again before it returns; the flag keeps that inner call
    // from fitting a second time.
    if (!m_fitting && height() < needed) {
        m_fitting = true;
        QRect area = geometry();
        area.setHeight(needed);
        // Moves the group up when it would pass the parent's lower edge. With a parent height of
        // 300, a needed height of 68 and the top at 260, the bottom becomes 299 and the top 232.
        // The max keeps the top at 0 when the parent is too low for the group.
        if (parentWidget() && area.bottom() >= parentWidget()->height())
            area.moveBottom(std::max(needed, parentWidget()->height()) - 1);
        setGeometry(area);
        // Puts the enlarged group above sibling widgets it now overlaps.
        raise();
        m_fitting = false;
    }
    int y = ChoiceSpacing;
    for (QAbstractButton* button : m_buttons) {
        const int h = button->sizeHint().height();
        // A button is at least as wide as its own hint, even in a narrower cell.
        button->setGeometry(ChoiceMargin, y, std::max(button->sizeHint().width(), width() - 2 * ChoiceMargin), h);
        y += h + ChoiceSpacing;
    }
}

void TChoiceGroupEditor::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Framed, since it may lie over the rows below its cell.
    painter.setPen(palette().color(QPalette::Mid));
    // The outline is drawn one pixel beyond the given width and height, so the rectangle is made
    // smaller to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // The index test also covers a group without items.
    if (!hasFocus() || m_current >= m_buttons.size())
        return;
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Two pixels wider on both sides, which still fits into ChoiceMargin.
    option.rect = m_buttons[m_current]->geometry().adjusted(-2, 0, 2, 0);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
