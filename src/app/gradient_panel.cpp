/*
 * Paints two kinds of widget with a vertical two-colour gradient, built anew from the current
 * height in each paint event.
 */
#include "gradient_panel.h"

#include <QLinearGradient>
#include <QPainter>

TGradientPanel::TGradientPanel(const QColor& top, const QColor& bottom, QWidget* parent)
    : QWidget(parent), m_top(top), m_bottom(bottom)
{
    // Qt no longer erases the background, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, m_top);
    gradient.setColorAt(1, m_bottom);
    painter.fillRect(rect(), gradient);
}

TPictureStrip::TPictureStrip(bool shadowBelow, QWidget* parent) : QWidget(parent), m_shadowBelow(shadowBelow)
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
    gradient.setColorAt(0, m_shadowBelow ? edge : face);
    // With m_shadowBelow true the shade runs from edge at the top to face at the bottom; false
    // swaps them.
    gradient.setColorAt(1, m_shadowBelow ? face : edge);
    painter.fillRect(rect(), gradient);
}
