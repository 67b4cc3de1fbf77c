#include "filelist/scanpacer.h"
#include "formfixture.h"
#include "platform/eventpump.h"
#include "sandboxtree.h"

#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// How a drag source offers its data: the actions it allows, and the keys held, which tell it which one
// to propose (none: a copy; Shift: a move; Alt: a link).
struct Source
{
    Qt::DropActions offered = Offered;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
};

// A drag as the window system delivers it: to the window, which finds the widget under the pointer. The
// drag enters at a point of the window and moves there; the action the window answers with, IgnoreAction
// when it refuses the data.
Qt::DropAction enterAndMove(QWidget &window, QPoint at, const QMimeData *data, Source source)
{
    QDragEnterEvent enter(at, source.offered, data, Qt::LeftButton, source.keys);
    QCoreApplication::sendEvent(window.windowHandle(), &enter);
    QDragMoveEvent move(at, source.offered, data, Qt::LeftButton, source.keys);
    QCoreApplication::sendEvent(window.windowHandle(), &move);
    return enter.isAccepted() && move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

// Drags the data over a point of the window and away again; the action the window answered with.
Qt::DropAction dragOver(QWidget &window, QPoint at, const QMimeData *data, Source source = {})
{
    const Qt::DropAction answer = enterAndMove(window, at, data, source);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.windowHandle(), &leave);
    return answer;
}

// Drags the data to a point of the window and drops it there; the action the drop was taken with,
// IgnoreAction when it was refused.
Qt::DropAction drop(QWidget &window, QPoint at, const QMimeData *data, Source source = {})
{
    enterAndMove(window, at, data, source);
    QDropEvent dropEvent(at, source.offered, data, Qt::LeftButton, source.keys);
    QCoreApplication::sendEvent(window.windowHandle(), &dropEvent);
    return dropEvent.isAccepted() ? dropEvent.dropAction() : Qt::IgnoreAction;
}

// The window on screen: drags reach the widgets of a shown window only.
// A point over the list's items, in the window's coordinates.
QPoint overItems(Form1 &form)
{
    return form.ListView1->viewport()->mapTo(&form, QPoint(30, 30));
}

// Runs the action once, the first time the window processes its events (as a scan lets it do) after the
// list has received an item; the returned timer watches for that moment.
std::unique_ptr<QTimer> onceListed(const FileList &list, std::function<void()> action)
{
    auto watch = std::make_unique<QTimer>();
    watch->setInterval(0);
    QObject::connect(watch.get(), &QTimer::timeout, [timer = watch.get(), &list, action = std::move(action)] {
        if (list.Count() > 0) {
            timer->stop();
            action();
        }
    });
    watch->start();
    return watch;
}

} // namespace

class TestFileDrop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ScanPacer::setInterval(0); }

    void dataWithoutLocalFilesIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("picture") << QStringLiteral("picture");
        QTest::newRow("web address") << QStringLiteral("web");
    }

    void dataWithoutLocalFilesIsRefused()
    {
        QFETCH(QString, kind);
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        QMimeData data;
        if (kind == QLatin1String("text"))
            data.setText(QStringLiteral("/etc/hostname"));
        else if (kind == QLatin1String("picture"))
            data.setImageData(QImage(4, 4, QImage::Format_RGB32));
        else
            data.setUrls({QUrl(QStringLiteral("https://tarnwick.example/a.heic"))});
        QCOMPARE(dragOver(form, overItems(form), &data), Qt::IgnoreAction);
        QCOMPARE(drop(form, overItems(form), &data), Qt::IgnoreAction);
        QTest::qWait(0);
        QCOMPARE(form.fileList().Count(), 0);
    }

    // Whatever action the drag source proposes, the list takes the drop as a copy (a source that sees its
    // drag end as a move deletes the originals), over its items and over its column header alike. A source
    // that allows no copy is refused.
    void everyDropIsTakenAsACopyAnywhereOnTheList_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<Qt::DropActions>("offered");
        QTest::addColumn<Qt::KeyboardModifiers>("keys");
        QTest::addColumn<Qt::DropAction>("taken");
        const Qt::DropActions copyOrMove = Qt::CopyAction | Qt::MoveAction;
        const QString items = QStringLiteral("items");
        const QString header = QStringLiteral("header");
        QTest::newRow("items, a copy proposed")
            << items << Offered << Qt::KeyboardModifiers() << Qt::CopyAction;
        QTest::newRow("items, a move proposed")
            << items << Offered << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::CopyAction;
        QTest::newRow("items, a link proposed")
            << items << Offered << Qt::KeyboardModifiers(Qt::AltModifier) << Qt::CopyAction;
        QTest::newRow("header, a copy proposed")
            << header << copyOrMove << Qt::KeyboardModifiers() << Qt::CopyAction;
        QTest::newRow("header, a move proposed")
            << header << copyOrMove << Qt::KeyboardModifiers(Qt::ShiftModifier) << Qt::CopyAction;
        QTest::newRow("items, only a move allowed")
            << items << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers() << Qt::IgnoreAction;
        QTest::newRow("header, only a move allowed")
            << header << Qt::DropActions(Qt::MoveAction) << Qt::KeyboardModifiers() << Qt::IgnoreAction;
    }

    void everyDropIsTakenAsACopyAnywhereOnTheList()
    {
        QFETCH(QString, where);
        QFETCH(Qt::DropActions, offered);
        QFETCH(Qt::KeyboardModifiers, keys);
        QFETCH(Qt::DropAction, taken);
        SandboxTree tree;
        const QString photo = tree.file(QStringLiteral("IMG_0001.HEIC"));
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        QHeaderView *header = form.ListView1->header();
        const QPoint at = where == QLatin1String("header") ? header->mapTo(&form, header->rect().center())
                                                           : overItems(form);
        std::unique_ptr<QMimeData> data(filesData({photo}));
        QCOMPARE(dragOver(form, at, data.get(), {offered, keys}), taken);
        QCOMPARE(drop(form, at, data.get(), {offered, keys}), taken);
        QTest::qWait(0);
        QCOMPARE(form.fileList().items(), taken == Qt::CopyAction ? QStringList{photo} : QStringList());
    }

    // Pipes, sockets and devices are left out without a word, also behind a link or inside a dropped
    // folder: the converter would wait on a pipe for ever.
    void pipesAreLeftOut()
    {
        SandboxTree tree;
        const QString photo = tree.file(QStringLiteral("a.heic"));
        const QString inFolder = tree.file(QStringLiteral("photos/b.heic"));
        for (const char *name : {"pipe.heic", "photos/pipe.heic"})
            tree.pipe(QLatin1String(name));
        tree.link(QStringLiteral("pipe.heic"), QStringLiteral("link.heic"));
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        std::unique_ptr<QMimeData> data(
            filesData({tree.path(QStringLiteral("pipe.heic")), photo, tree.path(QStringLiteral("link.heic")),
                       QStringLiteral("/dev/null"), tree.path(QStringLiteral("photos"))}));
        QCOMPARE(drop(form, overItems(form), data.get()), Qt::CopyAction);
        QTRY_COMPARE(form.fileList().items(), (QStringList{photo, inFolder}));
        QVERIFY(fixture.shell.messages.isEmpty());
    }

    void droppedFilesAndFoldersKeepTheirOrder()
    {
        SandboxTree tree;
        const QString first = tree.file(QStringLiteral("notes.txt"));
        const QString inFolder = tree.file(QStringLiteral("photos/a.heic"));
        const QString below = tree.file(QStringLiteral("photos/trip/b.jpg"));
        tree.file(QStringLiteral("photos/~lock.heic"));
        tree.file(QStringLiteral("photos/.hidden.heic"));
        tree.folder(QStringLiteral("empty"));
        const QString second = tree.file(QStringLiteral("IMG_0001.HEIC"));
        const QString missing = tree.path(QStringLiteral("not-there.heic"));
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        form.fileList().Add(second);

        std::unique_ptr<QMimeData> data(filesData({first, tree.path(QStringLiteral("photos")),
                                                   tree.path(QStringLiteral("empty")), second, missing}));
        QCOMPARE(dragOver(form, overItems(form), data.get()), Qt::CopyAction);
        QCOMPARE(drop(form, overItems(form), data.get()), Qt::CopyAction);
        // Files as they are, even unknown or already listed ones; folders with their trees, in drop order.
        const QStringList expected = {second, first, inFolder, below, second, missing};
        QTRY_COMPARE(form.fileList().items(), expected);
        QVERIFY(fixture.shell.messages.isEmpty());
        QCOMPARE(form.pointer().value(), MousePointer::Default);
    }

    void twoDroppedFoldersAddEachTreeOnce()
    {
        SandboxTree tree;
        const QString a = tree.file(QStringLiteral("one/a.heic"));
        const QString b = tree.file(QStringLiteral("one/two/b.heic"));
        const QString c = tree.file(QStringLiteral("three/c.heic"));
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        std::unique_ptr<QMimeData> data(
            filesData({tree.path(QStringLiteral("one")), tree.path(QStringLiteral("three"))}));
        QCOMPARE(drop(form, overItems(form), data.get()), Qt::CopyAction);
        QTRY_COMPARE(form.fileList().items(), (QStringList{a, b, c}));
        // Paths given on the command line take the same road.
        form.addPaths({tree.path(QStringLiteral("three")), a});
        QCOMPARE(form.fileList().items(), (QStringList{a, b, c, c, a}));
    }

    // A drop shows no wait pointer, so Clear List works while a dropped folder's files are being added (the
    // window works between folders); the scan goes on and adds the files it had not reached yet, each once.
    void clearingTheListDuringADropLetsTheScanGoOn()
    {
        SandboxTree tree;
        tree.fileInEachFolder(10);
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        int clearedAway = 0;
        const auto watch = onceListed(form.fileList(), [&] {
            clearedAway = form.fileList().Count();
            form.PushButton6->click();
        });
        std::unique_ptr<QMimeData> data(filesData({tree.root()}));
        QCOMPARE(drop(form, overItems(form), data.get()), Qt::CopyAction);
        QTRY_VERIFY(clearedAway > 0 && form.fileList().Count() == 10 - clearedAway);
        QVERIFY(clearedAway < 10);
        const QStringList items = form.fileList().items();
        QCOMPARE(QSet<QString>(items.cbegin(), items.cend()).size(), items.size());
        for (const QString &item : items)
            QVERIFY(tree.allFiles().contains(item));
        QVERIFY(fixture.shell.messages.isEmpty());
    }

    void closingTheWindowDuringADropEndsIt()
    {
        SandboxTree tree;
        tree.fileInEachFolder(20);
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        std::unique_ptr<QMimeData> data(filesData({tree.root()}));
        QCOMPARE(drop(form, overItems(form), data.get()), Qt::CopyAction);
        // Closed once the scan, run from the event loop, has added its first file: it ends quietly there.
        const auto watch = onceListed(form.fileList(), [&] { form.close(); });
        QTRY_VERIFY(EventPump::shutdownRequested());
        QVERIFY(form.fileList().Count() >= 1 && form.fileList().Count() < 20);
        QVERIFY(fixture.shell.messages.isEmpty());
    }
};

QTEST_MAIN(TestFileDrop)
#include "tst_filedrop.moc"
