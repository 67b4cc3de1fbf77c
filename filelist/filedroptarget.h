#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QDropEvent;
class QMimeData;

// Makes a list view, header and all, accept files and folders dragged from the desktop, always as a copy:
// data without local files, or from a source that allows no copy, is refused while it is dragged, and a
// drop hands the dropped paths, in their order, to the handler. The handler runs just after the drop has
// been accepted, so a long folder scan never keeps the drag source waiting.
class FileDropTarget : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const QStringList &paths)>;

    FileDropTarget(QAbstractItemView *view, Handler handler);

    // The local paths that dragged data offers, in order; none for text, pictures or remote addresses.
    static QStringList localPaths(const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes a drag or a drop as a copy; false when it refuses it.
    static bool acceptAsCopy(QDropEvent *event);

    Handler m_handler;
};
