#include "keyboard_like_excel.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsCopyKey(int key, Qt::KeyboardModifiers modifiers)
{
    const QKeySequence pressed(QKeyCombination(modifiers & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier), static_cast<Qt::Key>(key)));
    return QKeySequence::keyBindings(QKeySequence::Copy).contains(pressed);
}

} // namespace

TExpressGridKeyboardLikeExcel::TExpressGridKeyboardLikeExcel(TGridTableView* view)
    : QObject(view), m_view(view), m_previousEditKeyDown(view->OnEditKeyDown), m_previousKeyDown(view->OnKeyDown)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &TExpressGridKeyboardLikeExcel::Move);

    // A click that comes before the move after Enter is due must not be
    // undone by it: the move happens first.
    view->viewport()->installEventFilter(this);
    view->setTabKeyNavigation(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);

    view->OnEditKeyDown = [this](TGridTableView* v, QWidget* editor, int& key, Qt::KeyboardModifiers modifiers) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Ctrl+Enter or Shift+Enter in a multi-line editor breaks the
            // line there; the user goes on typing in the same cell.
            const bool lineBreak = (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) &&
                                   (qobject_cast<QPlainTextEdit*>(editor) || qobject_cast<QTextEdit*>(editor));
            if (!lineBreak) {
                m_moveFrom = v->currentIndex();
                m_timer.start();
            }
        } else if (key == Qt::Key_Right && modifiers == Qt::NoModifier) {
            auto* edit = qobject_cast<QLineEdit*>(editor);
            if (edit && !edit->hasSelectedText() && edit->cursorPosition() == edit->text().size())
                key = Qt::Key_Tab;
        }
        if (m_previousEditKeyDown)
            m_previousEditKeyDown(v, editor, key, modifiers);
    };
    view->OnKeyDown = [this](TGridTableView* v, int& key, Qt::KeyboardModifiers modifiers) {
        // A key typed before the move after Enter came due belongs to the
        // next row: move first.
        if (m_timer.isActive())
            Move();
        // Enter that an open editor let through belongs to the editor's move.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !v->IsEditing())
            Move();
        if (m_previousKeyDown)
            m_previousKeyDown(v, key, modifiers);
        if (key != 0 && IsCopyKey(key, modifiers)) {
            QApplication::clipboard()->setText(TabSeparatedText(v->ShownTable(TShownPart::SelectedBlock), false));
            key = 0;
        }
    };
}

bool TExpressGridKeyboardLikeExcel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && m_timer.isActive())
        Move();
    return QObject::eventFilter(watched, event);
}

void TExpressGridKeyboardLikeExcel::Move()
{
    m_timer.stop();
    const QModelIndex current = m_view->currentIndex();
    const bool movedElsewhere = m_moveFrom.isValid() && current != m_moveFrom;
    m_moveFrom = QPersistentModelIndex();
    if (!current.isValid() || movedElsewhere)
        return;
    const QModelIndex next = current.sibling(current.row() + 1, current.column());
    if (!next.isValid())
        return;
    QItemSelectionModel* selection = m_view->selectionModel();
    selection->select(current, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selection->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
    selection->select(next, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_view->SetMoveHighlight(next);
    m_view->scrollTo(next);
}
