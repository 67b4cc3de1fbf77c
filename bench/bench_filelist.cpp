// How long the shown list takes to fill with 10,000 paths, to reorder, to trim and to clear.
// Run by hand: build/bench/bench_filelist [items]. Without a display it runs on the offscreen platform.
#include "app/form1.h"
#include "filelist/addfiles.h"
#include "filelist/listreorder.h"
#include "foundation/settingsstore.h"
#include "scriptedshell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>
#include <functional>

namespace {

// Runs the work, then lets the window lay out and paint what changed; prints the time of both.
void measure(const char *what, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents();
    std::printf("%-52s %9.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
}

QString photoPath(int number)
{
    return QStringLiteral("/home/user/Pictures/Holiday 2021/IMG_%1.HEIC")
        .arg(number, 5, 10, QLatin1Char('0'));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    QTemporaryDir sandbox;
    ScriptedShell shell; // dialogs answer at once, from the script
    SettingsStore settings(sandbox.filePath(QStringLiteral("settings.conf")));
    Form1 form({shell, settings, sandbox.path()});
    form.randomDraw = [] { return 0.5; };
    form.Form_Load();
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::printf("the window did not show; figures leave out painting\n");
    FileList &list = form.fileList();
    QTreeView *view = form.ListView1;
    std::printf("items: %d\n", count);

    measure("add the paths one by one", [&] {
        for (int i = 1; i <= count; ++i)
            list.Add(photoPath(i));
    });
    measure("scroll to the last item and back", [&] {
        view->scrollToBottom();
        QApplication::processEvents();
        view->scrollToTop();
    });

    // Drag the first item down through 1,000 positions, one pointer move per position, at the bottom edge.
    QWidget *viewport = view->viewport();
    const QPoint bottomEdge(20, viewport->height() - 3);
    measure("drag an item 1,000 positions down (real events)", [&] {
        QTest::mousePress(viewport, Qt::LeftButton, {}, view->visualRect(list.index(0, 0)).center());
        for (int step = 0; step < 1000; ++step) {
            QTest::mouseMove(viewport, bottomEdge);
            QApplication::processEvents();
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, bottomEdge);
    });
    std::printf("  the dragged item is now at position %d\n", form.listReorder().draggedPosition());

    measure("remove 100 items with the Delete key", [&] {
        for (int i = 0; i < 100; ++i)
            QTest::keyClick(view, Qt::Key_Delete);
    });
    measure("Clear List", [&] { form.PushButton6->click(); });

    // The most the dialog's buffer holds in one selection of such names.
    QStringList selection;
    for (int i = 1; i <= 2000; ++i)
        selection.append(QStringLiteral("/home/user/Pictures/IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')));
    shell.openFileAnswers.enqueue(selection);
    measure("Add HEIC File(s) with 2,000 chosen files", [&] { form.PushButton1->click(); });
    std::printf("  items added: %d\n", list.Count());
    measure("Clear List", [&] { form.PushButton6->click(); });
    return 0;
}
