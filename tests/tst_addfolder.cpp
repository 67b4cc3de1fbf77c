/*
 * Tests the folder import. AddFilesInFolderTree must give its order (level by level, each folder's
 * names in a fixed sort), match wildcard patterns, and leave out tilde and dot files. It must skip
 * folders with odd names and folders past the length limit, follow links without searching a
 * folder twice, and cope with unreadable folders, a folder deleted mid-scan and a close request
 * mid-scan. The helpers FileExists, GetFilesInFolder, HasOddChars, GetSubDirectories2016 and
 * BrowseForFolder are tested directly. Each test builds a SandboxTree, imports through import()
 * and compares full paths.
 */
#include "filelist/addfolder.h"
#include "filelist/filelist.h"
#include "filelist/scanpacer.h"
#include "foundation/errortrap.h"
#include "platform/eventpump.h"
#include "sandboxtree.h"
#include "scriptedshell.h"

#include <QDir>
#include <QSet>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Imports a folder tree as the folder import does and returns the list, checking that nothing was reported.
QStringList import(const QString &folder, const QString &pattern, FileList *into = nullptr)
{
    // A fresh shell per call, so messages from one import never leak into the next.
    ScriptedShell shell;
    ErrorReport report(shell);
    FileList list;
    // With a list passed in, successive imports add to the same list, which is how repeated
    // imports are checked.
    FileList &target = into ? *into : list;
    AddFolder::AddFilesInFolderTree(folder, pattern, target, report);
    if (!shell.messages.isEmpty())
        qWarning("unexpected report: %s", qPrintable(shell.messages.first().text));
    // A report replaces the items with a one-entry marker list, so any QCOMPARE against expected
    // paths fails and shows why.
    return shell.messages.isEmpty() ? target.items() : QStringList{QStringLiteral("(a report was shown)")};
}

QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *name : list)
        result.append(QString::fromUtf8(name));
    return result;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestAddFolder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Yield at every point the scan may yield, so that tests can act at each of them.
        ScanPacer::setInterval(0);
    }

    // Level by level: the chosen folder's files, then its children's, then its grandchildren's (grouped by
    // parent, in the parents' order); each folder's names sorted as NTFS sorts them, upper-cased (so "_",
    // "[", "\\" and "`" come after the letters), then exactly. Made in an order that is not that one.
    void filesComeLevelByLevelInListingOrderAndEveryImportAddsThemAgain_data()
    {
        QTest::addColumn<QStringList>("made"); // in this order; a name ending in "/" is an empty folder
        QTest::addColumn<QStringList>("listed");
        // Top level first: "R1.heic" and "r1.heic" tie once upper-cased, and the exact comparison
        // puts "R" (0x52) before "r" (0x72). Then the level-1 folders a, b, Ba and C, then b/bb
        // and C/cc, and a/aa/aaa last. "a/aa" and "empty" hold no files.
        QTest::newRow("levels, letter case, ties")
            << names({"r2.heic", "b/B2.heic", "IMG_0023.HEIC", "b/bb/bb1.heic", "a/a1.heic", "R1.heic",
                      "img_0016.heic", "b/b1.heic", "a/aa/aaa/deep.heic", "C/cc/cc1.heic", "IMG_0033.heic",
                      "r1.heic", "Ba/x.heic", "empty/"})
            << names({"img_0016.heic", "IMG_0023.HEIC", "IMG_0033.heic", "R1.heic", "r1.heic", "r2.heic",
                      "a/a1.heic", "b/b1.heic", "b/B2.heic", "Ba/x.heic", "b/bb/bb1.heic", "C/cc/cc1.heic",
                      "a/aa/aaa/deep.heic"});
        // Upper-cased, "-" (0x2D) sorts before the letters while "[", "\\", "_" and "`" (0x5B to
        // 0x60) sort after "Z", and "z" counts as "Z".
        QTest::newRow("punctuation after the letters")
            << names({"Sample_B.heic", "Sample`E.heic", "SampleA.heic", "Sample\\D.heic", "sample-c.heic",
                      "Sample[1].heic", "Samplez.heic"})
            << names({"sample-c.heic", "SampleA.heic", "Samplez.heic", "Sample[1].heic", "Sample\\D.heic",
                      "Sample_B.heic", "Sample`E.heic"});
        // Folders follow the same rule, shortest prefix first: "a", then "a-", "AB", "A[" and
        // "A_".
        QTest::newRow("folders in the same order")
            << names({"a_/1.heic", "A[/2.heic", "aB/3.heic", "a-/4.heic", "a/5.heic"})
            << names({"a/5.heic", "a-/4.heic", "aB/3.heic", "A[/2.heic", "a_/1.heic"});
    }

    void filesComeLevelByLevelInListingOrderAndEveryImportAddsThemAgain()
    {
        QFETCH(QStringList, made);
        QFETCH(QStringList, listed);
        SandboxTree tree;
        for (const QString &relative : std::as_const(made))
            relative.endsWith(QLatin1Char('/')) ? tree.folder(relative) : tree.file(relative);
        QStringList expected;
        for (const QString &relative : std::as_const(listed))
            expected.append(tree.path(relative));
        FileList list;
        QCOMPARE(import(tree.root(), QStringLiteral("*.heic"), &list), expected);
        // The second import adds every file again after the first lot; the list keeps duplicates.
        QCOMPARE(import(tree.root(), QStringLiteral("*.heic"), &list), expected + expected);
    }

    void patternsFollowTheWildcardRules_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        const QStringList heic = {QStringLiteral("B.HEIC"), QStringLiteral("a.heic"),
                                  QStringLiteral("c.Heic")};
        // Matching ignores letter case in both directions.
        QTest::newRow("lower case") << QStringLiteral("*.heic") << heic;
        QTest::newRow("upper case") << QStringLiteral("*.HEIC") << heic;
        QTest::newRow("one character") << QStringLiteral("*.h?ic") << heic;
        // "*.*" also takes "noext", a name with no dot at all.
        QTest::newRow("every file") << QStringLiteral("*.*")
                                    << QStringList{QStringLiteral("B.HEIC"),     QStringLiteral("a.heic"),
                                                   QStringLiteral("c.Heic"),     QStringLiteral("d.jpg"),
                                                   QStringLiteral("e.heic.txt"), QStringLiteral("noext")};
        // A multi-dot name is matched by its last extension only, so "*.heic" never takes
        // "e.heic.txt".
        QTest::newRow("last extension only")
            << QStringLiteral("*.txt") << QStringList{QStringLiteral("e.heic.txt")};
        // A space or extra dot typed into the pattern is matched literally, so nothing is found.
        QTest::newRow("as typed, with a space") << QStringLiteral("*. heic") << QStringList{};
        QTest::newRow("as typed, with a dot") << QStringLiteral("*..heic") << QStringList{};
    }

    void patternsFollowTheWildcardRules()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        SandboxTree tree;
        // "x.heic/inner" makes a folder named like a photo, which no pattern should take as a
        // file.
        for (const char *name :
             {"a.heic", "B.HEIC", "c.Heic", "d.jpg", "noext", "e.heic.txt", "x.heic/inner"})
            tree.file(QLatin1String(name));
        QStringList expected;
        for (const QString &name : std::as_const(names))
            expected.append(tree.path(name));
        // A folder named like a photo only contributes what is in it.
        if (pattern == QLatin1String("*.*"))
            expected.append(tree.path(QStringLiteral("x.heic/inner")));
        QCOMPARE(sorted(import(tree.root(), pattern)), sorted(expected));
    }

    void tildeNamesAndHiddenSideFilesAreLeftOut()
    {
        SandboxTree tree;
        // "._IMG_0001.HEIC" starts with a dot, so it counts as hidden. "~dir" and ".thumbnails"
        // are folders and are still searched.
        for (const char *name : {"keep.heic", "~lock.heic", ".hidden.heic", "._IMG_0001.HEIC", "~dir/in.heic",
                                 ".thumbnails/t.heic", "sub/~x.heic", "sub/y.heic"})
            tree.file(QLatin1String(name));
        // Hidden folders are searched; only names of files are tested for "~" and the hidden mark.
        const QStringList expected = {
            tree.path(QStringLiteral("keep.heic")), tree.path(QStringLiteral("~dir/in.heic")),
            tree.path(QStringLiteral(".thumbnails/t.heic")), tree.path(QStringLiteral("sub/y.heic"))};
        QCOMPARE(sorted(import(tree.root(), QStringLiteral("*.heic"))), sorted(expected));
    }

    void oddSubfoldersAreSkippedWithEverythingBelow_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("control character") << QByteArray("ctl\x01x");
        QTest::newRow("line feed") << QByteArray("new\nline");
        QTest::newRow("question mark") << QByteArray("what?");
        QTest::newRow("delete") << QByteArray("del\x7f");
        QTest::newRow("C1 control") << QByteArray("c1\xc2\x85x");
        QTest::newRow("bytes that are not UTF-8") << QByteArray("bad\xff\xfe");
    }

    void oddSubfoldersAreSkippedWithEverythingBelow()
    {
        QFETCH(QByteArray, name);
        SandboxTree tree;
        // Raw byte names can hold what a QString could not carry, such as bytes that are not
        // UTF-8.
        tree.rawFolder(name);
        tree.rawFolder(name + "/below");
        tree.rawFile(name + "/a.heic");
        tree.rawFile(name + "/below/b.heic");
        // Accents and symbols in a folder name are fine; only this file should come back.
        const QString fine = tree.file(QStringLiteral("Fotos Ünïcode ☀/c.heic"));
        QCOMPARE(import(tree.root(), QStringLiteral("*.heic")), QStringList{fine});
    }

    void oddCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("odd");
        // An empty name has no odd character.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("plain") << QStringLiteral("Photos 2021") << false;
        QTest::newRow("accents and emoji") << QStringLiteral("Été 🌞") << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << true;
        QTest::newRow("question mark") << QStringLiteral("a?b") << true;
        // The limits run at 127: "~" (126) and no-break space (160) pass, and 127 to 159 are odd.
        QTest::newRow("126 is fine") << QStringLiteral("a~b") << false;
        QTest::newRow("127") << QStringLiteral("a\u007fb") << true;
        QTest::newRow("159") << QStringLiteral("a\u009fb") << true;
        QTest::newRow("160 is fine") << QStringLiteral("a\u00a0b") << false;
        // The replacement character is how an undecodable byte reads once decoded, so it counts as
        // odd.
        QTest::newRow("undecodable") << QStringLiteral("a\ufffdb") << true;
        // A lone surrogate is not valid text and counts as odd.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << true;
    }

    void oddCharacters()
    {
        QFETCH(QString, name);
        QFETCH(bool, odd);
        QCOMPARE(AddFolder::HasOddChars(name), odd);
    }

    void fileNamesAreTakenAsTheyAre()
    {
        SandboxTree tree;
        // The raw "\xff" name decodes to a different name than the one on disk.
        tree.rawFile("bad\xff.heic");
        const QString newline = tree.file(QStringLiteral("two\nlines.heic"));
        const QString question = tree.file(QStringLiteral("why?.heic"));
        const QString unicode = tree.file(QStringLiteral("Ünïcode ☀.heic"));
        // The undecodable name cannot be found again under its decoded name, so it is not imported; the
        // others are real names of real files.
        QCOMPARE(sorted(import(tree.root(), QStringLiteral("*.heic"))), sorted({newline, question, unicode}));
    }

    void foldersBeyondTheLengthLimitAreNotSearched()
    {
        SandboxTree tree;
        // Folder paths, with their trailing separator, of 259 and 260 characters.
        const int base = int(tree.root().size()) + 1;
        // base is the root's length plus a separator. A name of 259 - base - 1 characters gives a
        // path of 258, or 259 with its trailing separator. Example: a root of 20 gives base 21 and
        // a name of 237.
        const QString fits = tree.folder(QString(259 - base - 1, QLatin1Char('a')));
        const QString tooLong = tree.folder(QString(260 - base - 1, QLatin1Char('b')));
        QCOMPARE(fits.size() + 1, 259);
        QCOMPARE(tooLong.size() + 1, 260);
        const QString inFits = tree.file(fits.mid(base) + QStringLiteral("/in.heic"));
        tree.file(tooLong.mid(base) + QStringLiteral("/in.heic"));
        // Only the file in the 259-character folder is found; the 260-character one is passed
        // over.
        QCOMPARE(import(tree.root(), QStringLiteral("*.heic")), QStringList{inFits});
        // Started there, the long folder gives nothing either; nor does no folder at all.
        QCOMPARE(import(tooLong, QStringLiteral("*.heic")), QStringList{});
        // An empty folder path gives an empty list and no report.
        QCOMPARE(import(QString(), QStringLiteral("*.heic")), QStringList{});
    }

    void aRootLikeStartListsSingleSeparators()
    {
        SandboxTree tree;
        const QString a = tree.file(QStringLiteral("a.heic"));
        const QString b = tree.file(QStringLiteral("sub/b.heic"));
        // A root comes with its separator, so the scan's entries carry a doubled one.
        QCOMPARE(import(tree.root() + QLatin1Char('/'), QStringLiteral("*.heic")), (QStringList{a, b}));

        ScriptedShell shell;
        ErrorReport report(shell);
        QStringList folders{QStringLiteral("//")};
        // With a "//" start the first entry stays as given, and each subfolder is added as folder
        // plus name plus "/".
        AddFolder::GetSubDirectories2016(folders, false, report);
        QCOMPARE(folders.first(), QStringLiteral("//"));
        QVERIFY(folders.contains(QStringLiteral("//tmp/")));
        // Listing the real root must not raise a report.
        QVERIFY(shell.messages.isEmpty());
    }

    void linksAreFollowedButNoFolderIsSearchedTwice()
    {
        SandboxTree tree;
        const QString top = tree.file(QStringLiteral("top.heic"));
        const QString a = tree.file(QStringLiteral("a/a.heic"));
        tree.file(QStringLiteral("a/b/b.heic")); // listed once, through the link found first
        // Without a check on folders already searched, "up" and "self" would send the scan round
        // forever.
        tree.link(QStringLiteral("../.."), QStringLiteral("a/b/up")); // back to the top
        tree.link(QStringLiteral("."), QStringLiteral("a/b/self"));
        tree.link(tree.path(QStringLiteral("a/b")), QStringLiteral("shortcut")); // reached first this way
        tree.link(QStringLiteral("nowhere"), QStringLiteral("a/dangling"));
        tree.link(QStringLiteral("a.heic"), QStringLiteral("a/alias.heic"));
        // The link to a file counts as a photo, and "dangling" points nowhere. "shortcut" is a
        // level-1 folder, so a/b's file is listed through it, before a/b at level 2.
        const QStringList found = import(tree.root(), QStringLiteral("*.heic"));
        QCOMPARE(sorted(found), sorted({top, a, tree.path(QStringLiteral("a/alias.heic")),
                                        tree.path(QStringLiteral("shortcut/b.heic"))}));
    }

    // A folder that cannot be read is dropped with everything below it; one that can be listed but not
    // searched gives names that cannot be looked at, so none of its files is listed.
    void unreadableFoldersAreDroppedSilently()
    {
        // root ignores permission bits, so the locked folders would be read.
        if (::geteuid() == 0)
            QSKIP("permissions do not stop root");
        SandboxTree tree;
        const QString keep = tree.file(QStringLiteral("keep/k.heic"));
        const QString top = tree.file(QStringLiteral("t.heic"));
        tree.file(QStringLiteral("locked/l.heic"));
        tree.file(QStringLiteral("locked/inner/i.heic"));
        tree.file(QStringLiteral("listed/n.heic"));
        const QByteArray locked = QFile::encodeName(tree.path(QStringLiteral("locked")));
        const QByteArray listed = QFile::encodeName(tree.path(QStringLiteral("listed")));
        // Mode 0 cannot be listed at all. Mode 0444 can be listed but not searched (no x bit), so
        // its names cannot be stat'ed.
        QVERIFY(::chmod(locked.constData(), 0) == 0 && ::chmod(listed.constData(), 0444) == 0);
        // Level order: the top file, then keep's; nothing from the locked or listed folders and no
        // report.
        QCOMPARE(import(tree.root(), QStringLiteral("*.heic")), (QStringList{top, keep}));
        QCOMPARE(import(tree.path(QStringLiteral("locked")), QStringLiteral("*.heic")), QStringList{});
        // Asked directly, the listable but unsearchable folder still gives no names.
        QCOMPARE(AddFolder::GetFilesInFolder(tree.path(QStringLiteral("listed")), QStringLiteral("*.*")),
                 QStringList{});
        ::chmod(locked.constData(), 0755);
        ::chmod(listed.constData(), 0755);
    }

    void aFolderDeletedDuringTheScanIsPassedOver()
    {
        // Deletes the folder at each point in turn where the scan lets the window work, until the scan
        // no longer reaches that point.
        for (int deleteAt = 1;; ++deleteAt) {
            SandboxTree tree;
            for (const char *name : {"t.heic", "a/a.heic", "a/aa/aa.heic", "gone/g.heic", "gone/deep/d.heic",
                                     "gone/deep/deeper/e.heic", "z/z.heic"})
                tree.file(QLatin1String(name));
            int points = 0;
            QTimer everyPoint;
            everyPoint.setInterval(0);
            // The zero-interval timer fires once each time the scan lets events run, so points
            // counts the yield points reached.
            connect(&everyPoint, &QTimer::timeout, this, [&] {
                if (++points == deleteAt)
                    QDir(tree.path(QStringLiteral("gone"))).removeRecursively();
            });
            everyPoint.start();
            const QStringList before = tree.allFiles();
            const QStringList found = import(tree.root(), QStringLiteral("*.heic"));
            everyPoint.stop();
            // Fewer ticks than deleteAt means the deletion never happened and the scan has passed
            // its last yield point: it must list every file, and the loop ends.
            if (points < deleteAt) {
                QCOMPARE(sorted(found), before);
                break;
            }
            // Whatever the moment of the deletion: what is left is listed, and every listed file was there
            // and is listed once (files added before the deletion stay in the list).
            const QSet<QString> listed(found.cbegin(), found.cend());
            // Equal sizes mean no path was listed twice.
            QCOMPARE(listed.size(), found.size());
            for (const QString &left : tree.allFiles())
                QVERIFY2(listed.contains(left), qPrintable(left));
            for (const QString &file : found)
                QVERIFY2(before.contains(file), qPrintable(file));
            // Stops the loop if the scan keeps yielding without ending.
            QVERIFY2(deleteAt < 200, "the scan does not end");
        }
    }

    void closingTheWindowEndsTheScan()
    {
        SandboxTree tree;
        // Thirty folders give the scan enough yield points for the timer to fire during it.
        tree.fileInEachFolder(30);
        ScriptedShell shell;
        ErrorReport report(shell);
        FileList list;
        // The scan processes the window's events; a close among them ends it at once.
        QTimer::singleShot(0, this, [] { EventPump::requestShutdown(); });
        // The request leaves the scan as a ShutdownRequested exception rather than a normal
        // return.
        QVERIFY_THROWS_EXCEPTION(ShutdownRequested, AddFolder::AddFilesInFolderTree(
                                                        tree.root(), QStringLiteral("*.heic"), list, report));
        // The request stays set until reset, which would end later scans in the same process.
        EventPump::resetShutdown();
        // No file reaches the list and no message is shown when the scan ends this way.
        QCOMPARE(list.Count(), 0);
        QVERIFY(shell.messages.isEmpty());
    }

    // Only a regular file that can be looked at (stat'ed) exists for the folder import.
    void fileExistsOnlyForFiles_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << QStringLiteral("f.heic") << true;
        // A link to a regular file counts; a link to a folder, a pipe or nothing does not.
        QTest::newRow("link to a file") << QStringLiteral("link.heic") << true;
        QTest::newRow("folder") << QStringLiteral("dir") << false;
        QTest::newRow("missing") << QStringLiteral("missing.heic") << false;
        QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
        // A path through a file as if it were a folder cannot be stat'ed, so it does not exist.
        QTest::newRow("a file used as a folder") << QStringLiteral("f.heic/x") << false;
        QTest::newRow("empty path") << QString() << false;
        QTest::newRow("pipe") << QStringLiteral("pipe.heic") << false;
        QTest::newRow("link to a pipe") << QStringLiteral("pipelink.heic") << false;
        // An absolute path is used as it stands, not joined to the tree.
        QTest::newRow("device") << QStringLiteral("/dev/null") << false;
        QTest::newRow("in a folder that can be listed, not searched")
            << QStringLiteral("listed/in.heic") << false;
    }

    void fileExistsOnlyForFiles()
    {
        QFETCH(QString, relative);
        QFETCH(bool, exists);
        SandboxTree tree;
        tree.file(QStringLiteral("f.heic"));
        tree.folder(QStringLiteral("dir"));
        tree.link(QStringLiteral("f.heic"), QStringLiteral("link.heic"));
        tree.link(QStringLiteral("missing"), QStringLiteral("dangling"));
        tree.pipe(QStringLiteral("pipe.heic"));
        tree.link(QStringLiteral("pipe.heic"), QStringLiteral("pipelink.heic"));
        // The unsearchable folder is made only for its own row, and skipped under root.
        if (relative.startsWith(QLatin1String("listed/"))) {
            if (::geteuid() == 0)
                QSKIP("permissions do not stop root");
            tree.file(relative);
            QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("listed"))).constData(), 0444) == 0);
        }
        // Empty and absolute paths pass as given; the rest are joined to the tree's root.
        const QString path =
            relative.isEmpty() || relative.startsWith(QLatin1Char('/')) ? relative : tree.path(relative);
        QCOMPARE(AddFolder::FileExists(path), exists);
        ::chmod(QFile::encodeName(tree.path(QStringLiteral("listed"))).constData(), 0755);
    }

    // Folders, pipes (also through a link) are not listed; the names come in listing order.
    void folderListingHoldsRegularFilesOnly()
    {
        SandboxTree tree;
        tree.file(QStringLiteral("a.heic"));
        tree.file(QStringLiteral(".b.heic"));
        tree.folder(QStringLiteral("c.heic"));
        tree.link(QStringLiteral("a.heic"), QStringLiteral("D.heic"));
        tree.link(QStringLiteral("c.heic"), QStringLiteral("e.heic"));
        tree.pipe(QStringLiteral("pipe.heic"));
        tree.link(QStringLiteral("pipe.heic"), QStringLiteral("f.heic"));
        // Matching ignores case, and the dot file counts. The link to a file is taken, while the
        // link to a folder, the pipe and its link are not.
        QCOMPARE(
            AddFolder::GetFilesInFolder(tree.root(), QStringLiteral("*.HEIC")),
            (QStringList{QStringLiteral(".b.heic"), QStringLiteral("a.heic"), QStringLiteral("D.heic")}));
        // A missing folder gives an empty list.
        QCOMPARE(AddFolder::GetFilesInFolder(tree.path(QStringLiteral("missing")), QStringLiteral("*.*")),
                 QStringList{});
    }

    void folderPickerReturnsFoldersWithoutTrailingSeparator_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("result");
        QTest::newRow("folder") << QStringLiteral("/home/ann/Pictures")
                                << QStringLiteral("/home/ann/Pictures");
        // A trailing separator is dropped, but the root keeps its only "/".
        QTest::newRow("trailing separator") << QStringLiteral("/home/ann/") << QStringLiteral("/home/ann");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
        // Cancel comes back as an empty string.
        QTest::newRow("cancel") << QString() << QString();
    }

    void folderPickerReturnsFoldersWithoutTrailingSeparator()
    {
        QFETCH(QString, answer);
        QFETCH(QString, result);
        ScriptedShell shell;
        shell.folderAnswers.enqueue(answer);
        QCOMPARE(AddFolder::BrowseForFolder(shell, QStringLiteral("Please select folder:"),
                                            QStringLiteral("/start")),
                 result);
        // The start folder is passed to the shell's folder picker unchanged, once.
        QCOMPARE(shell.folderRequests, QStringList{QStringLiteral("/start")});
    }
};

QTEST_MAIN(TestAddFolder)
#include "tst_addfolder.moc"
