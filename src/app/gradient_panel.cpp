#include "gradient_panel.h"

#include <QLinearGradient>
#include <QPainter>

TGradientPanel::TGradientPanel(const QColor& top, const QColor& bottom, QWidget* parent)
    : QWidget(parent), top_(top), bottom_(bottom)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    painter.fillRect(rect(), gradient);
}

TPictureStrip::TPictureStrip(bool shadowBelow, QWidget* parent) : QWidget(parent), shadowBelow_(shadowBelow)
{
    setFixedHeight(10);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureStrip::paintEvent(QPaintEvent*)
{
    // A soft shade that separates the bars from the page area.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    const QColor edge(160, 166, 172);
    const QColor face(197, 201, 205);
    gradient.setColorAt(0, shadowBelow_ ? edge : face);
    gradient.setColorAt(1, shadowBelow_ ? face : edge);
    painter.fillRect(rect(), gradient);
}
