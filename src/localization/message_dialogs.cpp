#include "message_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

// Interim dialogs on QMessageBox until the translated dialog form exists.
QDialog* CreateTranslatedMessageDialog(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons)
{
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setText(message);
    box->setWindowTitle(QApplication::applicationDisplayName());
    Q_UNUSED(type);
    const struct { TMsgDlgBtn flag; QMessageBox::StandardButton button; } map[] = {
        {mbYes, QMessageBox::Yes}, {mbNo, QMessageBox::No}, {mbOK, QMessageBox::Ok},
        {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
        {mbIgnore, QMessageBox::Ignore}, {mbAll, QMessageBox::YesToAll}, {mbNoToAll, QMessageBox::NoToAll},
        {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help}};
    for (const auto& m : map)
        if (buttons.testFlag(m.flag))
            box->addButton(m.button);
    return box;
}

int TranslatedMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext)
{
    return TranslatedMessageDlgPosHelp(message, type, buttons, helpContext, -1, -1, QString());
}

int TranslatedMessageDlgPosHelp(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int, int, int,
                                const QString&)
{
    QDialog* dlg = CreateTranslatedMessageDialog(message, type, buttons);
    const int r = dlg->exec();
    delete dlg;
    switch (r) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Cancel: return mrCancel;
    case QMessageBox::Abort: return mrAbort;
    case QMessageBox::Retry: return mrRetry;
    case QMessageBox::Ignore: return mrIgnore;
    default: return mrNone;
    }
}

void TranslatedShowMessage(const QString& message, int x, int y)
{
    TranslatedMessageDlgPosHelp(message, TMsgDlgType::mtCustom, mbOK, 0, x, y, QString());
}

bool TranslatedInputQuery(const QString& caption, const QString& prompt, QString& text)
{
    bool ok = false;
    const QString r = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, text, &ok);
    if (ok)
        text = r;
    return ok;
}
