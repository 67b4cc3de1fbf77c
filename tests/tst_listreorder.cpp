#include "filelist/listreorder.h"
#include "shownlist.h"
#include "testfiles.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList ABC = ShownList::abc();

} // namespace

// Drag-to-reorder on the list, with real mouse events.
class TestListReorder : public QObject
{
    Q_OBJECT

private slots:
    // Items A, B, C: C is picked up and dragged over B, then A. The pointer shows drag.ico while an item is
    // held when the file is there, the arrow when it is missing or broken; the reorder works alike.
    void draggingMovesTheTextOnePositionPerItem_data()
    {
        QTest::addColumn<QByteArray>("dragIcon");
        QTest::addColumn<Qt::CursorShape>("heldPointer");
        QTest::newRow("drag.ico") << ShownList::dragIconFile() << Qt::BitmapCursor;
        QTest::newRow("missing") << QByteArray() << Qt::ArrowCursor;
        QTest::newRow("broken") << QByteArray("\0\0\1\0not an icon", 15) << Qt::ArrowCursor;
    }

    void draggingMovesTheTextOnePositionPerItem()
    {
        QFETCH(QByteArray, dragIcon);
        QFETCH(Qt::CursorShape, heldPointer);
        QVERIFY(!ShownList::dragIconFile().isEmpty());
        ShownList list;
        list.show(ABC, dragIcon);
        ListReorder &reorder = list.form->listReorder();

        list.press(3);
        QCOMPARE(list.view->cursor().shape(), heldPointer);
        QCOMPARE(reorder.draggedPosition(), 3);
        QVERIFY(reorder.held());
        list.moveOver(2);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/C.heic"_s, u"/p/B.heic"_s}));
        QCOMPARE(list.selected(), 2);
        list.moveOver(1);
        QCOMPARE(list.items(), (QStringList{u"/p/C.heic"_s, u"/p/A.heic"_s, u"/p/B.heic"_s}));
        QCOMPARE(list.selected(), 1);
        list.release(1);
        QVERIFY(!reorder.held());
        QCOMPARE(list.view->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(reorder.draggedPosition(), 1);
        QVERIFY(!list.view->dragEnabled());
        QVERIFY(list.fixture.shell.messages.isEmpty());

        // The picture is read again at every click.
        QVERIFY(TestFiles::writeFile(list.fixture.applicationFolder() + u"/drag.ico"_s,
                                     ShownList::dragIconFile()));
        list.press(2);
        QCOMPARE(list.view->cursor().shape(), Qt::BitmapCursor);
        list.release(2);
    }

    void identicalTextsNeverSwap()
    {
        ShownList list;
        list.show({u"/p/A.heic"_s, u"/p/A.heic"_s, u"/p/B.heic"_s});
        list.press(2);
        list.moveOver(1);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/A.heic"_s, u"/p/B.heic"_s}));
        QCOMPARE(list.selected(), 2);
        QCOMPARE(list.form->listReorder().draggedPosition(), 2);
        list.moveOver(3);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/B.heic"_s, u"/p/A.heic"_s}));
        QCOMPARE(list.selected(), 3);
    }

    void movesWithoutAHeldButtonSwapNothing()
    {
        ShownList list;
        list.show(ABC);
        list.click(3);
        list.moveOver(2);
        list.moveOver(1);
        QCOMPARE(list.items(), ABC);
        QCOMPARE(list.selected(), 3);

        // A later press carries on with the item picked up before.
        list.pressAt(list.at(3) + QPoint(0, 40));
        list.moveOver(2);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/C.heic"_s, u"/p/B.heic"_s}));
    }

    void pointerRuleHoldsWhileDragging()
    {
        ShownList list;
        list.show(ABC);
        QTest::mouseMove(list.form->PushButton1, QPoint(3, 3));
        QCOMPARE(list.form->pointer().value(), MousePointer::Custom);
        list.press(3);
        list.moveOver(2);
        QCOMPARE(list.form->pointer().value(), MousePointer::Default);
        list.release(2);

        // A busy window keeps its wait pointer, and reordering is not refused.
        list.form->pointer().set(MousePointer::Wait);
        list.press(1);
        list.moveOver(2);
        QCOMPARE(list.form->pointer().value(), MousePointer::Wait);
        QCOMPARE(list.items(), (QStringList{u"/p/C.heic"_s, u"/p/A.heic"_s, u"/p/B.heic"_s}));
    }

    // A swap with the pointer within one row of the list's top or bottom edge scrolls one row that way,
    // so that the next item comes under the pointer: the dragged text goes on travelling one position per
    // move and the items it passes keep their order. Elsewhere, at the ends of the list, or without a swap,
    // nothing scrolls.
    void swapNearAnEdgeScrollsOneRow_data()
    {
        QTest::addColumn<QString>("start"); // where the list is scrolled: top, middle, bottom
        QTest::addColumn<QString>("edge");  // where the pointer goes: top, middle, bottom
        QTest::addColumn<bool>("duplicates");
        QTest::addColumn<int>("direction"); // -1 the list scrolls up, +1 down
        // clang-format off
        QTest::newRow("top edge") << "middle" << "top" << false << -1;
        QTest::newRow("bottom edge") << "top" << "bottom" << false << 1;
        QTest::newRow("bottom edge, scrolled") << "middle" << "bottom" << false << 1;
        QTest::newRow("middle") << "middle" << "middle" << false << 0;
        QTest::newRow("first item at the top") << "top" << "top" << false << 0;
        QTest::newRow("last item at the bottom") << "bottom" << "bottom" << false << 0;
        QTest::newRow("no swap") << "middle" << "top" << true << 0;
        // clang-format on
    }

    void swapNearAnEdgeScrollsOneRow()
    {
        QFETCH(QString, start);
        QFETCH(QString, edge);
        QFETCH(bool, duplicates);
        QFETCH(int, direction);
        QStringList items;
        for (int i = 1; i <= 40; ++i)
            items.append(duplicates ? u"/p/same.heic"_s : u"/p/%1.heic"_s.arg(i));
        ShownList list;
        list.show(items);
        QScrollBar *scrollBar = list.view->verticalScrollBar();
        if (start == u"middle")
            list.view->scrollTo(list.view->model()->index(20, 0), QAbstractItemView::PositionAtTop);
        else if (start == u"bottom")
            list.view->scrollToBottom();
        const int height = list.viewport()->height();
        const int rowHeight = list.view->visualRect(list.view->model()->index(0, 0)).height();
        int y = edge == u"top" ? 2 : edge == u"middle" ? height / 2 : height - 2;
        if (!list.view->indexAt(QPoint(10, y)).isValid()) // the blank below the last item
            y = list.view->visualRect(list.view->model()->index(39, 0)).bottom() - 1;
        QVERIFY(y < rowHeight || y >= height - rowHeight || edge == u"middle");
        const QPoint pointer(10, y);
        const int hit = list.view->indexAt(pointer).row() + 1;
        const int picked = edge == u"top" ? hit + 1 : hit - 1;
        const int scrolledBefore = scrollBar->value();

        list.press(picked);
        list.moveTo(pointer);
        const int scrolled = scrollBar->value() - scrolledBefore;
        QCOMPARE(scrolled > 0 ? 1 : scrolled < 0 ? -1 : 0, direction);
        QCOMPARE(list.view->indexAt(pointer).row() + 1, hit + direction);
        // Two more moves on the same spot carry the text on, one position each.
        list.moveTo(pointer + QPoint(1, 0));
        list.moveTo(pointer);

        QStringList expected = items;
        expected.move(picked - 1, hit - 1 + 2 * direction);
        QCOMPARE(list.items(), expected);
        QCOMPARE(list.selected(), duplicates ? picked : hit + 2 * direction);
    }

    // Beyond the list's edges no item is under the pointer: moves below its bottom edge, or up over its
    // header and the window above it, swap nothing and scroll nothing, however far they go.
    void movesBeyondTheListSwapNothing_data()
    {
        QTest::addColumn<int>("firstShown"); // the item at the top of the list
        QTest::addColumn<int>("picked");
        QTest::addColumn<int>("passed");    // the item moved over inside the list
        QTest::addColumn<int>("direction"); // 1 on below the bottom edge, -1 on above the top edge
        QTest::newRow("below the bottom edge") << 1 << 1 << 2 << 1;
        QTest::newRow("above the top edge") << 21 << 23 << 22 << -1;
    }

    void movesBeyondTheListSwapNothing()
    {
        QFETCH(int, firstShown);
        QFETCH(int, picked);
        QFETCH(int, passed);
        QFETCH(int, direction);
        QStringList items;
        for (int i = 1; i <= 40; ++i)
            items.append(u"/p/F%1.heic"_s.arg(i, 2, 10, QLatin1Char('0')));
        ShownList list;
        list.show(items);
        list.view->scrollTo(list.view->model()->index(firstShown - 1, 0), QAbstractItemView::PositionAtTop);
        list.press(picked);
        list.moveOver(passed);
        QStringList expected = items;
        expected.move(picked - 1, passed - 1);
        QCOMPARE(list.items(), expected);
        const int scrolled = list.view->verticalScrollBar()->value();

        const int edge = direction > 0 ? list.viewport()->height() : -1; // the first row of pixels outside
        for (int beyond : {0, 15, 40, 60})
            list.moveTo(QPoint(10, edge + direction * beyond));
        list.releaseAt(QPoint(10, edge + direction * 60));
        QCOMPARE(list.items(), expected);
        QCOMPARE(list.selected(), passed);
        QCOMPARE(list.view->verticalScrollBar()->value(), scrolled);
    }

    void removedItemIsNoLongerPickedUp()
    {
        ShownList list;
        list.show(ABC);
        list.click(3);
        QTest::keyClick(list.view, Qt::Key_Delete);
        QCOMPARE(list.form->listReorder().draggedPosition(), 0);
        // A press on empty space and a move over the items swap nothing.
        list.pressAt(QPoint(10, list.viewport()->height() - 5));
        list.moveOver(1);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/B.heic"_s}));
        list.release(1);

        list.click(2);
        list.form->PushButton6->click();
        QCOMPARE(list.form->listReorder().draggedPosition(), 0);
        QVERIFY(list.fixture.shell.messages.isEmpty());
    }
};

QTEST_MAIN(TestListReorder)
#include "tst_listreorder.moc"
