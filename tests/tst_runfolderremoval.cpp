/*
 * Checks that removing a run folder deletes the folder and what it holds and nothing else. That
 * must hold whether another user swaps its path for a link or for a folder of their own, before
 * removal or at a point that RunFolder::testHook reports. It must also hold for the start-up
 * clean-up of leftover folders: in every base, never in an unfit one, with swaps at each hook
 * point, and with a thread exchanging a leftover with a link. A "victim" folder that meets a
 * leftover's marks (private, with a `.lock`) is used each time, and its whole tree must come
 * through unchanged. OnlyBase points every candidate base at one folder so a test reaches only
 * what it set up.
 */
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;

// A run folder goes with all it holds, and nothing else goes with it: not when another user swaps its
// path for a link or a folder of his own, and not when the start-up clean-up is raced.
namespace {

// Includes hidden entries so `.lock` and links count; sorted for comparison with literal lists.
QStringList entries(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Every file under a folder, by relative path, with its content.
// A folder of the victim's files that looks like a run folder of ours (private, with a lock file): were
// it ever reached through a link, it would be emptied.
QString makeVictim(const QString &folder)
{
    // The `.lock` file and mode 0700 give the victim the same marks as a leftover, so only its
    // being reached through a link or another name could get it removed.
    for (const char *name : {"a.jpg", "b.jpg", "sub/c.jpg", ".lock"})
        writeFile(folder + QLatin1Char('/') + QLatin1String(name), QByteArray("victim ") + name);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

// A run folder left by a program that ended without removing it.
bool makeLeftover(const QString &folder)
{
    // The nested "inner" folder makes removal recurse. The `.lock` is an empty regular file, and
    // the folder is made private after mkpath, not relying on the umask.
    return QDir().mkpath(folder + QStringLiteral("/inner")) &&
           ::chmod(QFile::encodeName(folder).constData(), 0700) == 0 &&
           writeFile(folder + QStringLiteral("/.lock"), "") &&
           writeFile(folder + QStringLiteral("/convert.exe"), "c") &&
           writeFile(folder + QStringLiteral("/inner/x.icc"), "x");
}

// Another user's swap: the folder moved away and something else put at its path.
bool swapFor(const QString &path, const QString &moved, const QString &replacement, const QString &victim)
{
    // The rename comes first so the original folder survives under `moved` and its contents can be
    // checked afterwards.
    if (!QDir().rename(path, moved))
        return false;
    // "link" puts a link to the victim at the old path; any other value puts a new folder holding
    // "theirs.txt" there.
    if (replacement == QLatin1String("link"))
        return QFile::link(victim, path);
    return QDir().mkpath(path) && writeFile(path + QStringLiteral("/theirs.txt"), "theirs");
}

struct HookGuard
{
    // Clears the static hook when the test's scope ends, even after a failed QVERIFY returns
    // early, so no later call runs a lambda whose captured locals are gone.
    ~HookGuard() { RunFolder::testHook = nullptr; }
};

// Runs look at `base` alone: the other bases point into the sandbox too.
struct OnlyBase
{
    // TEMP and TMPDIR are both `base` and XDG_RUNTIME_DIR is empty. The cache base falls under the
    // sandbox, which holds no leftovers there.
    OnlyBase(const QString &sandbox, const QString &base)
        : temp("TEMP", base.toLocal8Bit()), runtime("XDG_RUNTIME_DIR", ""),
          tmpdir("TMPDIR", base.toLocal8Bit()),
          cache("XDG_CACHE_HOME", (sandbox + QStringLiteral("/cache")).toLocal8Bit())
    {
    }
    EnvironmentGuard temp;
    EnvironmentGuard runtime;
    EnvironmentGuard tmpdir;
    EnvironmentGuard cache;
};

} // namespace

class TestRunFolderRemoval : public QObject
{
    Q_OBJECT

private slots:
    void aSwappedFolderTakesNothingElseWithIt_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::addColumn<QString>("replacement");
        // Four rows: each moment paired with each replacement.
        for (const char *moment : {"made", "emptied"}) {
            for (const char *replacement : {"link", "folder"})
                QTest::addRow("%s, %s", moment, replacement) << moment << replacement;
        }
    }

    // Swapped any time after it was made ("made"), or after its contents went and before the folder
    // itself is removed by name ("emptied").
    void aSwappedFolderTakesNothingElseWithIt()
    {
        QFETCH(QString, moment);
        QFETCH(QString, replacement);
        QTemporaryDir sandbox;
        const QString base = sandbox.filePath(QStringLiteral("base"));
        QVERIFY(QDir().mkpath(base));
        const QString victim = makeVictim(sandbox.filePath(QStringLiteral("pictures")));
        const QMap<QString, QByteArray> pictures = TestFiles::tree(victim);
        OnlyBase only(sandbox.path(), base);
        RunFolder folder;
        folder.create();
        folder.writeFile(QStringLiteral("convert.exe"), "converter", true);
        const QString path = folder.path();
        const QString moved = sandbox.filePath(QStringLiteral("moved"));
        HookGuard guard;
        // "made" swaps before removal starts; "emptied" swaps from inside remove, when the hook
        // reports that point.
        if (moment == QLatin1String("made"))
            QVERIFY(swapFor(path, moved, replacement, victim));
        else
            RunFolder::testHook = [&](const char *point, const QString &) {
                if (qstrcmp(point, "emptied") == 0)
                    QVERIFY(swapFor(path, moved, replacement, victim));
            };

        folder.remove();

        // The victim's tree, files and contents, is exactly as before.
        QCOMPARE(TestFiles::tree(victim), pictures);
        // In both moments the real folder, now at `moved`, has lost all it held.
        QCOMPARE(entries(moved), QStringList());
        // Whatever was put at the path is left as it is: a link stays a link, and a foreign folder
        // keeps its file.
        QVERIFY(QFileInfo(path).isSymLink() == (replacement == QLatin1String("link")));
        if (replacement == QLatin1String("folder"))
            QCOMPARE(readFile(path + QStringLiteral("/theirs.txt")), QByteArray("theirs"));
    }

    void theFoldersOfRunsThatHaveEndedAreRemovedAndNothingElse()
    {
        QTemporaryDir base;
        QTemporaryDir sandbox;
        OnlyBase only(sandbox.path(), base.path());
        RunFolder running;
        running.create();
        running.writeFile(QStringLiteral("convert.exe"), "converter", true);
        // The suffix has six characters, like every other candidate here except "toolong", which
        // has seven and is kept.
        const QString ended = base.filePath(QStringLiteral("quillmoor-run-aB3dE5"));
        QVERIFY(makeLeftover(ended));
        // Not ours to remove: open to others, without a lock, a lock that is a link, a file, a link,
        // another name.
        const QString open = base.filePath(QStringLiteral("quillmoor-run-open01"));
        QVERIFY(makeLeftover(open));
        ::chmod(QFile::encodeName(open).constData(), 0755);
        const QString noLock = base.filePath(QStringLiteral("quillmoor-run-nolock"));
        QVERIFY(QDir().mkpath(noLock));
        ::chmod(QFile::encodeName(noLock).constData(), 0700);
        const QString linkedLock = base.filePath(QStringLiteral("quillmoor-run-llock1"));
        QVERIFY(QDir().mkpath(linkedLock));
        ::chmod(QFile::encodeName(linkedLock).constData(), 0700);
        QVERIFY(writeFile(base.filePath(QStringLiteral("lock")), ""));
        // A `.lock` that is a link to a file outside does not count as a lock.
        QVERIFY(QFile::link(base.filePath(QStringLiteral("lock")), linkedLock + QStringLiteral("/.lock")));
        QVERIFY(writeFile(base.filePath(QStringLiteral("quillmoor-run-file01")), "a file"));
        const QString other = makeVictim(base.filePath(QStringLiteral("other")));
        QVERIFY(QFile::link(other, base.filePath(QStringLiteral("quillmoor-run-link01"))));
        QVERIFY(makeLeftover(base.filePath(QStringLiteral("quillmoor-run-toolong"))));
        const QMap<QString, QByteArray> others = TestFiles::tree(other);

        RunFolder::removeLeftovers();

        // Only "quillmoor-run-aB3dE5" goes. The running folder, the file, the link, the folders
        // with a bad or missing lock, the open one, the one with the long name, and the unrelated
        // entries all stay.
        QStringList expected = {QStringLiteral("lock"),
                                QStringLiteral("other"),
                                QStringLiteral("quillmoor-run-file01"),
                                QStringLiteral("quillmoor-run-link01"),
                                QStringLiteral("quillmoor-run-llock1"),
                                QStringLiteral("quillmoor-run-nolock"),
                                QStringLiteral("quillmoor-run-open01"),
                                QStringLiteral("quillmoor-run-toolong"),
                                QFileInfo(running.path()).fileName()};
        expected.sort();
        QCOMPARE(entries(base.path()), expected);
        QCOMPARE(TestFiles::tree(other), others);
        QCOMPARE(entries(open), (QStringList{QStringLiteral(".lock"), QStringLiteral("convert.exe"),
                                             QStringLiteral("inner")}));
        // The running folder is still usable through its descriptor after the clean-up.
        QCOMPARE(readFile(running.descriptorPath(QStringLiteral("convert.exe"))), QByteArray("converter"));
    }

    void leftoversInEveryBaseAreRemoved()
    {
        QTemporaryDir sandbox;
        QStringList leftovers;
        // The four bases in candidate order; "cache/quillmoor" is the base under XDG_CACHE_HOME.
        for (const char *base : {"temp", "runtime", "tmp", "cache/quillmoor"}) {
            leftovers.append(sandbox.filePath(QLatin1String(base) + QStringLiteral("/quillmoor-run-left01")));
            QVERIFY(makeLeftover(leftovers.last()));
        }
        EnvironmentGuard temp("TEMP", sandbox.filePath(QStringLiteral("temp")).toLocal8Bit());
        EnvironmentGuard runtime("XDG_RUNTIME_DIR",
                                 sandbox.filePath(QStringLiteral("runtime")).toLocal8Bit());
        EnvironmentGuard tmpdir("TMPDIR", sandbox.filePath(QStringLiteral("tmp")).toLocal8Bit());
        EnvironmentGuard cache("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
        RunFolder::removeLeftovers();
        for (const QString &leftover : std::as_const(leftovers))
            QVERIFY2(!QFileInfo::exists(leftover), qPrintable(leftover));
    }

    void aLeftoverInAnUnfitBaseIsNotTouched_data()
    {
        QTest::addColumn<int>("baseMode");
        QTest::addColumn<int>("aboveMode");
        // Row values are octal modes for the base and for the folder above it.
        QTest::newRow("base open to its group") << 0770 << 0755;
        QTest::newRow("base open to all") << 0777 << 0755;
        // The base itself is private, but the folder above is open to all, which makes the base
        // unfit.
        QTest::newRow("folder above open to all") << 0700 << 0777;
    }

    // Somebody else may rename entries in such a base: what looks like a leftover may be a victim's folder.
    void aLeftoverInAnUnfitBaseIsNotTouched()
    {
        QFETCH(int, baseMode);
        QFETCH(int, aboveMode);
        QTemporaryDir sandbox;
        const QString above = sandbox.filePath(QStringLiteral("shared"));
        const QString base = above + QStringLiteral("/temp");
        const QString victim = makeVictim(base + QStringLiteral("/quillmoor-run-AAAAAA"));
        // Modes are changed after the victim is made inside; with "shared" at 0777 the base's
        // entries could be renamed by anyone.
        QVERIFY(::chmod(QFile::encodeName(base).constData(), mode_t(baseMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(above).constData(), mode_t(aboveMode)) == 0);
        // Confirms the base is indeed unfit before relying on the clean-up to skip it.
        QVERIFY(!RunFolder::unfitReason(base).isEmpty());
        const QMap<QString, QByteArray> before = TestFiles::tree(victim);
        OnlyBase only(sandbox.path(), base);
        RunFolder::removeLeftovers();
        QCOMPARE(TestFiles::tree(victim), before);
    }

    void theCleanUpSwappedAtEachMomentRemovesNothingElse_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("after listing") << "listed";
        QTest::newRow("after emptying") << "emptied";
    }

    void theCleanUpSwappedAtEachMomentRemovesNothingElse()
    {
        QFETCH(QString, moment);
        QTemporaryDir sandbox;
        const QString base = sandbox.filePath(QStringLiteral("base"));
        const QString leftover = base + QStringLiteral("/quillmoor-run-left01");
        QVERIFY(makeLeftover(leftover));
        const QString victim = makeVictim(sandbox.filePath(QStringLiteral("pictures")));
        const QMap<QString, QByteArray> pictures = TestFiles::tree(victim);
        const QMap<QString, QByteArray> left = TestFiles::tree(leftover);
        OnlyBase only(sandbox.path(), base);
        const QString moved = sandbox.filePath(QStringLiteral("moved"));
        HookGuard guard;
        // The hook gets a point name and an entry name. The swap happens only for this leftover
        // and only at the row's point.
        RunFolder::testHook = [&](const char *point, const QString &name) {
            if (moment == QLatin1String(point) && name == QLatin1String("quillmoor-run-left01"))
                QVERIFY(swapFor(leftover, moved, QStringLiteral("link"), victim));
        };

        RunFolder::removeLeftovers();

        QCOMPARE(TestFiles::tree(victim), pictures);
        // The link put at the leftover's path is left in place.
        QVERIFY(QFileInfo(leftover).isSymLink());
        // Swapped before it was opened, the leftover was not reached at all; after, only its contents went.
        const QMap<QString, QByteArray> none;
        // At "listed" the leftover is moved before it is opened, so it keeps its whole tree. At
        // "emptied" its contents are already gone.
        QCOMPARE(TestFiles::tree(moved), moment == QLatin1String("listed") ? left : none);
    }

    void theCleanUpRacedByExchangesRemovesNothingElse()
    {
        QTemporaryDir sandbox;
        const QString base = sandbox.filePath(QStringLiteral("base"));
        QVERIFY(QDir().mkpath(base));
        const QString victim = makeVictim(sandbox.filePath(QStringLiteral("pictures")));
        const QMap<QString, QByteArray> pictures = TestFiles::tree(victim);
        OnlyBase only(sandbox.path(), base);
        const QByteArray leftover = QFile::encodeName(base + QStringLiteral("/quillmoor-run-race01"));
        const QByteArray link = QFile::encodeName(base + QStringLiteral("/swap"));
        // Twenty rounds, each starting from a fresh leftover and a link named "swap" to the
        // victim.
        for (int round = 0; round < 20; ++round) {
            // Clears whatever the previous round left in the base before it is rebuilt.
            QDir(base).removeRecursively();
            QVERIFY(makeLeftover(QFile::decodeName(leftover)));
            QVERIFY(QFile::link(victim, QFile::decodeName(link)));
            // Another user swaps the leftover and a link to the victim's folder, back and forth.
            std::atomic<bool> done{false};
            std::thread racer([&] {
                // RENAME_EXCHANGE swaps the two names at once. Failures are ignored, as when the
                // leftover has already been removed and one name is missing.
                for (int i = 0; i < 200000 && !done; ++i)
                    ::renameat2(AT_FDCWD, leftover.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
            });
            // Twenty clean-ups run while the racer keeps swapping, so some of them meet the link
            // under the leftover's name.
            for (int i = 0; i < 20; ++i)
                RunFolder::removeLeftovers();
            // Stops the racer early; joining before the check keeps it from swapping during the
            // comparison.
            done = true;
            racer.join();
            QCOMPARE(TestFiles::tree(victim), pictures);
        }
    }
};

QTEST_MAIN(TestRunFolderRemoval)
#include "tst_runfolderremoval.moc"
