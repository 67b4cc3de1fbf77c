/*
 * Tests how the converter and its delegates file are provisioned. The embedded resources must
 * match the installed converter files. The converter folder comes from TEMP, then XDG_RUNTIME_DIR,
 * then a private per-user folder under TMPDIR. PlaceFile either keeps the file it finds or
 * replaces it. Each test points TEMP or TMPDIR at a QTemporaryDir sandbox through
 * EnvironmentGuard, so the code under test only touches that sandbox, and every refused case is
 * expected as a thrown StepFailure.
 */
#include "app/errortrap.h"
#include "conversion/converterprovisioning.h"
#include "conversionsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ConverterProvisioning;
using TestFiles::readFile;
using TestFiles::writeFile;

namespace {

// The explicit length of 19 takes the 18 written characters plus the literal's closing zero, so
// the embedded zero and control bytes are kept rather than cut at the first zero.
const QByteArray Bytes = QByteArray("converter bytes\0\1\2", 19);

// lstat reports a symbolic link itself rather than its target, which the link cases depend on;
// when the path is missing the zeroed struct comes back, so mode and inode read as 0.
struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

} // namespace

class TestConverterProvisioning : public QObject
{
    Q_OBJECT

private slots:
    void theEmbeddedResourcesAreTheInstalledConverterFiles()
    {
        const EmbeddedConverterResources resources;
        const QByteArray converter = readFile(QStringLiteral(EMBEDDED_CONVERTER_FILE));
        const QByteArray delegates = readFile(QStringLiteral(EMBEDDED_DELEGATES_FILE));
        QVERIFY(!converter.isEmpty());
        QVERIFY(delegates.contains("<delegatemap>"));
        // Both the 32-bit and 64-bit ids are expected to give the same installed converter, and
        // likewise for the delegates.
        QCOMPARE(resources.LoadResData(Converter32), converter);
        QCOMPARE(resources.LoadResData(Converter64), converter);
        QCOMPARE(resources.LoadResData(Delegates32), delegates);
        QCOMPARE(resources.LoadResData(Delegates64), delegates);
        // An id outside the four known ones must throw StepFailure rather than return empty data.
        QVERIFY_THROWS_EXCEPTION(StepFailure, resources.LoadResData(99));
    }

    void theConverterFolderIsTempOrAPrivateFolder()
    {
        QTemporaryDir sandbox;
        // The TMPDIR sandbox only matters once TEMP and XDG_RUNTIME_DIR are both empty, as set
        // further down.
        EnvironmentGuard tmpdir("TMPDIR", sandbox.path().toLocal8Bit());
        {
            EnvironmentGuard temp("TEMP", "/some/temp");
            QCOMPARE(ConverterFolder(), QStringLiteral("/some/temp"));
            QCOMPARE(ConverterPath(), QStringLiteral("/some/temp/convert.exe"));
            QCOMPARE(DelegatesPath(), QStringLiteral("/some/temp/delegates.xml"));
        }
        // An empty TEMP counts as unset, so the lookup falls through to XDG_RUNTIME_DIR.
        EnvironmentGuard temp("TEMP", "");
        {
            EnvironmentGuard runtime("XDG_RUNTIME_DIR", "/run/user/1234");
            QCOMPARE(ConverterFolder(), QStringLiteral("/run/user/1234"));
        }
        EnvironmentGuard runtime("XDG_RUNTIME_DIR", "");
        // The private folder is named after the effective user id, e.g. euid 1000 gives
        // sandbox/quillmoor-1000.
        const QString folder = sandbox.filePath(QStringLiteral("quillmoor-%1").arg(::geteuid()));
        QCOMPARE(ConverterFolder(), folder);
        QVERIFY(!QFile::exists(folder));
        // The folder must not exist before this call, which creates it with mode 0700.
        PrepareConverterFolder();
        QVERIFY(S_ISDIR(statusOf(folder).st_mode));
        QCOMPARE(statusOf(folder).st_mode & 0777, mode_t(0700));

        // A folder of ours that others may enter is closed; anything else in its place is refused.
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        PrepareConverterFolder();
        QCOMPARE(statusOf(folder).st_mode & 0777, mode_t(0700));
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "a file"));
        // A regular file standing where the folder should be is refused, not removed.
        QVERIFY_THROWS_EXCEPTION(StepFailure, PrepareConverterFolder());
        QVERIFY(QFile::remove(folder));
        QVERIFY(QFile::link(sandbox.path(), folder));
        // A symbolic link to another directory is refused too, even though it leads to a real
        // folder.
        QVERIFY_THROWS_EXCEPTION(StepFailure, PrepareConverterFolder());
    }

    void aFileOfOursIsUsedAsFound()
    {
        QTemporaryDir sandbox;
        EnvironmentGuard temp("TEMP", sandbox.path().toLocal8Bit());
        const QString path = ConverterPath();
        PlaceFile(Bytes, path, true);
        QCOMPARE(readFile(path), Bytes);
        QCOMPARE(statusOf(path).st_mode & 0777, mode_t(0700));
        const ino_t inode = statusOf(path).st_ino;
        // The unchanged inode below shows that a matching file of ours is kept, not rewritten.
        PlaceFile(Bytes, path, true);
        QCOMPARE(statusOf(path).st_ino, inode);
        // With false the file is placed without execute permission, giving 0600 instead of 0700.
        PlaceFile(Bytes, DelegatesPath(), false);
        QCOMPARE(statusOf(DelegatesPath()).st_mode & 0777, mode_t(0600));
        // Exactly two files means no temporary file is left beside the placed ones.
        QCOMPARE(QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void anythingElseIsReplaced_data()
    {
        QTest::addColumn<QString>("found");
        QTest::newRow("other bytes") << QStringLiteral("other bytes");
        QTest::newRow("longer") << QStringLiteral("longer");
        QTest::newRow("writable by others") << QStringLiteral("writable by others");
        QTest::newRow("not executable") << QStringLiteral("not executable");
        QTest::newRow("link to the same bytes") << QStringLiteral("link");
        QTest::newRow("another user's") << QStringLiteral("another user's");
    }

    void anythingElseIsReplaced()
    {
        QFETCH(QString, found);
        QTemporaryDir sandbox;
        EnvironmentGuard temp("TEMP", sandbox.path().toLocal8Bit());
        const QString path = ConverterPath();
        const QString elsewhere = sandbox.filePath(QStringLiteral("elsewhere"));
        const QByteArray encoded = QFile::encodeName(path);
        // In the link case the bytes go to elsewhere and are linked in at path; the other cases
        // write to path, with wrong, longer or matching bytes.
        QVERIFY(writeFile(found == QLatin1String("link") ? elsewhere : path,
                          found == QLatin1String("other bytes") ? QByteArray(Bytes.size(), 'x')
                          : found == QLatin1String("longer")    ? Bytes + "x"
                                                                : Bytes));
        ::chmod(QFile::encodeName(found == QLatin1String("link") ? elsewhere : path).constData(), 0700);
        if (found == QLatin1String("writable by others"))
            ::chmod(encoded.constData(), 0722);
        if (found == QLatin1String("not executable"))
            ::chmod(encoded.constData(), 0600);
        if (found == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, path));
        if (found == QLatin1String("another user's")) {
            if (::geteuid() != 0)
                QSKIP("Only root can give a file to another user");
            QCOMPARE(::chown(encoded.constData(), 65534, 65534), 0);
        }

        PlaceFile(Bytes, path, true);
        const struct stat status = statusOf(path);
        QVERIFY(S_ISREG(status.st_mode));
        // Whatever was found, the result is a regular file owned by the current user.
        QCOMPARE(status.st_uid, ::geteuid());
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        QCOMPARE(readFile(path), Bytes);
        if (found == QLatin1String("link"))
            QCOMPARE(statusOf(elsewhere).st_mode & 0777, mode_t(0700)); // the link's target is left alone
        // In the link case the link is replaced by a regular file while its target stays, so two
        // files remain.
        QCOMPARE(QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden).size(),
                 found == QLatin1String("link") ? 2 : 1);
    }

    void whatCannotBeReplacedFailsTheStep()
    {
        QTemporaryDir sandbox;
        EnvironmentGuard temp("TEMP", sandbox.path().toLocal8Bit());
        // A non-empty directory named like the converter cannot be replaced by a file.
        QVERIFY(QDir(sandbox.path()).mkpath(QStringLiteral("convert.exe/inside")));
        QVERIFY_THROWS_EXCEPTION(StepFailure, PlaceFile(Bytes, ConverterPath(), true));
        // A converter folder that does not exist.
        EnvironmentGuard missing("TEMP", sandbox.filePath(QStringLiteral("missing")).toLocal8Bit());
        QVERIFY_THROWS_EXCEPTION(StepFailure, PlaceFile(Bytes, ConverterPath(), true));
        // Neither failed placement leaves a partial or temporary file behind.
        QCOMPARE(QDir(sandbox.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }
};

QTEST_MAIN(TestConverterProvisioning)
#include "tst_converterprovisioning.moc"
