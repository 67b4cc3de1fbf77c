#include "filelist/filedroptarget.h"

#include <QAbstractItemView>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

FileDropTarget::FileDropTarget(QAbstractItemView *view, Handler handler)
    : QObject(view), m_handler(std::move(handler))
{
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    view->setDropIndicatorShown(false);
    // The items' area and the rest of the list: a drag over the column header or a scroll bar reaches the
    // view itself.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
}

QStringList FileDropTarget::localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    }
    return paths;
}

bool FileDropTarget::acceptAsCopy(QDropEvent *event)
{
    // Whatever the source proposes: a file manager whose drag ends as a move deletes the originals. So a
    // source that allows no copy is refused, as is data without local files.
    if (localPaths(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptAsCopy(static_cast<QDragMoveEvent *>(event));
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (acceptAsCopy(drop)) {
            const QStringList paths = localPaths(drop->mimeData());
            QMetaObject::invokeMethod(
                this, [this, paths] { m_handler(paths); }, Qt::QueuedConnection);
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
