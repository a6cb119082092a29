#pragma once

#include <QFlags>
#include <QString>

class QDialog;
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

// Builds the dialog without showing it; the caller shows (exec) and deletes it.
// exec() returns one of TModalResult.
QDialog* CreateTranslatedMessageDialog(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons);

int TranslatedMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
int TranslatedMessageDlgPosHelp(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                int helpContext, int x, int y, const QString& helpFile);
void TranslatedShowMessage(const QString& message, int x = -1, int y = -1);
bool TranslatedInputQuery(const QString& caption, const QString& prompt, QString& text);
