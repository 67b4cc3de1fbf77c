/*
 * Checks FileList both as an ordered list and as a one-column item model. Items go to the end in
 * the order they are added, duplicates and case variants included. The list's own methods take
 * 1-based positions, while the model's index() takes 0-based rows, so Text(1) and row 0 name the
 * same item. Positions outside 1..Count() raise StepFailure and leave the items as they were.
 */
#include "filelist/filelist.h"
#include "foundation/errortrap.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestFileList : public QObject
{
    Q_OBJECT

private slots:
    void keepsItemsInTheOrderOfAdding()
    {
        FileList list;
        QCOMPARE(list.Count(), 0);
        // Four adds, with one repeat and one upper-case variant, give four items: nothing is
        // merged or sorted.
        for (const QString &path : {u"/p/b.heic"_s, u"/p/a.heic"_s, u"/p/b.heic"_s, u"/p/C.HEIC"_s})
            list.Add(path);
        QCOMPARE(list.Count(), 4);
        QCOMPARE(list.Text(1), u"/p/b.heic"_s);
        QCOMPARE(list.Text(4), u"/p/C.HEIC"_s);
        QCOMPARE(list.rowCount(), 4);
        // Model row 1 is the second item, while Text(1) was the first.
        QCOMPARE(list.index(1, 0).data().toString(), u"/p/a.heic"_s);

        // Removing one of two equal items leaves the other; the items after it move up.
        list.Remove(1);
        QCOMPARE(list.items(), (QStringList{u"/p/a.heic"_s, u"/p/b.heic"_s, u"/p/C.HEIC"_s}));
        QVERIFY(list.IsInFileList(u"/p/b.heic"_s));

        // Positions 1 and 3 trade places and the middle item stays where it is.
        list.SwapTexts(1, 3);
        QCOMPARE(list.items(), (QStringList{u"/p/C.HEIC"_s, u"/p/b.heic"_s, u"/p/a.heic"_s}));

        list.Clear();
        QCOMPARE(list.Count(), 0);
        QVERIFY(!list.IsInFileList(u"/p/b.heic"_s));
    }

    // Membership is an exact, case-sensitive match on the whole text, so a prefix, a trailing
    // space or an empty string never matches.
    void isInFileListComparesWholeTextsExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("listed");
        QTest::newRow("same") << u"/p/a.heic"_s << true;
        QTest::newRow("last item") << u"/q/z.heic"_s << true;
        QTest::newRow("other case") << u"/P/A.HEIC"_s << false;
        QTest::newRow("part of a text") << u"/p/a"_s << false;
        QTest::newRow("longer") << u"/p/a.heic "_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void isInFileListComparesWholeTextsExactly()
    {
        QFETCH(QString, text);
        QFETCH(bool, listed);
        FileList list;
        list.Add(u"/p/a.heic"_s);
        list.Add(u"/q/z.heic"_s);
        QCOMPARE(list.IsInFileList(text), listed);
    }

    // With two items the valid positions are 1 and 2, so 0, 3 and -1 each fall outside.
    void positionsOutsideTheListFail_data()
    {
        QTest::addColumn<int>("position");
        QTest::newRow("0") << 0;
        QTest::newRow("after the last") << 3;
        QTest::newRow("negative") << -1;
    }

    void positionsOutsideTheListFail()
    {
        QFETCH(int, position);
        FileList list;
        list.Add(u"/a"_s);
        list.Add(u"/b"_s);
        QVERIFY_THROWS_EXCEPTION(StepFailure, list.Text(position));
        QVERIFY_THROWS_EXCEPTION(StepFailure, list.Remove(position));
        // Only the second position is out of range here, and one bad position is enough to make
        // the swap fail.
        QVERIFY_THROWS_EXCEPTION(StepFailure, list.SwapTexts(1, position));
        // None of the failed calls changed the list.
        QCOMPARE(list.items(), (QStringList{u"/a"_s, u"/b"_s}));
    }

    void itemsAreSelectableButNeverDraggedOrEdited()
    {
        FileList list;
        list.Add(u"/a"_s);
        // Row 0 is the only item.
        const Qt::ItemFlags flags = list.flags(list.index(0, 0));
        QVERIFY(flags.testFlag(Qt::ItemIsSelectable));
        QVERIFY(!flags.testFlag(Qt::ItemIsDragEnabled));
        QVERIFY(!flags.testFlag(Qt::ItemIsEditable));
        QCOMPARE(list.columnCount(), 1);
    }
};

QTEST_MAIN(TestFileList)
#include "tst_filelist.moc"
