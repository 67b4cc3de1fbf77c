// Folder import speed: a tree of 20,000 files in 2,000 folders, imported as the "Add All" command does it
// into a list shown by a view, against `find DIR -type f -iname '*.heic'` on the same tree in the same run.
// Also the longest time the window went without processing its events during the import.
//
// Usage: bench_folderimport [folders=2000] [files per folder=10] [runs=5]
#include "filelist/addfolder.h"
#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "scriptedshell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

// Twenty top folders, the rest spread below them two levels deep; in each folder most files are photos
// (in both letter cases), the others are not.
void makeTree(const QString &root, int folders, int filesPerFolder)
{
    QStringList made;
    const int top = 20;
    for (int i = 0; i < folders; ++i) {
        QString folder;
        if (i < top)
            folder = root + QStringLiteral("/DCIM%1").arg(i);
        else if (i < top * 6)
            folder = made.at(i % top) + QStringLiteral("/trip%1").arg(i);
        else
            folder = made.at(top + i % (top * 5)) + QStringLiteral("/day%1").arg(i);
        QDir().mkpath(folder);
        made.append(folder);
        for (int f = 0; f < filesPerFolder; ++f) {
            const char *extension = f % 5 == 4 ? (f % 2 ? ".jpg" : ".txt") : (f % 2 ? ".HEIC" : ".heic");
            QFile file(
                folder +
                QStringLiteral("/IMG_%1%2").arg(f, 4, 10, QLatin1Char('0')).arg(QLatin1String(extension)));
            file.open(QIODevice::WriteOnly);
        }
    }
}

double runFind(const QString &root, int &count)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f"),
                                        QStringLiteral("-iname"), QStringLiteral("*.heic")});
    find.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    count = int(find.readAllStandardOutput().count('\n'));
    return ms;
}

struct ImportFigures
{
    double ms;
    double longestGapMs;
    int count;
};

ImportFigures runImport(const QString &root, QTreeView &view, ErrorReport &report)
{
    FileList list;
    view.setModel(&list);
    // A timer that would fire continuously: the longest gap between its ticks is the longest time the
    // window could not process its events.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    tick.start();
    AddFolder::AddFilesInFolderTree(root, QStringLiteral("*.heic"), list, report);
    const double ms = timer.nsecsElapsed() / 1e6;
    longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
    tick.stop();
    const int count = list.Count();
    view.setModel(nullptr);
    return {ms, longestGap / 1e6, count};
}

// The parts of an import on their own: the folder-tree scan, and the file listing of every folder found.
void printParts(const QString &root, ErrorReport &report)
{
    QElapsedTimer timer;
    timer.start();
    QStringList folders{root + QLatin1Char('/')};
    AddFolder::GetSubDirectories2016(folders, true, report);
    const double scanMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    qsizetype names = 0;
    for (const QString &folder : std::as_const(folders))
        names += AddFolder::GetFilesInFolder(folder.chopped(1), QStringLiteral("*.heic")).size();
    const double listMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    FileList list;
    AddFolder::AddFilesInFolderTree(root, QStringLiteral("*.heic"), list, report);
    const double headlessMs = timer.nsecsElapsed() / 1e6;
    std::printf("  parts: folder scan %.1f ms (%lld folders), file listing %.1f ms (%lld names), "
                "whole import without a view %.1f ms\n",
                scanMs, (long long)folders.size(), listMs, (long long)names, headlessMs);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int folders = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int filesPerFolder = argc > 2 ? std::atoi(argv[2]) : 10;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    QTemporaryDir sandbox;
    const QString root = sandbox.filePath(QStringLiteral("tree"));
    makeTree(root, folders, filesPerFolder);
    ScriptedShell shell; // records the reports, answers nothing
    ErrorReport report(shell);
    QTreeView view;
    view.show();

    int findCount = 0;
    runFind(root, findCount); // both start from a warm cache
    QList<double> findTimes, importTimes, gaps;
    ImportFigures figures{};
    for (int run = 0; run < runs; ++run) {
        findTimes.append(runFind(root, findCount));
        figures = runImport(root, view, report);
        importTimes.append(figures.ms);
        gaps.append(figures.longestGapMs);
    }
    const double findMs = median(findTimes);
    const double importMs = median(importTimes);
    std::printf("tree: %d folders, %d files\n", folders, folders * filesPerFolder);
    std::printf("find -iname '*.heic': %.1f ms (%d files), median of %d\n", findMs, findCount, runs);
    std::printf("folder import *.heic: %.1f ms (%d files), median of %d\n", importMs, figures.count, runs);
    std::printf("ratio import/find: %.2f (target at most 3)\n", importMs / findMs);
    std::printf("longest time without event processing: %.1f ms (worst run %.1f ms; target at most 100)\n",
                median(gaps), *std::max_element(gaps.begin(), gaps.end()));
    printParts(root, report);
    std::printf("error reports: %d\n", int(shell.messages.size()));
    return figures.count == findCount && shell.messages.isEmpty() ? 0 : 1;
}
