#pragma once

#include "formfixture.h"

#include <QByteArray>
#include <QPoint>
#include <QStringList>

class QTreeView;

// The main window on screen (mouse moves reach only a shown window) holding the given items, driven with
// real mouse events on its list.
struct ShownList
{
    FormFixture fixture;
    Form1 *form = nullptr;
    QTreeView *view = nullptr;
    bool pressed = false;

    // Three items, A, B and C.
    static QStringList abc();
    // The program's own drag pointer picture.
    static QByteArray dragIconFile();

    // Puts the drag pointer picture beside the program (none for a null picture), loads and shows the
    // window, and lists the items.
    void show(const QStringList &items, const QByteArray &dragIcon = dragIconFile());

    QWidget *viewport() const;
    QStringList items() const;
    // The centre of the item at a position from 1, in viewport coordinates.
    QPoint at(int position) const;
    // The position of the selected item, 0 for none.
    int selected() const;

    // Test events remember a held button: every press is released, at the latest when the test ends.
    ~ShownList();

    void pressAt(QPoint point);
    void press(int position) { pressAt(at(position)); }
    void moveTo(QPoint point);
    void moveOver(int position) { moveTo(at(position)); }
    void releaseAt(QPoint point);
    void release(int position) { releaseAt(at(position)); }
    void click(int position);
    // What the window system sends for a double-click: press, release, double-click, release.
    void doubleClick(QPoint point);
};
