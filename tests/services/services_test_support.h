#pragma once

#include "user_store.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <ostream>

// Each test gets a user store of its own.
struct TemporaryUserStore {
    QTemporaryDir dir;
    TemporaryUserStore() { UserStore::SetFilePath(dir.path() + QStringLiteral("/user_registry.ini")); }
    ~TemporaryUserStore() { UserStore::SetFilePath(QString()); }
    QString File() const { return dir.path() + QStringLiteral("/user_registry.ini"); }
};

// Calls `action` once for each modal dialog that opens while it lives; the
// action must close the dialog.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> action) : action_(std::move(action))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || seen_.contains(w))
                return;
            seen_.insert(w);
            ++count_;
            action_(w);
        });
        timer_.start();
    }
    int Count() const { return count_; }

private:
    std::function<void(QWidget*)> action_;
    QTimer timer_;
    QSet<QWidget*> seen_;
    int count_ = 0;
};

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
