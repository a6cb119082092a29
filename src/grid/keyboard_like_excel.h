#pragma once

#include "grid_view.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

// Spreadsheet keys for a table view: Enter commits and moves one row down
// (20 ms later when an editor was open, so the editor finishes first; Ctrl+
// Enter or Shift+Enter in a multi-line editor only breaks the line); Right
// at the end of a text moves to the next cell. A key or a click before the
// move came due makes it happen first; when the current cell was set
// elsewhere in between, the move is dropped. Ctrl+C copies the selected
// block as tab-separated text. The handlers that were set before still
// receive every key, after this one.
class TExpressGridKeyboardLikeExcel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TExpressGridKeyboardLikeExcel)
public:
    explicit TExpressGridKeyboardLikeExcel(TGridTableView* view);

    QTimer* MoveTimer() { return &m_timer; }
    void Move();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TGridTableView* m_view;
    QTimer m_timer;
    // The cell Enter was pressed on while its editor was open.
    QPersistentModelIndex m_moveFrom;
    TGridTableView::TEditKeyHandler m_previousEditKeyDown;
    TGridTableView::TKeyHandler m_previousKeyDown;
};
