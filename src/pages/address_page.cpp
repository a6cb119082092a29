/*
 * Builds an address form from the AddressFields table, carries its values between the editors and
 * a settings section, and places everything by hand. Editors, labels, last known texts and hidden
 * flags are parallel arrays under one field index. LoadFromSettings must run before
 * StoreToSettings, because it sets the section and the hidden flags that storing relies on. Focus
 * changes turn typing into FieldEdited signals, one per visit to a field. The free functions at
 * the end keep the page as a direct child of a tab sheet and take a visible tab as the sign that
 * it is in use.
 */
#include "address_page.h"

#include "editor_text.h"

#include "organizer_settings.h"
#include "win1252_text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int LabelLeft = 8;
constexpr int EditorLeft = 129;     // at the least; wider labels push the editors right
constexpr int Margin = 8;
constexpr int RowGap = 6;
constexpr int ColumnGap = 4;
constexpr int PhoneMaxWidth = 256;
constexpr int OptionalFieldsMinWidth = 511;

int TabOf(QTabWidget& tabs, QWidget& sheet)
{
    return tabs.indexOf(&sheet);
}

T_Adresse* PageOf(QWidget& sheet)
{
    return sheet.findChild<T_Adresse*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

// The settings are referenced, not owned, and must outlive their use by the page. An empty lookup
// is replaced by GermanStringConstText, so m_strings can be called without a check.
T_Adresse::T_Adresse(OrganizerSettings& settings, TStringConstLookup strings, QWidget* parent)
    : QWidget(parent), m_settings(&settings), m_strings(strings ? std::move(strings) : TStringConstLookup(GermanStringConstText))
{
    setObjectName(QStringLiteral("_Adresse"));
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        const TAddressFieldInfo& field = AddressFields[i];
        QWidget* editor = nullptr;
        if (field.Kind == TAddressEditorKind::Line) {
            editor = new QLineEdit(this);
        } else {
            auto* memo = new QPlainTextEdit(this);
            // Lets the Tab key move to the next field as in the line edits, instead of inserting a
            // tab character.
            memo->setTabChangesFocus(true);
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            editor = memo;
        }
        editor->setObjectName(QString::fromLatin1(field.EditorName));
        editor->installEventFilter(this);
        m_editors[i] = editor;
        // Neighbouring fields with the same label name share one QLabel. Its buddy stays the
        // editor of the first of them.
        if (i > 0 && QString::fromLatin1(field.LabelName) == QString::fromLatin1(AddressFields[i - 1].LabelName)) {
            m_labels[i] = m_labels[i - 1];
        } else {
            m_labels[i] = new QLabel(this);
            m_labels[i]->setTextFormat(Qt::PlainText);
            m_labels[i]->setObjectName(QString::fromLatin1(field.LabelName));
            m_labels[i]->setBuddy(editor);
        }
    }
    m_final = new QLabel(this);
    m_final->setObjectName(QStringLiteral("lblFinal"));
    m_final->setTextFormat(Qt::PlainText);
    m_final->setWordWrap(true);
    QPalette red = m_final->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_final->setPalette(red);
    m_final->hide();
    // Comes last, because it also runs FormResize, which touches every editor and label and
    // m_final.
    SetLabelTexts();
}

void T_Adresse::SetLabelTexts()
{
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        const TAddressFieldInfo& field = AddressFields[i];
        // A field without a caption item leaves its label alone, so it does not overwrite the text
        // of a label it shares.
        if (*field.CaptionItem)
            m_labels[i]->setText(m_strings(field.CaptionItem) +
                                 QLatin1Char(':'));
    }
    // New captions change the label widths, from which the editors' left edge is computed.
    FormResize();
}

QString T_Adresse::FieldText(std::size_t field) const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_editors[field]))
        return line->text();
    return FromEditorText(static_cast<QPlainTextEdit*>(m_editors[field])->toPlainText());
}

void T_Adresse::SetFieldText(std::size_t field, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(m_editors[field]))
        line->setText(text);
    else
        static_cast<QPlainTextEdit*>(m_editors[field])->setPlainText(ToEditorText(text));
}

// Compares a field's text on leaving with the text noted on entering: "Berlin" changed to "Bonn"
// emits FieldEdited with both, an unchanged text emits nothing. A locked page reports no edits.
// The event is always passed on.
bool T_Adresse::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const auto at = std::find(m_editors.begin(), m_editors.end(), watched);
        if (at != m_editors.end()) {
            const auto field = static_cast<std::size_t>(at - m_editors.begin());
            const QString text = FieldText(field);
            // Leaving a field ends one edit, undone as one step.
            if (event->type() == QEvent::FocusOut && !m_locked && text != m_entered[field])
                emit FieldEdited(field, m_entered[field], text);
            // Noted on leaving as well, so the same edit is not reported again by the next focus
            // change.
            m_entered[field] = text;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void T_Adresse::RestoreField(std::size_t field, const QString& text)
{
    // Keeps a memo's textChanged from emitting Changed, so that the one emit below is the only one
    // for either kind of editor.
    m_filling = true;
    SetFieldText(field, text);
    m_filling = false;
    // Without this, the next time the field loses focus the restored text would be reported as a
    // new edit.
    m_entered[field] = text;
    emit Changed();
}

void T_Adresse::LoadFromSettings(const QString& section)
{
    m_section = section;
    m_filling = true;
    const TAddressValues values = LoadAddressValues(*m_settings, LabTextToBytes(section, '?'));
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        SetFieldText(i, LabText(values[i]));
        // Read back from the editor instead of taken from the values, since eventFilter compares
        // against what FieldText returns.
        m_entered[i] = FieldText(i);
        m_hidden[i] = !AddressFieldPresent(values, i);
    }
    // Connected on the first load only; repeating it would emit Changed several times for each
    // edit.
    if (!m_loaded) {
        for (QWidget* editor : m_editors) {
            // textEdited fires for user input alone and needs no guard. A memo's textChanged also
            // fires on setPlainText, hence the m_filling test.
            if (auto* line = qobject_cast<QLineEdit*>(editor))
                connect(line, &QLineEdit::textEdited, this, &T_Adresse::Changed);
            else
                connect(static_cast<QPlainTextEdit*>(editor), &QPlainTextEdit::textChanged, this, [this] {
                    if (!m_filling)
                        emit Changed();
                });
        }
        m_loaded = true;
    }
    m_filling = false;
    FormResize();
}

void T_Adresse::StoreToSettings()
{
    TAddressValues values;
    // A hidden field is handed over as AddressNotFound, not as its empty editor text, so that
    // absent and empty remain distinct.
    for (std::size_t i = 0; i < AddressFieldCount; ++i)
        values[i] = m_hidden[i] ? std::string(AddressNotFound) : LabTextToBytes(FieldText(i), '?');
    StoreAddressValues(*m_settings, LabTextToBytes(m_section, '?'), values);
}

// Either flag makes the editors read-only, but the red note appears for a finalized page only.
void T_Adresse::Lock(bool finalized, bool readOnly)
{
    m_locked = finalized || readOnly;
    for (QWidget* editor : m_editors) {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setReadOnly(m_locked);
        else
            static_cast<QPlainTextEdit*>(editor)->setReadOnly(m_locked);
    }
    m_final->setText(m_strings("lblFinalCaption"));
    m_final->setVisible(finalized);
    FormResize();
}

void T_Adresse::GetSummaryLines(QStringList& lines) const
{
    TAddressValues values;
    std::array<std::string, AddressFieldCount> labels;
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        // The texts are UTF-8 here, because the finished lines return through fromStdString; the
        // settings path uses LabTextToBytes instead.
        values[i] = m_hidden[i] ? std::string(AddressNotFound) : FieldText(i).toStdString();
        labels[i] = m_labels[i]->text().toStdString();
    }
    // The leading "::" is needed to reach the free function, which this method's own name hides.
    for (const std::string& line : ::GetSummaryLines(values, labels))
        lines << QString::fromStdString(line);
}

void T_Adresse::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Places the rows from top to bottom, with y as the running top edge that both lambdas read by
// reference. It must run again whenever the width, a caption or the note's visibility changes.
void T_Adresse::FormResize()
{
    int labelWidth = 0;
    for (std::size_t i = 0; i < AddressFieldCount; ++i) {
        // Labels of optional fields do not widen the left column.
        if (!AddressFields[i].Optional)
            labelWidth = std::max(labelWidth, m_labels[i]->sizeHint().width());
    }
    // A label width of 100 needs 8 + 100 + 8 = 116, so the editors stay at 129; a width of 140
    // moves them to 156.
    const int editorLeft = std::max(EditorLeft, LabelLeft + labelWidth + Margin);
    const int right = width() - Margin;
    const int lineHeight = m_editors[afAbteilung]->sizeHint().height();
    const int memoHeight = fontMetrics().lineSpacing() * 2 + 12;
    // The floor of 40 keeps the width positive on a narrow page: at width 100, 92 - 129 would be
    // -37.
    const int stretchWidth = std::max(40, right - editorLeft);

    int y = Margin;
    const auto place = [&](std::size_t field, int x, int w, int h) {
        m_editors[field]->setGeometry(x, y, w, h);
    };
    const auto label = [&](std::size_t field, int x, int h) {
        QLabel* l = m_labels[field];
        // Centres the label on the editor's first line, not on a whole memo. With y = 8, a line
        // height of 24 and a label 16 high, it starts at 8 + (24 - 16) / 2 = 12.
        l->setGeometry(x, y + (std::min(h, lineHeight) - l->sizeHint().height()) / 2, l->sizeHint().width(),
                       l->sizeHint().height());
    };
    for (const std::size_t field : {afFirma, afAbteilung, afAnsprechpartner, afStrasse}) {
        const int h = AddressFields[field].Kind == TAddressEditorKind::Line ? lineHeight : memoHeight;
        label(field, LabelLeft, h);
        place(field, editorLeft, stretchWidth, h);
        y += h + RowGap;
    }
    label(afLand, LabelLeft, lineHeight);
    const int landWidth = AddressFields[afLand].FixedWidth;
    const int plzWidth = AddressFields[afPLZ].FixedWidth;
    place(afLand, editorLeft, landWidth, lineHeight);
    place(afPLZ, editorLeft + landWidth + ColumnGap, plzWidth, lineHeight);
    // Two gaps, because two fixed-width editors stand before this one in the row.
    const int ortLeft = editorLeft + landWidth + plzWidth + 2 * ColumnGap;
    place(afOrt, ortLeft, std::max(40, right - ortLeft), lineHeight);
    y += lineHeight + RowGap;
    label(afEMail, LabelLeft, lineHeight);
    place(afEMail, editorLeft, stretchWidth, lineHeight);
    y += lineHeight + RowGap;

    const int phoneWidth = std::min(stretchWidth, PhoneMaxWidth);
    // At a width of 511 the extra fields appear, at 510 they do not. Hiding them this way leaves
    // m_hidden alone, so their values are still stored.
    const bool wide = width() >= OptionalFieldsMinWidth;
    const int extraLabelLeft = editorLeft + phoneWidth + Margin;
    const int extraLabelWidth =
        std::max(m_labels[afZusatz1]->sizeHint().width(), m_labels[afZusatz2]->sizeHint().width());
    const int extraLeft = extraLabelLeft + extraLabelWidth + ColumnGap;
    for (const auto& [phone, extra] : {std::pair{afTelefon, afZusatz1}, std::pair{afFax, afZusatz2}}) {
        label(phone, LabelLeft, memoHeight);
        place(phone, editorLeft, phoneWidth, memoHeight);
        const bool shown = wide && !m_hidden[extra];
        m_editors[extra]->setVisible(shown);
        m_labels[extra]->setVisible(shown);
        if (shown) {
            label(extra, extraLabelLeft, memoHeight);
            place(extra, extraLeft, std::max(40, right - extraLeft), memoHeight);
        }
        // Advances whether or not the extra field is shown, since the editor on the left fills the
        // row anyway.
        y += memoHeight + RowGap;
    }
    const int finalWidth = std::max(40, width() - 2 * Margin);
    // The note wraps, so its height depends on the width it is given.
    m_final->setGeometry(LabelLeft, y + RowGap, finalWidth, m_final->heightForWidth(finalWidth));
    setMinimumHeight(y + RowGap + (m_final->isVisible() ? m_final->heightForWidth(finalWidth) + Margin : 0));
}

T_Adresse* ShowAddressPage(QTabWidget& tabs, QWidget& sheet, const QString& section, OrganizerSettings& settings,
                           const TStringConstLookup& strings)
{
    // Without the section no page is created and the tab is left as it is.
    if (!settings.SectionExists(LabTextToBytes(section, '?')))
        return nullptr;
    tabs.setTabVisible(TabOf(tabs, sheet), true);
    auto* page = new T_Adresse(settings, strings, &sheet);
    page->LoadFromSettings(section);
    // ClearAddressPage deletes the sheet's widgets but not its layout, so a later page finds the
    // layout and reuses it.
    if (!sheet.layout()) {
        auto* layout = new QVBoxLayout(&sheet);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    sheet.layout()->addWidget(page);
    // A child added to a parent that is already visible stays hidden until it is shown.
    page->show();
    return page;
}

void ClearAddressPage(QTabWidget& tabs, QWidget& sheet)
{
    tabs.setTabVisible(TabOf(tabs, sheet), false);
    // Deletes at once, so pointers obtained from ShowAddressPage or AddressPageOn are invalid
    // afterwards.
    qDeleteAll(sheet.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

T_Adresse* AddressPageOn(QTabWidget& tabs, QWidget& sheet)
{
    const int tab = TabOf(tabs, sheet);
    // A sheet that is not in the tab widget has index -1 and, like a hidden tab, counts as having
    // no page.
    return tab >= 0 && tabs.isTabVisible(tab) ? PageOf(sheet) : nullptr;
}

void StoreAddressPage(QTabWidget& tabs, QWidget& sheet, OrganizerSettings& settings)
{
    if (T_Adresse* page = AddressPageOn(tabs, sheet)) {
        // StoreToSettings writes through the page's own settings pointer, so the target is set
        // first; it may differ from the settings the page was loaded from.
        page->SetSettings(settings);
        page->StoreToSettings();
    }
}

void LockAddressPage(QTabWidget& tabs, QWidget& sheet, bool finalized, bool readOnly)
{
    if (T_Adresse* page = AddressPageOn(tabs, sheet))
        page->Lock(finalized, readOnly);
}
