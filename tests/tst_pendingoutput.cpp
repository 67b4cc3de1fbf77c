/*
 * Drives PendingOutput the way a conversion does: create it for an output path and a file kind,
 * write the JPEG through descriptor(), then commit under a name, commit in place of a known file,
 * discard it or drop it. After each step the tests look at the folder's entries, the output's
 * bytes, mode and times, and at error(), nameTaken() and diskFull(). The "no links" rows set the
 * static PendingOutput::testWithoutLinks flag through LinksGuard, which every test shares. Each
 * test calls create first and writes before it commits.
 */
#include "conversion/conversiontexts.h"
#include "conversion/pendingoutput.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using TestFiles::readFile;
using TestFiles::writeFile;
using Kind = PendingOutput::FileKind;

// Lets the FileKind enum be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(PendingOutput::FileKind)

// The JPEG of one item: written through the program's own descriptor into a new file of the output's
// folder, and put in place under its name only when complete.
namespace {

// The first four and last two bytes frame 3000 filler bytes, 3006 in all. The failing rows cut off
// the end (left(2000)), drop the first byte (mid(1)), or keep only the framing bytes.
const QByteArray Jpeg = QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(3000, 'j') + QByteArray("\xFF\xD9");

QStringList entries(const QString &folder)
{
    // Hidden is needed to see the ".quillmoor-" entry of a pending hidden name. Sorting makes the
    // comparisons with list literals independent of directory order.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// What the converter does: writes to the descriptor it was given as its standard output.
bool writeAll(int fd, const QByteArray &bytes)
{
    // Loops because write may take only part of the buffer. A count of zero is treated as failure
    // so the loop cannot spin, and a failed write on a full disk makes this return false.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

mode_t newFileMode()
{
    // The umask can only be read by setting it, so it is set to zero and at once restored. With a
    // mask of 022 the result is 0644, the mode an ordinary new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The ways the new file is made: unnamed, under a hidden name, and under a hidden name on a file system
// without second names (FAT, exFAT), where the hidden name itself is moved into place.
void addKinds(bool withRows = true)
{
    QTest::addColumn<PendingOutput::FileKind>("kind");
    QTest::addColumn<bool>("withoutLinks");
    // Without rows, a _data function can add its own columns after these two before adding rows.
    if (!withRows)
        return;
    QTest::newRow("unnamed") << Kind::Unnamed << false;
    QTest::newRow("hidden name") << Kind::HiddenName << false;
    QTest::newRow("hidden name, no links") << Kind::HiddenName << true;
}

// Sets PendingOutput::testWithoutLinks for one test.
struct LinksGuard
{
    explicit LinksGuard(bool without) { PendingOutput::testWithoutLinks = without; }
    // Resets the flag even when a failing QVERIFY returns early, so no later test runs with it
    // set.
    ~LinksGuard() { PendingOutput::testWithoutLinks = false; }
};

} // namespace

class TestPendingOutput : public QObject
{
    Q_OBJECT

private slots:
    void aCompleteJpegIsPutInPlace_data() { addKinds(); }

    void aCompleteJpegIsPutInPlace()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("IMG_0001.jpg"));
        PendingOutput pending;
        QVERIFY(pending.create(output, kind));
        // Only the HiddenName kind reports a name, whether or not links are turned off.
        QCOMPARE(pending.isNamed(), kind == Kind::HiddenName);
        // Both descriptors must carry FD_CLOEXEC, so a program started through exec does not
        // inherit them.
        QVERIFY(::fcntl(pending.descriptor(), F_GETFD) & FD_CLOEXEC);
        QVERIFY(::fcntl(pending.folderDescriptor(), F_GETFD) & FD_CLOEXEC);
        // Until it is complete, the JPEG is not under its name; an unnamed one is nowhere at all.
        const QStringList pendingEntries = entries(folder.path());
        QCOMPARE(pendingEntries.size(), kind == Kind::HiddenName ? 1 : 0);
        if (kind == Kind::HiddenName) {
            QVERIFY(pendingEntries.first().startsWith(QStringLiteral(".quillmoor-")));
            QCOMPARE(pending.temporaryPath(), folder.filePath(pendingEntries.first()));
        }
        QVERIFY(writeAll(pending.descriptor(), Jpeg));
        // The second entry is what the check of st_mtim below expects, 1200000000 seconds.
        const struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
        QVERIFY(pending.setFileTimes(times));

        QVERIFY(pending.commit(QStringLiteral("IMG_0001.jpg"), false));
        QVERIFY(!pending.nameTaken());
        // Only the final name is left: the hidden entry, if there was one, is gone.
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("IMG_0001.jpg")});
        QCOMPARE(readFile(output), Jpeg);
        struct stat status = {};
        QVERIFY(::stat(QFile::encodeName(output).constData(), &status) == 0);
        // 07777 keeps the permission and special bits and drops the file type bits.
        QCOMPARE(status.st_mode & 07777, newFileMode());
        QCOMPARE(qint64(status.st_mtim.tv_sec), qint64(1200000000));
        // A successful commit closes both the file's and the folder's descriptor.
        QCOMPARE(pending.descriptor(), -1);
        QCOMPARE(pending.folderDescriptor(), -1);
    }

    void whatIsNotACompleteJpegLeavesNothing_data()
    {
        addKinds(false);
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        const std::tuple<Kind, bool, const char *> kinds[] = {{Kind::Unnamed, false, "unnamed"},
                                                              {Kind::HiddenName, false, "hidden"},
                                                              {Kind::HiddenName, true, "no links"}};
        // Four cases for each of the three kinds, twelve rows. Only the empty output has its own
        // text; the other three are all OutputIncomplete.
        for (const auto &[kind, withoutLinks, name] : kinds) {
            QTest::addRow("%s, empty", name)
                << kind << withoutLinks << QByteArray() << ConversionTexts::OutputEmpty;
            QTest::addRow("%s, cut short", name)
                << kind << withoutLinks << Jpeg.left(2000) << ConversionTexts::OutputIncomplete;
            QTest::addRow("%s, no start", name)
                << kind << withoutLinks << Jpeg.mid(1) << ConversionTexts::OutputIncomplete;
            QTest::addRow("%s, markers only", name) << kind << withoutLinks << QByteArray("\xFF\xD8\xFF\xD9")
                                                    << ConversionTexts::OutputIncomplete;
        }
    }

    void whatIsNotACompleteJpegLeavesNothing()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        PendingOutput pending;
        QVERIFY(pending.create(folder.filePath(QStringLiteral("a.jpg")), kind));
        QVERIFY(writeAll(pending.descriptor(), bytes));
        QVERIFY(!pending.commit(QStringLiteral("a.jpg"), true));
        // nameTaken stays false, so a failure of the content is not mistaken for a taken name, and
        // neither the hidden nor the final name is left behind.
        QVERIFY(!pending.nameTaken());
        QCOMPARE(pending.error(), reason);
        QCOMPARE(entries(folder.path()), QStringList());
    }

    void aTakenNameIsLeftAloneAndAnotherCanBeTried_data() { addKinds(); }

    void aTakenNameIsLeftAloneAndAnotherCanBeTried()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QTemporaryDir folder;
        const QString taken = folder.filePath(QStringLiteral("a.jpg"));
        QVERIFY(writeFile(taken, "another photo"));
        const QString dangling = folder.filePath(QStringLiteral("b.jpg"));
        // A symbolic link to "nowhere", which does not exist.
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")), dangling));
        PendingOutput pending;
        QVERIFY(pending.create(taken, kind));
        QVERIFY(writeAll(pending.descriptor(), Jpeg));
        // A name is free only when nothing is there, not even a link that leads nowhere.
        for (const char *name : {"a.jpg", "b.jpg"}) {
            QVERIFY(!pending.commit(QLatin1String(name), false));
            QVERIFY(pending.nameTaken());
            // A taken name gives no error text, and the same object can commit again under another
            // name, as "a (2).jpg" does below.
            QVERIFY(pending.error().isEmpty());
        }
        QCOMPARE(readFile(taken), QByteArray("another photo"));
        QVERIFY(QFileInfo(dangling).isSymLink());
        // The dangling link was not followed: "nowhere" still does not exist.
        QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("nowhere"))));
        QVERIFY(pending.commit(QStringLiteral("a (2).jpg"), false));
        QCOMPARE(readFile(folder.filePath(QStringLiteral("a (2).jpg"))), Jpeg);
        QCOMPARE(entries(folder.path()), (QStringList{QStringLiteral("a (2).jpg"), QStringLiteral("a.jpg"),
                                                      QStringLiteral("b.jpg")}));
    }

    void aLinkIsReplacedNeverWrittenThrough_data()
    {
        addKinds(false);
        QTest::addColumn<bool>("linkAtHiddenName");
        QTest::newRow("unnamed, link at the name") << Kind::Unnamed << false << false;
        QTest::newRow("hidden name, link at the name") << Kind::HiddenName << false << false;
        QTest::newRow("no links, link at the name") << Kind::HiddenName << true << false;
        // Only the HiddenName kind has a hidden name to swap, so the unnamed kind has just the
        // link at the output name.
        QTest::newRow("hidden name swapped for a link") << Kind::HiddenName << false << true;
        QTest::newRow("no links, hidden name swapped for a link") << Kind::HiddenName << true << true;
    }

    void aLinkIsReplacedNeverWrittenThrough()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QFETCH(bool, linkAtHiddenName);
        QTemporaryDir sandbox;
        const QString folder = sandbox.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        const QString victim = sandbox.filePath(QStringLiteral("victim.txt"));
        QVERIFY(writeFile(victim, "the victim's own file"));
        const QString output = folder + QStringLiteral("/IMG_0001.jpg");
        PendingOutput pending;
        QVERIFY(pending.create(output, kind));
        if (linkAtHiddenName) {
            // Another user swaps the hidden file for a link to the victim's file before the converter
            // writes and before the JPEG is put in place.
            const QString hidden = pending.temporaryPath();
            // The hidden file is moved out of the folder and a link to the victim takes its name.
            // The descriptor still refers to the moved file, so the converter's bytes go there and
            // never into the victim.
            QVERIFY(QFile::rename(hidden, sandbox.filePath(QStringLiteral("taken"))));
            QVERIFY(QFile::link(victim, hidden));
        } else {
            // A link to the victim already sits at the output name; commit with true replaces the
            // link itself, and the victim's bytes stay as they were.
            QVERIFY(QFile::link(victim, output));
        }
        QVERIFY(writeAll(pending.descriptor(), Jpeg));
        // Through its descriptor the JPEG is put in place all the same; where only the hidden name itself
        // could be moved, a hidden name that is no longer its own is not.
        const bool placed = !(withoutLinks && linkAtHiddenName);
        // With links turned off, only renaming the hidden name could place the JPEG, and that name
        // is now another user's link, so commit refuses with OutputReplaced.
        QCOMPARE(pending.commit(QStringLiteral("IMG_0001.jpg"), true), placed);

        QCOMPARE(readFile(victim), QByteArray("the victim's own file"));
        QCOMPARE(pending.error(), placed ? QString() : ConversionTexts::OutputReplaced);
        QVERIFY(!QFileInfo(output).isSymLink());
        QCOMPARE(readFile(output), placed ? Jpeg : QByteArray());
        // The other user's link is his own: it stays.
        QCOMPARE(entries(folder).size(), placed && linkAtHiddenName ? 2 : 1);
    }

    void aFileReplacedMeanwhileIsKept_data() { addKinds(); }

    // The JPEG replaces the file that was looked at, and nothing that took its place since.
    void aFileReplacedMeanwhileIsKept()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QTemporaryDir folder;
        const QString output = folder.filePath(QStringLiteral("a.jpg"));
        QVERIFY(writeFile(output, "old"));
        struct stat old = {};
        // Records the device and inode of the file that was looked at, before anything replaces
        // it.
        QVERIFY(::stat(QFile::encodeName(output).constData(), &old) == 0);
        PendingOutput pending;
        QVERIFY(pending.create(output, kind));
        QVERIFY(writeAll(pending.descriptor(), Jpeg));
        // Another run puts its new JPEG there meanwhile.
        QVERIFY(writeFile(folder.filePath(QStringLiteral("new")), "another run's"));
        // The rename puts a different inode at a.jpg, so the identity recorded above no longer
        // matches.
        QVERIFY(::rename(QFile::encodeName(folder.filePath(QStringLiteral("new"))).constData(),
                         QFile::encodeName(output).constData()) == 0);
        // A mismatch counts as a taken name, and the other run's file stays untouched.
        QVERIFY(!pending.commitReplacing(QStringLiteral("a.jpg"), old.st_dev, old.st_ino));
        QVERIFY(pending.nameTaken());
        QCOMPARE(readFile(output), QByteArray("another run's"));
        struct stat now = {};
        QVERIFY(::stat(QFile::encodeName(output).constData(), &now) == 0);
        // With the identity of what is there now, the JPEG replaces it, and no hidden entry is
        // left over.
        QVERIFY(pending.commitReplacing(QStringLiteral("a.jpg"), now.st_dev, now.st_ino));
        QCOMPARE(readFile(output), Jpeg);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("a.jpg")});
    }

    void discardLeavesNothing_data() { addKinds(); }

    void discardLeavesNothing()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QTemporaryDir folder;
        {
            PendingOutput pending;
            QVERIFY(pending.create(folder.filePath(QStringLiteral("a.jpg")), kind));
            QVERIFY(writeAll(pending.descriptor(), Jpeg));
            pending.discard();
            // discard closes the descriptor, and a later commit fails.
            QCOMPARE(pending.descriptor(), -1);
            QVERIFY(!pending.commit(QStringLiteral("a.jpg"), true));
        }
        {
            // Destroyed without a commit, it must also leave no entry; both blocks close before
            // the folder is listed.
            PendingOutput dropped;
            QVERIFY(dropped.create(folder.filePath(QStringLiteral("b.jpg")), kind));
        }
        QCOMPARE(entries(folder.path()), QStringList());
    }

    void aFolderThatCannotHoldItFailsCreate_data()
    {
        QTest::addColumn<QString>("output");
        // Paths are relative to the temporary folder, where "file" is a regular file written by
        // the test.
        QTest::newRow("missing folder") << "missing/a.jpg";
        QTest::newRow("a path component that is a file") << "file/a.jpg";
        QTest::newRow("below a file") << "file/inner/a.jpg";
    }

    void aFolderThatCannotHoldItFailsCreate()
    {
        QFETCH(QString, output);
        QTemporaryDir folder;
        QVERIFY(writeFile(folder.filePath(QStringLiteral("file")), "a file"));
        PendingOutput pending;
        // Uses create's default kind.
        QVERIFY(!pending.create(folder.filePath(output)));
        QVERIFY(!pending.error().isEmpty());
        // The error text must not reveal the hidden ".quillmoor" name.
        QVERIFY(!pending.error().contains(QStringLiteral(".quillmoor")));
        QCOMPARE(pending.descriptor(), -1);
        QCOMPARE(entries(folder.path()), QStringList{QStringLiteral("file")});
    }

    void aFullDiskIsNamedAndLeavesNothing_data() { addKinds(); }

    void aFullDiskIsNamedAndLeavesNothing()
    {
        QFETCH(PendingOutput::FileKind, kind);
        QFETCH(bool, withoutLinks);
        LinksGuard links(withoutLinks);
        QTemporaryDir sandbox;
        const QString disk = sandbox.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        // Mounting a 256 KiB tmpfs needs privileges; without them the test is skipped.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("This test needs to mount a small file system");
        struct Unmount
        {
            QByteArray path;
            // MNT_DETACH unmounts even while it is busy. Declared after the sandbox and before
            // pending, it runs after pending has closed its descriptors and before the sandbox
            // folder is removed.
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk)};
        PendingOutput pending;
        QVERIFY(pending.create(disk + QStringLiteral("/a.jpg"), kind));
        QVERIFY(!pending.diskFull());
        // The converter's JPEG does not fit: its writing fails part way.
        QVERIFY(!writeAll(pending.descriptor(), QByteArray("\xFF\xD8\xFF") + QByteArray(1024 * 1024, 'j')));
        // diskFull is false right after create and true once the write has failed.
        QVERIFY(pending.diskFull());
        QVERIFY(!pending.commit(QStringLiteral("a.jpg"), true));
        QCOMPARE(pending.error(), QStringLiteral("the disk is full"));
        // Nothing is left on the small disk, not even a hidden name.
        QCOMPARE(entries(disk), QStringList());
    }
};

QTEST_MAIN(TestPendingOutput)
#include "tst_pendingoutput.moc"
