#pragma once

#include <QString>

class QDialog;
class QFileDialog;

// Where the program's modal dialogs wait for the user: message boxes and file
// dialogs are shown through the host in force. Tests install a host of their
// own that answers without a user and without waiting.
class TDialogHost {
public:
    virtual ~TDialogHost() = default;
    // Shows the built dialog modally; returns its result (a TModalResult for
    // a message box).
    virtual int Exec(QDialog& dialog);
    // Shows a notice beside the work: not modal and without taking the
    // keyboard, so that keys typed meanwhile reach the window they were meant
    // for. The host owns the dialog from then on.
    virtual void ShowNotice(QDialog* dialog);
    // Shows the open dialog; the chosen path, or empty when cancelled.
    virtual QString OpenFile(QFileDialog& dialog);
    // Shows the save dialog; the chosen path, or empty when cancelled.
    virtual QString SaveFile(QFileDialog& dialog);
};

TDialogHost& DialogHost();
// Installs `host` (not owned) in place of the real dialogs; nullptr restores them.
void SetDialogHost(TDialogHost* host);
