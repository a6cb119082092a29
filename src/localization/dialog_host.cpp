/*
 * Routes modal dialogs and notices through one replaceable host, so that callers of DialogHost()
 * need not know whether a user or a test answers.
 */
#include "dialog_host.h"

#include <QDialog>
#include <QFileDialog>

namespace {

TDialogHost* g_installed = nullptr;

QString ChosenFile(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

int TDialogHost::Exec(QDialog& dialog)
{
    return dialog.exec();
}

void TDialogHost::ShowNotice(QDialog* dialog)
{
    // The dialog deletes itself once closed, so it must come from new and the caller must not
    // delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

QString TDialogHost::OpenFile(QFileDialog& dialog)
{
    return ChosenFile(dialog);
}

QString TDialogHost::SaveFile(QFileDialog& dialog)
{
    return ChosenFile(dialog);
}

TDialogHost& DialogHost()
{
    static TDialogHost real;
    return g_installed ? *g_installed : real;
}

void SetDialogHost(TDialogHost* host)
{
    g_installed = host;
}
