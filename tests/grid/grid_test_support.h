#pragma once

#include "entry_grid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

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
