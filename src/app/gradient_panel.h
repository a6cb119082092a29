#pragma once

#include <QColor>
#include <QWidget>

// A panel filled with a vertical gradient, as the toolbar and status bar are.
class TGradientPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGradientPanel)
public:
    TGradientPanel(const QColor& top, const QColor& bottom, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_top;
    QColor m_bottom;
};

// The thin picture strip under the toolbar and above the status bar.
class TPictureStrip final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPictureStrip)
public:
    explicit TPictureStrip(bool shadowBelow, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shadowBelow;
};
