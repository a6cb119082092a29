#pragma once

// Helpers shared by the widget tests.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <ostream>

// Calls `action` once for each modal dialog that opens while it lives; the
// action must close the dialog.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> action) : action_(std::move(action))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A closed dialog may stay modal until its event loop ends; a new
            // dialog at a reused address is a different one.
            if (!w || w == last_)
                return;
            last_ = w;
            ++count_;
            action_(w);
        });
        timer_.start();
    }
    int Count() const { return count_; }

private:
    std::function<void(QWidget*)> action_;
    QTimer timer_;
    QPointer<QWidget> last_;
    int count_ = 0;
};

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
