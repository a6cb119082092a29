/*
 * Builds message boxes and a one-line input box from widgets at computed pixel positions, without
 * layouts. CreateTranslatedMessageDialog measures text and captions, fixes the window size and
 * places icon, text and buttons; the TranslatedMessageDlg functions then position the form, run it
 * through DialogHost() and delete it. TMessageForm finds its parts again by object name, so the
 * names given at creation must match those its accessors look for. The measured button widths and
 * the Help handler are shared by every form of the process.
 */
#include "message_dialogs.h"

#include "dialog_host.h"
#include "translate.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>
#include <cmath>

namespace {

// One row per button: `name` becomes the widget's object name, `caption` is the German text handed
// to TranslateText, and `result` is what the dialog returns when the button is clicked.
struct ButtonInfo {
    TMsgDlgBtn flag;
    const char* name;
    const char* caption;  // UTF-8
    int result;
};

// The order here is the left-to-right order of the buttons, and a row's index is also its slot in
// ButtonWidths(), so both arrays must keep the same length. Help carries mrNone because its click
// does not end the dialog.
const std::array<ButtonInfo, 11> kButtons{{
    {mbYes, "Yes", "&Ja", mrYes},
    {mbNo, "No", "&Nein", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Abbrechen", mrCancel},
    {mbAbort, "Abort", "&Abbrechen", mrAbort},
    {mbRetry, "Retry", "&Wiederholen", mrRetry},
    {mbIgnore, "Ignore", "&Ignorieren", mrIgnore},
    {mbAll, "All", "&Alle", mrAll},
    {mbNoToAll, "NoToAll", "&Alle Nein", mrNoToAll},
    {mbYesToAll, "YesToAll", "A&lle Ja", mrYesToAll},
    {mbHelp, "Help", "&Hilfe", mrNone},
}};

// Caption width + 8 per button, measured once per run with the caption as
// translated at that moment.
std::array<int, 11>& ButtonWidths()
{
    // Zero marks a caption as not measured yet; CreateTranslatedMessageDialog fills the slot when
    // the button is first used.
    static std::array<int, 11> widths{};
    return widths;
}

// The handler is an empty function until SetMessageDialogHelpHandler stores one; the Help button
// tests for that before calling it.
std::function<void(int, const QString&)>& HelpHandler()
{
    static std::function<void(int, const QString&)> handler;
    return handler;
}

// Carries the message exactly as the caller passed it, because the label holds a copy with changed
// line breaks. The form owns it as a child object.
class TEventHolder final : public QObject {
public:
    TEventHolder(const QString& text, QObject* parent) : QObject(parent), m_text(text)
    {
        setObjectName(QStringLiteral("EventHolder"));
    }
    const QString& Text() const { return m_text; }

private:
    QString m_text;
};

// Scales with rounding to the nearest integer, halves away from zero: MulDiv(50, 7, 4) is 87.5 and
// gives 88. The product is formed in double, so it cannot overflow int; the denominator must not
// be 0.
int MulDiv(int number, int numerator, int denominator)
{
    return static_cast<int>(std::lround(static_cast<double>(number) * numerator / denominator));
}

// Line breaks of the Windows kind (CR LF, lone CR) for display.
QString DisplayText(QString text)
{
    // The pair has to go first: replacing the lone CR first would turn each CR LF into two line
    // breaks. "a\r\nb\rc" becomes three lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The primary screen's area without task bars and the like; an 800 x 600 area stands in when there
// is no screen, so callers need no null check.
QRect ScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QFont MessageFont()
{
    return QApplication::font("QMessageBox");
}

} // namespace

// Both values are whole pixels, the average width rounded down by the integer division. Callers
// turn dialog units into pixels with them: horizontal values are multiplied by the width and
// divided by 4, vertical ones by the height and divided by 8.
QSize DialogBaseUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {fm.horizontalAdvance(letters) / 52, fm.height()};
}

void ResetMessageDialogButtonWidths()
{
    // Zero makes the next dialog measure its captions again, for instance after the texts or the
    // font changed.
    ButtonWidths().fill(0);
}

void SetMessageDialogHelpHandler(std::function<void(int helpContext, const QString& helpFile)> handler)
{
    HelpHandler() = std::move(handler);
}

TMessageForm::TMessageForm(const QString& message, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    new TEventHolder(message, this);
}

// Returns the text with its original line breaks, not the label's version; Ctrl+C copies this one.
QString TMessageForm::MessageText() const
{
    const auto* holder = findChild<TEventHolder*>(QStringLiteral("EventHolder"), Qt::FindDirectChildrenOnly);
    return holder ? holder->Text() : QString();
}

QLabel* TMessageForm::Image() const
{
    return findChild<QLabel*>(QStringLiteral("Image"), Qt::FindDirectChildrenOnly);
}

QLabel* TMessageForm::MessageLabel() const
{
    return findChild<QLabel*>(QStringLiteral("Message"), Qt::FindDirectChildrenOnly);
}

// Maps the flag to its object name and looks among the direct children; null when the dialog was
// built without that button.
QPushButton* TMessageForm::Button(TMsgDlgBtn button) const
{
    for (const ButtonInfo& b : kButtons) {
        if (b.flag == button)
            return findChild<QPushButton*>(QString::fromLatin1(b.name), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

// Goes through kButtons rather than the child list, so the order is that of the table. With a
// right-to-left layout the first entry is the rightmost button on screen.
QList<QPushButton*> TMessageForm::Buttons() const
{
    QList<QPushButton*> list;
    for (const ButtonInfo& b : kButtons) {
        if (QPushButton* p = Button(b.flag))
            list.append(p);
    }
    return list;
}

// Sets the texts first, since the size hints read afterwards depend on them, then lays the whole
// row out again. Flags whose button is absent are passed over.
void TMessageForm::SetButtonCaptions(const QList<QPair<TMsgDlgBtn, QString>>& captions)
{
    for (const auto& [flag, caption] : captions) {
        if (QPushButton* button = Button(flag))
            button->setText(caption);
    }
    const QList<QPushButton*> buttons = Buttons();
    if (buttons.isEmpty())
        return;
    // All buttons as wide as the widest caption needs, the row centred again.
    int buttonWidth = buttons.first()->width();
    // Starting from the present width means that buttons can grow here but not shrink.
    for (const QPushButton* button : buttons)
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    const int count = static_cast<int>(buttons.size());
    // The gap is read back from the first two buttons, which have equal widths: at x 10 and 110
    // with width 90 it is 10. The absolute value covers right-to-left rows, where the second
    // button lies to the left of the first.
    const int spacing =
        count > 1 ? std::abs(buttons[1]->x() - buttons[0]->x()) - buttons[0]->width() : 0;
    const int groupWidth = count * buttonWidth + (count - 1) * spacing;
    const int oldWidth = width();
    // The form is widened only when the row plus a margin of 8 dialog units on either side does
    // not fit; it is not made narrower.
    const int clientWidth = std::max(oldWidth, groupWidth + 2 * MulDiv(8, DialogBaseUnits(font()).width(), 4));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right-to-left children are placed from the right edge, so they move by the growth to keep
    // their distance from it. The buttons move too but get their final place just below.
    if (rtl && clientWidth != oldWidth) {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->move(child->x() + clientWidth - oldWidth, child->y());
    }
    // With a client width of 400 and three buttons of 100 with gaps of 10, the row is 320 wide and
    // starts at 40, 150 and 260; right to left, the first button gets 400 - 40 - 100 = 260.
    int x = (clientWidth - groupWidth) / 2;
    for (QPushButton* button : buttons) {
        button->setGeometry(rtl ? clientWidth - x - buttonWidth : x, button->y(), buttonWidth, button->height());
        x += buttonWidth + spacing;
    }
    SetClientSize(clientWidth, height());
}

void TMessageForm::SetClientSize(int width, int height)
{
    // A fixed size also keeps the user from resizing the form, whose widgets would not follow.
    setFixedSize(width, height);
}

void TMessageForm::CenterOnScreen()
{
    const QRect screen = ScreenRect();
    // The area's left and top are added because it need not start at 0, for example beside a task
    // bar on the left.
    move(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
}

// Keeps the horizontal position; of use after a caller has changed the height.
void TMessageForm::CenterVertically()
{
    const QRect screen = ScreenRect();
    move(x(), screen.top() + (screen.height() - height()) / 2);
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    // The modifiers are compared exactly, so Ctrl+Shift+C goes on to QDialog.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        QGuiApplication::clipboard()->setText(MessageText());
        event->accept();
        return;
    }
    // Esc clicks the cancel button, so the dialog returns that button's own result, such as mrNo
    // in a Yes/No box. The key is accepted even without such a button, as QDialog would otherwise
    // turn it into reject().
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelButton)
            m_cancelButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Call this before showing the form, because setWindowFlags hides a visible window. Making the
// form not closable also drops the cancel button, so Esc does nothing; a later call with true does
// not bring it back, SetCancelButton has to.
void TMessageForm::SetClosable(bool closable)
{
    m_closable = closable;
    if (!closable)
        m_cancelButton = nullptr;
    setWindowFlags(closable ? Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
                            : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// QDialog sends the window's close request here. It ends with mrCancel (2), as QDialog's own
// reject would return 0, which is mrNone; while the form is not closable the request has no effect
// and the dialog stays open.
void TMessageForm::reject()
{
    if (m_closable)
        done(mrCancel);
}

// The message is shown as given; only the title and the button captions are translated here. All
// measuring comes before the first widget is placed, because mirrored positions need the final
// client width.
TMessageForm* CreateTranslatedMessageDialog(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons)
{
    auto* form = new TMessageForm(message);
    form->setFont(MessageFont());
    form->setLayoutDirection(QApplication::layoutDirection());
    form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    form->setWindowModality(Qt::ApplicationModal);

    // With base units of 7 x 16 the margins are 14 and 16, the spacings 18 and 20, a button at
    // least 88 x 28 and the gap between buttons 7 pixels.
    const QSize units = DialogBaseUnits(form->font());
    const int horzMargin = MulDiv(8, units.width(), 4);
    const int vertMargin = MulDiv(8, units.height(), 8);
    const int horzSpacing = MulDiv(10, units.width(), 4);
    const int vertSpacing = MulDiv(10, units.height(), 8);
    int buttonWidth = MulDiv(50, units.width(), 4);
    const int buttonHeight = MulDiv(14, units.height(), 8);
    const int buttonSpacing = MulDiv(4, units.width(), 4);

    const QFontMetrics fm(form->font());
    int buttonCount = 0;
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        if (!buttons.testFlag(kButtons[i].flag))
            continue;
        ++buttonCount;
        // A cached width stays as it is even if the caption's translation changes later;
        // ResetMessageDialogButtonWidths clears it. The marks are removed before measuring, as
        // they take no room on the button.
        int& cached = ButtonWidths()[i];
        if (cached == 0) {
            const QString caption = TranslateText(QString::fromUtf8(kButtons[i].caption));
            cached = fm.horizontalAdvance(WithoutAccelerators(caption)) + 8;
        }
        buttonWidth = std::max(buttonWidth, cached);
    }

    const QString shown = DisplayText(message);
    // The text wraps at half the screen width. The height of 0 is no limit: the returned rectangle
    // has the size the text needs, and the label gets exactly that size.
    const QRect textRect = fm.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0),
                                           Qt::TextWordWrap | Qt::TextExpandTabs, shown);
    // Indexed by TMsgDlgType, like the titles below, so both lists follow the enum's order.
    // mtCustom has no entry, and hasIcon guards both accesses.
    const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                            QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    const bool hasIcon = type != TMsgDlgType::mtCustom;
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    if (hasIcon) {
        iconTextWidth += 32 + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, 32);
    }
    // With the sizes above, an icon, a text of 200 x 20 and two buttons, the content is 200 + 32 +
    // 18 = 250 wide and the row 2 * 88 + 7 = 183, giving a client area of 278 x 112.
    const int buttonGroupWidth = buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;
    const int clientWidth = std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
    form->SetClientSize(clientWidth, clientHeight);
    form->CenterOnScreen();

    static const char* const captions[] = {"Warnung", "Fehler", "Information", "Bestätigung"};
    form->setWindowTitle(hasIcon ? TranslateText(QString::fromUtf8(captions[static_cast<int>(type)]))
                                 : QApplication::applicationDisplayName());

    const bool rtl = form->layoutDirection() == Qt::RightToLeft;
    // Takes left-to-right coordinates and mirrors them when needed: in a client area 278 wide, the
    // 32 pixel icon at x 14 goes to 278 - 14 - 32 = 232.
    const auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(rtl ? clientWidth - x - width : x, y, width, height);
    };
    if (hasIcon) {
        auto* image = new QLabel(form);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(icons[static_cast<int>(type)]).pixmap(32, 32));
        place(image, horzMargin, vertMargin, 32, 32);
    }
    auto* label = new QLabel(form);
    label->setObjectName(QStringLiteral("Message"));
    // Plain text keeps Qt from reading characters such as "<" in a message as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(shown);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A message can be selected and copied (a file name, an address).
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The x is the margin plus the icon and its spacing, 14 + 32 + 18 = 64 in the example; without
    // an icon the difference is 0 and only the margin remains.
    place(label, iconTextWidth - textRect.width() + horzMargin, vertMargin, textRect.width(), textRect.height());

    // Enter goes to OK, else Yes, else Retry; a set with none of them has no default button. With
    // OK alone, that button serves both Enter and Esc.
    const TMsgDlgBtn defaultFlag = buttons.testFlag(mbOK) ? mbOK : buttons.testFlag(mbYes) ? mbYes : mbRetry;
    const TMsgDlgBtn cancelFlag = buttons.testFlag(mbCancel) ? mbCancel : buttons.testFlag(mbNo) ? mbNo : mbOK;
    int x = (clientWidth - buttonGroupWidth) / 2;
    const int y = iconTextHeight + vertMargin + vertSpacing;
    for (const ButtonInfo& b : kButtons) {
        if (!buttons.testFlag(b.flag))
            continue;
        auto* button = new QPushButton(TranslateText(QString::fromUtf8(b.caption)), form);
        button->setObjectName(QString::fromLatin1(b.name));
        // An auto-default button would take over the Enter key as soon as it got the focus.
        button->setAutoDefault(false);
        place(button, x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        if (b.flag == mbHelp) {
            // The context and file are read at the click, since callers set them only after the
            // form has been built.
            QObject::connect(button, &QPushButton::clicked, form, [form] {
                if (HelpHandler())
                    HelpHandler()(form->HelpContext(), form->HelpFile());
            });
        } else {
            const int result = b.result;
            QObject::connect(button, &QPushButton::clicked, form, [form, result] { form->done(result); });
        }
        if (b.flag == defaultFlag) {
            button->setDefault(true);
            button->setFocus();
        }
        if (b.flag == cancelFlag)
            form->SetCancelButton(button);
    }
    return form;
}

// A negative coordinate leaves that axis centred: x 100 with y -1 moves the form sideways only.
// The form lives for this call and is deleted once Exec returns.
int TranslatedMessageDlgPosHelp(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                                int x, int y, const QString& helpFile)
{
    TMessageForm* form = CreateTranslatedMessageDialog(message, type, buttons);
    form->SetHelpContext(helpContext);
    form->SetHelpFile(helpFile);
    if (x >= 0)
        form->move(x, form->y());
    if (y >= 0)
        form->move(form->x(), y);
    if (x < 0 && y < 0)
        form->CenterOnScreen();
    const int result = DialogHost().Exec(*form);
    delete form;
    return result;
}

int TranslatedMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    return TranslatedMessageDlgPosHelp(message, type, buttons, helpContext, -1, -1, QString());
}

void TranslatedShowMessage(const QString& message, int x, int y)
{
    TranslatedMessageDlgPosHelp(message, TMsgDlgType::mtCustom, mbOK, 0, x, y, QString());
}

void ShowPageNotOpened(const QUrl& url)
{
    // The address is added after the translation, so that the lookup key is the same for each
    // page. The two CRs show as an empty line.
    TranslatedMessageDlg(TranslateText(QStringLiteral("Die Seite konnte nicht geöffnet werden, weil kein Browser "
                                                       "gestartet werden konnte. Ihre Adresse:")) +
                             QStringLiteral("\r\r") + url.toString(),
                         TMsgDlgType::mtWarning, mbOK, 0);
}

void TranslatedShowNotice(const QString& message)
{
    DialogHost().ShowNotice(CreateTranslatedMessageDialog(message, TMsgDlgType::mtCustom, mbOK));
}

// `text` supplies the initial value and is written only on OK; after Cancel or closing it is
// unchanged. The caption and prompt are used as given. The child widgets belong to the form on the
// stack and go with it.
bool TranslatedInputQuery(const QString& caption, const QString& prompt, QString& text)
{
    QDialog form;
    form.setObjectName(QStringLiteral("InputQuery"));
    form.setWindowTitle(caption);
    form.setFont(MessageFont());
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    const QSize units = DialogBaseUnits(form.font());
    const int clientWidth = MulDiv(180, units.width(), 4);

    auto* label = new QLabel(DisplayText(prompt), &form);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const int labelWidth = clientWidth - 21;
    // A height for the width that is not positive is replaced by the label's size hint. The edit
    // field, the buttons and the form's height are all offset by this height.
    const int labelHeight = label->heightForWidth(labelWidth) > 0 ? label->heightForWidth(labelWidth)
                                                                   : label->sizeHint().height();
    label->setGeometry(MulDiv(8, units.width(), 4), MulDiv(8, units.height(), 8), labelWidth, labelHeight);

    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("Edit"));
    // The limit is set before the text, so a longer initial value is cut to 255 characters, and OK
    // returns the cut one.
    edit->setMaxLength(255);
    edit->setText(text);
    edit->selectAll();
    edit->setGeometry(MulDiv(8, units.width(), 4), MulDiv(12, units.height(), 8) + labelHeight,
                      MulDiv(164, units.width(), 4), edit->sizeHint().height());
    label->setBuddy(edit);

    const int buttonTop = MulDiv(28, units.height(), 8) + labelHeight;
    const int buttonWidth = MulDiv(50, units.width(), 4);
    const int buttonHeight = MulDiv(14, units.height(), 8);
    auto* ok = new QPushButton(TranslateText(QStringLiteral("OK")), &form);
    ok->setObjectName(QStringLiteral("OK"));
    // In dialog units the buttons span 38 to 88 and 92 to 142 of 180, which leaves 38 on both
    // sides.
    ok->setGeometry(MulDiv(38, units.width(), 4), buttonTop, buttonWidth, buttonHeight);
    ok->setDefault(true);
    auto* cancel = new QPushButton(TranslateText(QStringLiteral("Abbrechen")), &form);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setGeometry(MulDiv(92, units.width(), 4), buttonTop, buttonWidth, buttonHeight);
    QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);

    form.setFixedSize(clientWidth, MulDiv(48, units.height(), 8) + labelHeight);
    const QRect screen = ScreenRect();
    form.move(screen.left() + (screen.width() - form.width()) / 2, screen.top() + (screen.height() - form.height()) / 2);
    edit->setFocus();
    if (DialogHost().Exec(form) != QDialog::Accepted)
        return false;
    text = edit->text();
    return true;
}

QString WithoutAccelerators(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // Skips the mark and copies the next character unseen, so "A&lle Ja" gives "Alle Ja" and
        // "&&" gives a single "&". A mark at the very end has nothing to follow it and is kept.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        out += caption[i];
    }
    return out;
}
