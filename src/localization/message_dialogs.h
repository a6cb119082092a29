#pragma once

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

// Dialog types, in their fixed order.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons, in their left-to-right order.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// Dialog results (the modal results of the platform).
enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

// The message dialog. Children: "Image" (the 32 x 32 icon, absent for the
// custom type), "Message" (the word-wrapped text) and one push button per
// button of the set, named "Yes", "No", "OK", "Cancel", "Abort", "Retry",
// "Ignore", "All", "NoToAll", "YesToAll", "Help". Widgets are placed at fixed
// positions; callers that add widgets grow the client area with
// SetClientSize. exec() returns a TModalResult. Ctrl+C copies the message
// text; Esc presses the cancel button (Cancel, else No, else OK) when there
// is one; closing the window gives mrCancel.
class TMessageForm final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMessageForm)
public:
    explicit TMessageForm(const QString& message, QWidget* parent = nullptr);

    QString MessageText() const;
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }

    QLabel* Image() const;
    QLabel* MessageLabel() const;
    QPushButton* Button(TMsgDlgBtn button) const;
    QList<QPushButton*> Buttons() const;  // left to right
    // Captions of the caller's own: every button is widened to the widest
    // caption, and the form with them when the row needs it.
    void SetButtonCaptions(const QList<QPair<TMsgDlgBtn, QString>>& captions);
    QPushButton* CancelButton() const { return m_cancelButton; }
    void SetCancelButton(QPushButton* button) { m_cancelButton = button; }
    // A dialog that is not closable ignores Esc and the window's close
    // request: the user has to choose a button.
    void SetClosable(bool closable);

    void SetClientSize(int width, int height);
    void CenterOnScreen();
    void CenterVertically();

protected:
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void reject() override;

private:
    int m_helpContext = 0;
    QString m_helpFile;
    QPushButton* m_cancelButton = nullptr;
    bool m_closable = true;
};

// Builds the dialog without showing it; the caller shows (exec) and deletes it.
TMessageForm* CreateTranslatedMessageDialog(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons);

int TranslatedMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
int TranslatedMessageDlgPosHelp(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                int helpContext, int x, int y, const QString& helpFile);
void TranslatedShowMessage(const QString& message, int x = -1, int y = -1);
// The same box as a notice that does not wait and does not take the keyboard.
void TranslatedShowNotice(const QString& message);
// Says that a page could not be shown (no browser could be started) and
// gives its address, which can be selected and copied.
void ShowPageNotOpened(const QUrl& url);
bool TranslatedInputQuery(const QString& caption, const QString& prompt, QString& text);

// What the Help button of a message dialog does (the dialog stays open).
void SetMessageDialogHelpHandler(std::function<void(int helpContext, const QString& helpFile)> handler);

// Average character size of a font in the sense of dialog units: the width of
// "A".."Z" "a".."z" divided by 52, and the height of that text.
QSize DialogBaseUnits(const QFont& font);

// Forgets the measured button widths (tests).
void ResetMessageDialogButtonWidths();

// A caption without its access-key marks ("&Ja" -> "Ja").
QString WithoutAccelerators(const QString& caption);
