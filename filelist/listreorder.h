#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

class FileList;
class QAbstractItemView;

// Drag-to-reorder on the list view. A press on an item picks its text up; while a button is held, every
// item the pointer passes over swaps texts with it, so the text travels one position per item passed.
// Installed on the view's viewport; the list's own drag-out stays off.
class ListReorder : public QObject
{
    Q_OBJECT

public:
    // dragIconPath names the picture of the list's pointer while an item is picked up.
    ListReorder(QAbstractItemView *view, FileList &list, QString dragIconPath, QObject *parent = nullptr);

    // The clicked item, now the selected one, is picked up, with the drag pointer over the list.
    void pickUpClickedItem();
    // A button went down over the list: the picked-up item travels with the pointer from now on.
    void hold();
    // Ends the hold; the list's pointer becomes the arrow. The picked-up item stays picked up.
    void release();
    // One pointer move at a position in viewport coordinates; beyond the viewport it swaps nothing.
    void moveTo(const QPoint &position);

    bool held() const { return m_held; }
    // The position of the picked-up item, 0 for none (also once it was removed from the list).
    int draggedPosition() const { return m_dragged.isValid() ? m_dragged.row() + 1 : 0; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void swapWith(const QModelIndex &hit);
    void scrollPastEdge(const QPoint &position, const QModelIndex &hit);

    QAbstractItemView *m_view;
    FileList &m_list;
    QString m_dragIconPath;
    bool m_held = false;
    bool m_viewAutoScroll = true;
    QPersistentModelIndex m_dragged;
};
