/*
 * ShownList drives the shown form's file list through simulated mouse events. Callers number list
 * positions from 1, which at() and selected() map to model rows from 0. show() must run before any
 * other call, because it sets form and view.
 */
#include "shownlist.h"

#include "testfiles.h"

#include <QTest>
#include <QTreeView>

using namespace Qt::StringLiterals;

QStringList ShownList::abc()
{
    return {u"/p/A.heic"_s, u"/p/B.heic"_s, u"/p/C.heic"_s};
}

QByteArray ShownList::dragIconFile()
{
    return TestFiles::sourceFile(u"dist/drag.ico"_s);
}

void ShownList::show(const QStringList &items, const QByteArray &dragIcon)
{
    // A null icon skips the write; otherwise drag.ico is placed in the application folder before
    // the form loads.
    if (!dragIcon.isNull() && !TestFiles::writeFile(fixture.applicationFolder() + u"/drag.ico"_s, dragIcon))
        qFatal("cannot write drag.ico");
    form = &fixture.loadShown();
    view = form->ListView1;
    for (const QString &item : items)
        form->fileList().Add(item);
}

QWidget *ShownList::viewport() const
{
    return view->viewport();
}

QStringList ShownList::items() const
{
    return form->fileList().items();
}

QPoint ShownList::at(int position) const
{
    // Position 1 is model row 0, and the centre of its visual rectangle is the point to click.
    return view->visualRect(view->model()->index(position - 1, 0)).center();
}

int ShownList::selected() const
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    // 0 means nothing is selected, and row 0 is reported as 1.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

ShownList::~ShownList()
{
    // A press that was never released is released here, so the next test does not start with the
    // button held.
    if (pressed)
        QTest::mouseRelease(viewport(), Qt::LeftButton);
}

void ShownList::pressAt(QPoint point)
{
    QTest::mousePress(viewport(), Qt::LeftButton, {}, point);
    pressed = true;
}

void ShownList::moveTo(QPoint point)
{
    QTest::mouseMove(viewport(), point);
}

void ShownList::releaseAt(QPoint point)
{
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point);
    pressed = false;
}

void ShownList::click(int position)
{
    press(position);
    release(position);
}

void ShownList::doubleClick(QPoint point)
{
    // A click comes first, then the double-click event and a final release.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, point);
}
