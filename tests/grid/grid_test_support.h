#pragma once

#include "entry_grid.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

// A form like the program's own: the grids take its class name as owner.
class T_TestForm final : public QWidget {
    Q_OBJECT
public:
    explicit T_TestForm(QWidget* parent = nullptr) : QWidget(parent) {}
};

// A grid named like the measurement grid, filling `form`.
inline TcxGridWithEntryRC* AddEntryGrid(QWidget* form, QSize size)
{
    auto* grid = new TcxGridWithEntryRC(form);
    grid->setObjectName(QStringLiteral("stgInput"));
    auto* layout = new QVBoxLayout(form);
    layout->addWidget(grid);
    form->resize(size);
    return grid;
}

// Text of every label of a dialog, joined by newlines.
inline QString DialogText(QWidget* dialog)
{
    QString text;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        text += label->text() + QLatin1Char('\n');
    return text;
}

// Runs `inspect` on the next modal dialog that opens, then closes it.
// Returns a flag that tells whether a dialog was seen.
inline std::shared_ptr<bool> HandleNextModal(std::function<void(QWidget*)> inspect = {})
{
    auto seen = std::make_shared<bool>(false);
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, inspect, ticks] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // Gives up after five seconds so that it cannot catch a later test's dialog.
            if (++*ticks > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        *seen = true;
        if (inspect)
            inspect(modal);
        if (QPointer<QWidget> alive = modal)
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    });
    timer->start();
    return seen;
}
