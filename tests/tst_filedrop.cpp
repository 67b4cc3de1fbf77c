#include "filelist/scanpacer.h"
#include "formfixture.h"
#include "platform/eventpump.h"
#include "sandboxtree.h"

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

// Drags the data over the list as the window system delivers it; true when the list would take it.
bool dragOver(QWidget *viewport, const QMimeData *data)
{
    QDragEnterEvent enter(QPoint(20, 20), Offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(QPoint(30, 30), Offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    return enter.isAccepted() && move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
}

// Releases the data over the list, after dragging it there (Qt delivers a drop only to the widget that
// took the drag's entry); true when the list took the drop.
bool drop(QWidget *viewport, const QMimeData *data)
{
    dragOver(viewport, data);
    QDropEvent dropEvent(QPointF(30, 30), Offered, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &dropEvent);
    return dropEvent.isAccepted();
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
        Form1 &form = fixture.load();
        QMimeData data;
        if (kind == QLatin1String("text"))
            data.setText(QStringLiteral("/etc/hostname"));
        else if (kind == QLatin1String("picture"))
            data.setImageData(QImage(4, 4, QImage::Format_RGB32));
        else
            data.setUrls({QUrl(QStringLiteral("https://tarnwick.example/a.heic"))});
        QVERIFY(!dragOver(form.ListView1->viewport(), &data));
        QVERIFY(!drop(form.ListView1->viewport(), &data));
        QTest::qWait(0);
        QCOMPARE(form.fileList().Count(), 0);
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
        Form1 &form = fixture.load();
        form.fileList().Add(second);

        std::unique_ptr<QMimeData> data(filesData({first, tree.path(QStringLiteral("photos")),
                                                   tree.path(QStringLiteral("empty")), second, missing}));
        QVERIFY(dragOver(form.ListView1->viewport(), data.get()));
        QVERIFY(drop(form.ListView1->viewport(), data.get()));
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
        Form1 &form = fixture.load();
        std::unique_ptr<QMimeData> data(
            filesData({tree.path(QStringLiteral("one")), tree.path(QStringLiteral("three"))}));
        QVERIFY(drop(form.ListView1->viewport(), data.get()));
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
        Form1 &form = fixture.load();
        int clearedAway = 0;
        const auto watch = onceListed(form.fileList(), [&] {
            clearedAway = form.fileList().Count();
            form.PushButton6->click();
        });
        std::unique_ptr<QMimeData> data(filesData({tree.root()}));
        QVERIFY(drop(form.ListView1->viewport(), data.get()));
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
        Form1 &form = fixture.load();
        form.show();
        std::unique_ptr<QMimeData> data(filesData({tree.root()}));
        QVERIFY(drop(form.ListView1->viewport(), data.get()));
        // Closed once the scan, run from the event loop, has added its first file: it ends quietly there.
        const auto watch = onceListed(form.fileList(), [&] { form.close(); });
        QTRY_VERIFY(EventPump::shutdownRequested());
        QVERIFY(form.fileList().Count() >= 1 && form.fileList().Count() < 20);
        QVERIFY(fixture.shell.messages.isEmpty());
    }
};

QTEST_MAIN(TestFileDrop)
#include "tst_filedrop.moc"
