/*
 * Drives the form's list view through the ShownList helper, which shows the items of ABC in a
 * loaded form and clicks, double-clicks and reads the selection. An item is removed by the Delete
 * key, with or without modifiers, or by a double-click on it. After a removal, the item that moved
 * into the freed row is selected, so repeated removals walk down the list. While the window shows
 * the wait pointer, removals and Clear List do nothing.
 */
#include "shownlist.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Three items shared by every test; the second one is removed first below.
const QStringList ABC = ShownList::abc();

} // namespace

// The list view and trimming it: its look, the Delete key, double-clicks, Clear List.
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
        // Width of the single column, as the form sets it.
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
        // For the key triggers the position is ignored, because the key acts on whatever is
        // selected; only a double-click uses it, to aim at the item's own point.
        const auto remove = [&](int position) {
            if (trigger == u"delete")
                QTest::keyClick(list.view, Qt::Key_Delete);
            else if (trigger == u"delete with modifiers")
                QTest::keyClick(list.view, Qt::Key_Delete,
                                Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
            else
                list.doubleClick(list.at(position));
        };
        // Selects the second item; positions here are 1-based, as in FileList.
        list.click(2);
        remove(2);
        QCOMPARE(list.items(), (QStringList{u"/p/A.heic"_s, u"/p/C.heic"_s}));
        // The item that took its place is selected: the next removal takes it.
        QCOMPARE(list.selected(), 2);
        remove(2);
        QCOMPARE(list.items(), QStringList{u"/p/A.heic"_s});
        // After two removals one item is left at position 1, and it is now the selected one.
        remove(1);
        QVERIFY(list.items().isEmpty());
        remove(1); // an empty list: nothing happens
        QVERIFY(list.items().isEmpty());
        // No removal, the one on an empty list included, showed a message.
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
        // 0 means no item is selected.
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

    // Only Delete removes: editing keys and text keys alike leave all three items.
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
        // The wait pointer marks the window as busy, as a long command does.
        list.form->pointer().set(MousePointer::Wait);
        if (trigger == u"delete")
            QTest::keyClick(list.view, Qt::Key_Delete);
        else if (trigger == u"double-click")
            list.doubleClick(list.at(2));
        else
            list.form->PushButton6->click();
        QCOMPARE(list.items(), ABC);
        QVERIFY(list.fixture.shell.messages.isEmpty());

        // Once the pointer is back to default, the same Clear List button empties the list, so it
        // was the busy state that blocked it.
        list.form->pointer().set(MousePointer::Default);
        list.form->PushButton6->click();
        QVERIFY(list.items().isEmpty());
    }
};

QTEST_MAIN(TestFileListView)
#include "tst_filelistview.moc"
