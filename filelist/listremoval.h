#pragma once

#include <QObject>

class FileList;
class QAbstractItemView;
class WindowPointer;

// Trimming the list from the list view: the Delete key (with any Shift, Ctrl or Alt) and a double-click
// anywhere on the list remove the selected item. Neither acts while the window shows the wait pointer.
class ListRemoval : public QObject
{
    Q_OBJECT

public:
    ListRemoval(QAbstractItemView *view, FileList &list, const WindowPointer &pointer,
                QObject *parent = nullptr);

    // Removes the selected item, unless the window is busy or nothing is selected; the item that takes its
    // place becomes the selected one, so that Delete can be pressed again.
    void RemoveSelectedItem();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_view;
    FileList &m_list;
    const WindowPointer &m_pointer;
};
