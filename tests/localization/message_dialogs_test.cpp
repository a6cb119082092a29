/*
 * Checks translated message dialogs and the text prompt in two ways: by inspecting a form built
 * without a modal loop, and by running the modal call while keys or clicks are fed to it. Build
 * supplies the forms for captions, default buttons and layout. For modal calls a ModalWatcher must
 * exist first, since the call blocks until the watcher's callback has closed the dialog. Measured
 * button widths, the help handler and the clipboard outlive a single test, so the tests that touch
 * the first two reset them before they end.
 */
#include "message_dialogs.h"
#include "test_support.h"
#include "string_const_registry.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The factory returns a raw pointer; wrapping it here makes the test the owner, so the form is
// destroyed at the end of the scope or, for a temporary, of the full expression.
std::unique_ptr<TMessageForm> Build(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return std::unique_ptr<TMessageForm>(CreateTranslatedMessageDialog(text, type, buttons));
}

// Shows the dialog modally and presses `keys` on whatever has the focus.
int ExecWithKeys(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                 const std::function<void(QWidget*)>& press)
{
    // Has to be constructed before the blocking call below and stay in scope during it. Capturing
    // `press` by reference is enough because it outlives the watcher.
    ModalWatcher watcher([&](QWidget* w) { press(KeyTarget(w)); });
    return TranslatedMessageDlg(text, type, buttons, 0);
}

} // namespace

TEST(MessageDialog, ConfirmationWithYesAndNo)
{
    auto form = Build(QStringLiteral("Weiter?"), TMsgDlgType::mtConfirmation, mbYes | mbNo);
    ASSERT_NE(form->Button(mbYes), nullptr);
    EXPECT_EQ(form->Button(mbYes)->text(), QStringLiteral("&Ja"));
    EXPECT_EQ(form->Button(mbNo)->text(), QStringLiteral("&Nein"));
    EXPECT_TRUE(form->Button(mbYes)->isDefault());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Bestätigung"));
    EXPECT_NE(form->Image(), nullptr);
    // List equality is sensitive to order, so this also fixes Yes before No and rules out further
    // buttons.
    EXPECT_EQ(form->Buttons(), (QList<QPushButton*>{form->Button(mbYes), form->Button(mbNo)}));

    // Without a Cancel button, Esc answers No, so the caller gets mrNo here and not mrCancel.
    EXPECT_EQ(ExecWithKeys(QStringLiteral("Weiter?"), TMsgDlgType::mtConfirmation, mbYes | mbNo,
                           [](QWidget* t) { QTest::keyClick(t, Qt::Key_Escape); }),
              mrNo);
    EXPECT_EQ(ExecWithKeys(QStringLiteral("Weiter?"), TMsgDlgType::mtConfirmation, mbYes | mbNo,
                           [](QWidget* t) { QTest::keyClick(t, Qt::Key_Return); }),
              mrYes);
    EXPECT_EQ(ExecWithKeys(QStringLiteral("Weiter?"), TMsgDlgType::mtConfirmation, mbYes | mbNo,
                           [](QWidget* t) { QTest::keyClick(t, Qt::Key_N, Qt::AltModifier); }),
              mrNo)
        << "the access key of &Nein";
}

TEST(MessageDialog, DefaultAndCancelButtons)
{
    // Each row gives a button set with the button expected to react to Return and to Esc. With
    // Yes, No and OK together, OK is the default ahead of Yes, and No takes Esc because there is
    // no Cancel. A lone OK serves as both.
    const struct {
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        TMsgDlgBtn cancelButton;  // 0: Esc does nothing
        // -1 marks a dialog that must stay open on Esc, as with Abort, Retry and Ignore.
        int escResult;
    } rows[] = {
        {mbYes | mbNo | mbCancel, mbYes, mbCancel, mrCancel},
        {mbOK | mbCancel, mbOK, mbCancel, mrCancel},
        {mbYes | mbNo | mbOK, mbOK, mbNo, mrNo},
        {mbOK, mbOK, mbOK, mrOk},
        {mbAbort | mbRetry | mbIgnore, mbRetry, TMsgDlgBtn(0), -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.buttons));
        auto form = Build(QStringLiteral("x"), TMsgDlgType::mtWarning, r.buttons);
        // Compares in both directions: the expected button must be the default and the others must
        // not be.
        for (QPushButton* b : form->Buttons())
            EXPECT_EQ(b->isDefault(), b == form->Button(r.defaultButton)) << b->objectName().toStdString();
        EXPECT_EQ(form->CancelButton(), r.cancelButton ? form->Button(r.cancelButton) : nullptr);

        // Shown without a modal loop, so the key press is handled before keyClick returns and
        // visibility and result can be read straight afterwards.
        form->show();
        QTest::keyClick(KeyTarget(form.get()), Qt::Key_Escape);
        if (r.escResult < 0) {
            EXPECT_TRUE(form->isVisible());
        } else {
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(form->result(), r.escResult);
        }
    }
}

TEST(MessageDialog, TypesGiveCaptionAndIcon)
{
    const struct {
        TMsgDlgType type;
        QString caption;
        bool icon;
    } rows[] = {
        {TMsgDlgType::mtWarning, QStringLiteral("Warnung"), true},
        {TMsgDlgType::mtError, QStringLiteral("Fehler"), true},
        {TMsgDlgType::mtInformation, QStringLiteral("Information"), true},
        {TMsgDlgType::mtConfirmation, QStringLiteral("Bestätigung"), true},
        {TMsgDlgType::mtCustom, QApplication::applicationDisplayName(), false},
    };
    // A custom dialog has no caption of its own type and falls back to the application's display
    // name, without an icon. The other four types have a fixed German caption and a 32 by 32 icon.
    for (const auto& r : rows) {
        auto form = Build(QStringLiteral("Text"), r.type, mbOK);
        EXPECT_EQ(form->windowTitle(), r.caption);
        EXPECT_EQ(form->Image() != nullptr, r.icon) << r.caption.toStdString();
        if (r.icon) {
            EXPECT_EQ(form->Image()->size(), QSize(32, 32));
            // QRect::right() is x + width - 1, the icon's last pixel column, so the label has to
            // start beyond it.
            EXPECT_GT(form->MessageLabel()->x(), form->Image()->geometry().right()) << "text right of the icon";
        }
    }
    // Pins the name that the mtCustom row was compared with; otherwise that row would also pass
    // with an empty title on both sides.
    EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Kalvuna"));
}

TEST(MessageDialog, LongTextWrapsAtHalfTheScreenWidth)
{
    const int halfScreen = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    // Serves as the reference height: its single line is lower than the icon, so the icon decides
    // how tall the message area is.
    auto shortForm = Build(QStringLiteral("Kurz."), TMsgDlgType::mtInformation, mbOK);
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("Messwert ");
    auto form = Build(longText, TMsgDlgType::mtInformation, mbOK | mbCancel);

    QLabel* label = form->MessageLabel();
    // The two bounds together show that the text wraps near the limit and not far earlier. With
    // 1920 pixels available, halfScreen is 960 and the label must be wider than 720 and at most
    // 960.
    EXPECT_LE(label->width(), halfScreen);
    EXPECT_GT(label->width(), halfScreen * 3 / 4);
    const int lineHeight = QFontMetrics(label->font()).height();
    EXPECT_GE(label->height(), 3 * lineHeight) << "several lines";
    // The height comparison below holds only if one line of text is lower than the 32 pixel icon;
    // with a larger font the short dialog would no longer be sized by its icon.
    ASSERT_LT(lineHeight, 32);
    // For example, a label 80 pixels high must make this dialog 48 pixels taller than the short
    // one.
    EXPECT_EQ(form->height() - shortForm->height(), label->height() - 32)
        << "the dialog grows by the text beyond the icon's height";

    const QList<QPushButton*> buttons = form->Buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_GT(buttons[0]->y(), label->geometry().bottom()) << "buttons below the text";
    const int left = buttons.first()->x();
    // The extra 1 makes up for right() being the last covered column: in a form 300 wide, a last
    // button at x 200 with width 60 ends at 259 and leaves 40 pixels free.
    const int right = form->width() - buttons.last()->geometry().right() - 1;
    // An odd number of spare pixels can't be halved evenly, hence the tolerance of one.
    EXPECT_LE(std::abs(left - right), 1) << "buttons centred";
    EXPECT_EQ(buttons[0]->width(), buttons[1]->width());
}

TEST(MessageDialog, CtrlCCopiesOnlyTheMessage)
{
    const QString text = QStringLiteral("Die Datei \"a.lab\" kann nicht geöffnet werden.\r\nZweite Zeile");
    // A known starting value, so that text left on the clipboard earlier can't make the test pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const int result = ExecWithKeys(text, TMsgDlgType::mtError, mbOK | mbCancel, [](QWidget* t) {
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // Ends the modal call. The mrCancel checked below also shows that neither copy shortcut
        // closed the dialog first.
        QTest::keyClick(t, Qt::Key_Escape);
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

TEST(MessageDialog, ButtonKeepsTheWidthMeasuredForItsFirstCaption)
{
    // Widths are remembered across dialogs, so one measured by an earlier test has to be discarded
    // before the German caption is measured.
    ResetMessageDialogButtonWidths();
    const int plain = Build(QStringLiteral("x"), TMsgDlgType::mtConfirmation, mbYes | mbNo)->Button(mbYes)->width();

    ProgramFolder folder;
    folder.AddTranslation(QStringLiteral("English.xml"), EnglishFixturePath());
    QWidget main;
    TStringConstRegistry strings;
    MemorySettings settings;
    // From here on captions come from the English fixture. The accessors made by Access() point
    // back to `settings`, so it is declared before the module and thus destroyed after it.
    T_LangSelection module(&main, &strings, settings.Access(), folder.Path());
    auto translated = Build(QStringLiteral("x"), TMsgDlgType::mtConfirmation, mbYes | mbNo);
    EXPECT_EQ(translated->Button(mbYes)->text(), QStringLiteral("&Yes, apply it to every row"));
    EXPECT_EQ(translated->windowTitle(), QStringLiteral("Confirmation"));
    // The English caption is far longer than "&Ja", yet the width stays as first measured until
    // the widths are reset.
    EXPECT_EQ(translated->Button(mbYes)->width(), plain);

    ResetMessageDialogButtonWidths();
    EXPECT_GT(Build(QStringLiteral("x"), TMsgDlgType::mtConfirmation, mbYes | mbNo)->Button(mbYes)->width(), plain)
        << "measured anew, the long caption widens every button";
    // Drops the wide English measurement so that later tests measure again.
    ResetMessageDialogButtonWidths();
}

TEST(MessageDialog, HelpButtonKeepsTheDialogOpen)
{
    QList<int> contexts;
    SetMessageDialogHelpHandler([&](int context, const QString&) { contexts << context; });
    ModalWatcher watcher([&](QWidget* w) {
        auto* form = qobject_cast<TMessageForm*>(w);
        // The order matters: Help is clicked first and the form checked while still open, then OK
        // ends the modal call.
        QTest::mouseClick(form->Button(mbHelp), Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        QTest::mouseClick(form->Button(mbOK), Qt::LeftButton);
    });
    EXPECT_EQ(TranslatedMessageDlgPosHelp(QStringLiteral("x"), TMsgDlgType::mtInformation, mbOK | mbHelp, 42, 10, 20,
                                          QString()),
              mrOk);
    // One entry means the handler ran once, with the context 42 given to the call.
    EXPECT_EQ(contexts, QList<int>{42});
    // The handler refers to the local `contexts` and must be removed before that list goes out of
    // scope.
    SetMessageDialogHelpHandler(nullptr);
}

TEST(MessageDialog, PositionGivenOrCentred)
{
    QPoint shownAt;
    // One watcher serves both modal calls below; each overwrites shownAt, so it must be checked
    // between them. The position is read before the click closes the dialog.
    ModalWatcher watcher([&](QWidget* w) {
        shownAt = w->pos();
        qobject_cast<TMessageForm*>(w)->Button(mbOK)->click();
    });
    TranslatedMessageDlgPosHelp(QStringLiteral("x"), TMsgDlgType::mtInformation, mbOK, 0, 17, 23, QString());
    EXPECT_EQ(shownAt, QPoint(17, 23));
    TranslatedShowMessage(QStringLiteral("x"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A separate form with the same text and an OK button supplies the size for the centre: on a
    // screen 800 wide, a form 200 wide belongs at x 300.
    auto form = Build(QStringLiteral("x"), TMsgDlgType::mtCustom, mbOK);
    EXPECT_EQ(shownAt, QPoint((screen.width() - form->width()) / 2, (screen.height() - form->height()) / 2));
}

TEST(InputQuery, OkReturnsTheEditedTextCancelKeepsIt)
{
    const struct {
        Qt::Key key;
        bool accepted;
        QString result;
    } rows[] = {{Qt::Key_Return, true, QStringLiteral("Neu")}, {Qt::Key_Escape, false, QStringLiteral("Alt")}};
    // Both rows type "Neu" over "Alt" and differ only in the closing key. Return writes the edit
    // back to `text`; Esc discards it although the field had already changed.
    for (const auto& r : rows) {
        QString text = QStringLiteral("Alt");
        QString caption;
        ModalWatcher watcher([&](QWidget* w) {
            caption = w->windowTitle();
            QWidget* target = KeyTarget(w);
            EXPECT_TRUE(qobject_cast<QLineEdit*>(target) != nullptr) << "the edit field has the focus";
            QTest::keyClicks(target, QStringLiteral("Neu"));  // replaces the selected text
            QTest::keyClick(target, r.key);
        });
        EXPECT_EQ(TranslatedInputQuery(QStringLiteral("Titel"), QStringLiteral("Name:"), text), r.accepted);
        EXPECT_EQ(text, r.result);
        EXPECT_EQ(caption, QStringLiteral("Titel"));
    }
}
