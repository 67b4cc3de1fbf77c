/*
 * Turns a Delete key press on the view, or a double-click on its viewport, into removing the first
 * selected row from the FileList. Both events are consumed, and the selection then moves to the
 * row that takes the removed one's place.
 */
#include "filelist/listremoval.h"

#include "filelist/filelist.h"
#include "foundation/windowpointer.h"

#include <QAbstractItemView>
#include <QKeyEvent>

ListRemoval::ListRemoval(QAbstractItemView *view, FileList &list, const WindowPointer &pointer,
                         QObject *parent)
    : QObject(parent), m_view(view), m_list(list), m_pointer(pointer)
{
    m_view->installEventFilter(this);
    // Mouse events arrive at the viewport rather than at the view, so both need the filter.
    m_view->viewport()->installEventFilter(this);
}

void ListRemoval::RemoveSelectedItem()
{
    // A busy window walks the list by position: its items stay where they are.
    if (m_pointer.isWait())
        return;
    const QModelIndexList selected = m_view->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Rows count from 0 and positions from 1, and only the first selected row is removed.
    const int position = selected.first().row() + 1;
    m_list.Remove(position);
    if (m_list.Count() > 0) {
        // Clamped to the new end: removing position 3 of 3 leaves 2 items, so row 1 becomes
        // selected.
        const QModelIndex next = m_list.index(qMin(position, m_list.Count()) - 1, 0);
        m_view->selectionModel()->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect);
    }
}

bool ListRemoval::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        RemoveSelectedItem();
        return true;
    }
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        RemoveSelectedItem();
        return true;
    }
    return false;
}
