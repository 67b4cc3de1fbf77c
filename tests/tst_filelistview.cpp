#include "filelist/listreorder.h"
#include "formfixture.h"
#include "testfiles.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList ABC = {u"/p/A.heic"_s, u"/p/B.heic"_s, u"/p/C.heic"_s};

QByteArray dragIconFile()
{
    return TestFiles::sourceFile(u"dist/drag.ico"_s);
}

// A window on screen (mouse moves reach only a shown window) holding the given items.
struct ShownList
{
    FormFixture fixture;
    Form1 *form = nullptr;
    QTreeView *view = nullptr;
    bool pressed = false;

    void show(const QStringList &items, const QByteArray &dragIcon = dragIconFile())
    {
        if (!dragIcon.isNull())
            QVERIFY(TestFiles::writeFile(fixture.applicationFolder() + u"/drag.ico"_s, dragIcon));
        form = &fixture.load();
        view = form->ListView1;
        for (const QString &item : items)
            form->fileList().Add(item);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    QWidget *viewport() const { return view->viewport(); }
    QStringList items() const { return form->fileList().items(); }
    QPoint at(int position) const { return view->visualRect(view->model()->index(position - 1, 0)).center(); }
    int selected() const
    {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? 0 : rows.first().row() + 1;
    }

    // Test events remember a held button: every press is released, at the latest when the test ends.
    ~ShownList()
    {
        if (pressed)
            QTest::mouseRelease(viewport(), Qt::LeftButton);
    }

    void pressAt(QPoint point)
    {
        QTest::mousePress(viewport(), Qt::LeftButton, {}, point);
        pressed = true;
    }
    void press(int position) { pressAt(at(position)); }
    void moveOver(int position) { QTest::mouseMove(viewport(), at(position)); }
    void release(int position)
    {
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, at(position));
        pressed = false;
    }
    // What the window system sends for a double-click: press, release, double-click, release.
    void doubleClick(QPoint point)
    {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point);
    }
    void click(int position)
    {
        press(position);
        release(position);
    }
};

} // namespace

class TestFileListView : public QObject
{
    Q_OBJECT

private slots:
    void listIsAReportViewWithOneColumn()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        QTreeView *view = form.ListView1;
        QVERIFY(!view->isHeaderHidden());
        QVERIFY(!view->rootIsDecorated());
        QCOMPARE(view->model()->columnCount(), 1);
        QCOMPARE(view->model()->headerData(0, Qt::Horizontal).toString(), u"HEIC File(s)"_s);
        QCOMPARE(view->header()->sectionSize(0), 467);
        QCOMPARE(view->font().family(), u"Arial"_s);
        QCOMPARE(view->font().pointSizeF(), 9.0);
        QVERIFY(view->font().bold());
        QCOMPARE(view->toolTip(), u"Drag and drop files here. Double-click item to remove it. Move | line to "
                                  "right and out of window to reveal full names."_s);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!view->dragEnabled());
        QCOMPARE(form.fileList().Count(), 0);
    }

    // Items A, B, C: C is picked up and dragged over B, then A. The pointer shows drag.ico while an item is
    // held when the file is there, the arrow when it is missing or broken; the reorder works alike.
    void draggingMovesTheTextOnePositionPerItem_data()
    {
        QTest::addColumn<QByteArray>("dragIcon");
        QTest::addColumn<Qt::CursorShape>("heldPointer");
        QTest::newRow("drag.ico") << dragIconFile() << Qt::BitmapCursor;
        QTest::newRow("missing") << QByteArray() << Qt::ArrowCursor;
        QTest::newRow("broken") << QByteArray("\0\0\1\0not an icon", 15) << Qt::ArrowCursor;
    }

    void draggingMovesTheTextOnePositionPerItem()
    {
        QFETCH(QByteArray, dragIcon);
        QFETCH(Qt::CursorShape, heldPointer);
        QVERIFY(!dragIconFile().isEmpty());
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
        QVERIFY(TestFiles::writeFile(list.fixture.applicationFolder() + u"/drag.ico"_s, dragIconFile()));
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
        QTest::mouseMove(list.viewport(), pointer);
        const int scrolled = scrollBar->value() - scrolledBefore;
        QCOMPARE(scrolled > 0 ? 1 : scrolled < 0 ? -1 : 0, direction);
        QCOMPARE(list.view->indexAt(pointer).row() + 1, hit + direction);
        // Two more moves on the same spot carry the text on, one position each.
        QTest::mouseMove(list.viewport(), pointer + QPoint(1, 0));
        QTest::mouseMove(list.viewport(), pointer);

        QStringList expected = items;
        expected.move(picked - 1, hit - 1 + 2 * direction);
        QCOMPARE(list.items(), expected);
        QCOMPARE(list.selected(), duplicates ? picked : hit + 2 * direction);
    }

    void deleteAndDoubleClickRemoveTheSelectedItem_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Delete") << "delete";
        QTest::newRow("Shift+Ctrl+Alt+Delete") << "delete with modifiers";
        QTest::newRow("double-click on the item") << "double-click";
    }

    void deleteAndDoubleClickRemoveTheSelectedItem()
    {
        QFETCH(QString, trigger);
        ShownList list;
        list.show(ABC);
        const auto remove = [&](int position) {
            if (trigger == u"delete")
                QTest::keyClick(list.view, Qt::Key_Delete);
            else if (trigger == u"delete with modifiers")
                QTest::keyClick(list.view, Qt::Key_Delete,
                                Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            else
                list.doubleClick(list.at(position));
        };
        list.click(2);
        remove(2);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/C.heic"_s}));
        // The item that took its place is selected: the next removal takes it.
        QCOMPARE(list.selected(), 2);
        remove(2);
        QCOMPARE(list.items(), QStringList{u"/p/A.heic"_s});
        remove(1);
        QVERIFY(list.items().isEmpty());
        remove(1); // an empty list: nothing happens
        QVERIFY(list.items().isEmpty());
        QVERIFY(list.fixture.shell.messages.isEmpty());
    }

    void doubleClickOnBlankSpaceRemovesNothing()
    {
        ShownList list;
        list.show(ABC);
        list.click(2);
        // The first click on blank space clears the selection, as the user sees.
        list.doubleClick(QPoint(10, list.viewport()->height() - 5));
        QCOMPARE(list.items(), ABC);
        QCOMPARE(list.selected(), 0);
    }

    void otherKeysRemoveNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
        QTest::newRow("period") << int(Qt::Key_Period);
        QTest::newRow("D") << int(Qt::Key_D);
        QTest::newRow("Insert") << int(Qt::Key_Insert);
    }

    void otherKeysRemoveNothing()
    {
        QFETCH(int, key);
        ShownList list;
        list.show(ABC);
        list.click(2);
        QTest::keyClick(list.view, Qt::Key(key));
        QCOMPARE(list.items(), ABC);
    }

    void busyWindowKeepsItsList_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Delete") << "delete";
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("Clear List") << "clear";
    }

    void busyWindowKeepsItsList()
    {
        QFETCH(QString, trigger);
        ShownList list;
        list.show(ABC);
        list.click(2);
        list.form->pointer().set(MousePointer::Wait);
        if (trigger == u"delete")
            QTest::keyClick(list.view, Qt::Key_Delete);
        else if (trigger == u"double-click")
            list.doubleClick(list.at(2));
        else
            list.form->PushButton6->click();
        QCOMPARE(list.items(), ABC);
        QVERIFY(list.fixture.shell.messages.isEmpty());

        list.form->pointer().set(MousePointer::Default);
        list.form->PushButton6->click();
        QVERIFY(list.items().isEmpty());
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

QTEST_MAIN(TestFileListView)
#include "tst_filelistview.moc"
