#pragma once

// Helpers shared by the widget tests.

#include "dialog_host.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// Calls `action` once for each dialog the program shows through its dialog
// host while it lives; the dialog is shown, and the action must close it
// (its result is what the program gets). Nothing is polled.
class ModalWatcher final : public TDialogHost {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> action) : m_action(std::move(action))
    {
        SetDialogHost(this);
    }
    ~ModalWatcher() override { SetDialogHost(nullptr); }
    ModalWatcher(const ModalWatcher&) = delete;
    ModalWatcher& operator=(const ModalWatcher&) = delete;

    int Exec(QDialog& dialog) override
    {
        dialog.setResult(0);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        // As under exec(): the dialog is the active window when the user acts.
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog, 1000);
        ++m_count;
        QSignalSpy finished(&dialog, &QDialog::finished);
        m_action(&dialog);
        // An access key clicks its button a moment later, as an animated click.
        if (dialog.isVisible() && finished.isEmpty())
            (void)finished.wait(1000);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }
    // A notice is shown as the program shows it and handed to the action.
    void ShowNotice(QDialog* dialog) override
    {
        TDialogHost::ShowNotice(dialog);
        ++m_count;
        m_action(dialog);
    }
    int Count() const { return m_count; }

private:
    std::function<void(QWidget*)> m_action;
    int m_count = 0;
};

// Lets a pending timer come due at once, as if its interval had passed, and
// delivers what that posts; a test then checks that nothing more happens
// without waiting out the time.
inline void FireTimer(QTimer* timer)
{
    if (timer->isActive()) {
        if (timer->isSingleShot())
            timer->stop();
        QMetaObject::invokeMethod(timer, "timeout");
    }
    QCoreApplication::processEvents();
}

// Where a real key press goes: the focused widget of the active window.
inline QWidget* KeyTarget(QWidget* window)
{
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window, 1000);
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == window ? focus : window;
}

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
