#include "filelist/listreorder.h"

#include "filelist/filelist.h"
#include "foundation/cursorfile.h"
#include "foundation/errortrap.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScrollBar>

ListReorder::ListReorder(QAbstractItemView *view, FileList &list, QString dragIconPath, QObject *parent)
    : QObject(parent), m_view(view), m_list(list), m_dragIconPath(std::move(dragIconPath))
{
    m_view->setDragEnabled(false);
    m_view->viewport()->installEventFilter(this);
    // The view selects the pressed item first; the item click then picks up the selection.
    connect(m_view, &QAbstractItemView::pressed, this, [this] { pickUpClickedItem(); });
}

void ListReorder::pickUpClickedItem()
{
    // Read again at every click, so a replaced picture shows at once; without one the pointer is the arrow.
    try {
        m_view->setCursor(loadCursorFile(m_dragIconPath));
    } catch (const StepFailure &) {
        m_view->setCursor(Qt::ArrowCursor);
    }
    m_view->setDragEnabled(false);
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    m_dragged = selected.isEmpty() ? QModelIndex() : selected.first();
}

void ListReorder::hold()
{
    if (!m_held) {
        // The view's own scrolling toward the current item would fight the one-row scroll of a swap.
        m_viewAutoScroll = m_view->hasAutoScroll();
        m_view->setAutoScroll(false);
    }
    m_held = true;
}

void ListReorder::release()
{
    if (m_held)
        m_view->setAutoScroll(m_viewAutoScroll);
    m_held = false;
    m_view->setCursor(Qt::ArrowCursor);
}

void ListReorder::moveTo(const QPoint &position)
{
    if (!m_held)
        return;
    // Outside the list there is no item under the pointer (the view would answer with rows scrolled out of
    // sight there, far from the dragged one).
    const QModelIndex hit =
        m_view->viewport()->rect().contains(position) ? m_view->indexAt(position) : QModelIndex();
    if (!m_dragged.isValid() || !hit.isValid())
        return;
    // Identical texts never swap: the move would change nothing the user could see.
    if (m_list.Text(m_dragged.row() + 1) == m_list.Text(hit.row() + 1))
        return;
    swapWith(hit);
    scrollPastEdge(position, hit);
}

void ListReorder::swapWith(const QModelIndex &hit)
{
    m_list.SwapTexts(m_dragged.row() + 1, hit.row() + 1);
    m_view->selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect);
    m_dragged = hit;
}

void ListReorder::scrollPastEdge(const QPoint &position, const QModelIndex &hit)
{
    // Within one row of the viewport's top or bottom edge the list scrolls one row that way: the next item
    // comes into view under the pointer, so the dragged text goes on travelling one position at a time.
    // (Bringing it wholly into view could scroll two rows past a half-shown last row, and the next swap
    // would skip an item.)
    const int rowHeight = m_view->visualRect(hit).height();
    int direction = 0;
    if (position.y() < rowHeight && hit.row() > 0)
        direction = -1;
    else if (position.y() >= m_view->viewport()->height() - rowHeight && hit.row() + 1 < m_list.Count())
        direction = 1;
    if (direction == 0)
        return;
    QScrollBar *scrollBar = m_view->verticalScrollBar();
    const int oneRow = m_view->verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight;
    scrollBar->setValue(scrollBar->value() + direction * oneRow);
}

bool ListReorder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        hold();
        break;
    case QEvent::MouseButtonRelease:
        release();
        break;
    case QEvent::MouseMove:
        moveTo(static_cast<QMouseEvent *>(event)->position().toPoint());
        // While held, the moves belong to the reorder: the view's own drag-selection stays out of it.
        return m_held;
    default:
        break;
    }
    return false;
}
