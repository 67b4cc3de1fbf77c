#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "foundation/errortrap.h"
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

// The embedded converter files and the private folder each run writes them into.
namespace {

struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

QStringList entries(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestRunFolder : public QObject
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
        QCOMPARE(resources.LoadResData(Converter32), converter);
        QCOMPARE(resources.LoadResData(Converter64), converter);
        QCOMPARE(resources.LoadResData(Delegates32), delegates);
        QCOMPARE(resources.LoadResData(Delegates64), delegates);
        QCOMPARE(resources.LoadResData(ConverterPolicy), readFile(QStringLiteral(EMBEDDED_POLICY_FILE)));
        QVERIFY_THROWS_EXCEPTION(StepFailure, resources.LoadResData(99));
    }

    void theBaseFolderIsTempThenTheRuntimeFolderThenTheSystemsOwn()
    {
        QTemporaryDir sandbox;
        EnvironmentGuard tmpdir("TMPDIR", sandbox.path().toLocal8Bit());
        {
            EnvironmentGuard temp("TEMP", "/some/temp");
            QCOMPARE(RunFolder::baseFolder(), QStringLiteral("/some/temp"));
        }
        EnvironmentGuard temp("TEMP", "");
        {
            EnvironmentGuard runtime("XDG_RUNTIME_DIR", "/run/user/1234");
            QCOMPARE(RunFolder::baseFolder(), QStringLiteral("/run/user/1234"));
        }
        EnvironmentGuard runtime("XDG_RUNTIME_DIR", "");
        QCOMPARE(RunFolder::baseFolder(), sandbox.path());
    }

    void everyRunGetsANewPrivateFolderOfItsOwn()
    {
        QTemporaryDir base;
        EnvironmentGuard temp("TEMP", base.path().toLocal8Bit());
        // What another user planted in the base folder is neither used nor touched.
        QVERIFY(writeFile(base.filePath(QStringLiteral("convert.exe")), "planted"));
        QVERIFY(writeFile(base.filePath(QStringLiteral("log.xml")), "planted"));
        const QStringList before = entries(base.path());
        RunFolder first;
        RunFolder second;
        first.create();
        second.create();
        QVERIFY(first.path() != second.path());
        for (const RunFolder *folder : {&first, &second}) {
            QCOMPARE(QFileInfo(folder->path()).absolutePath(), base.path());
            const struct stat status = statusOf(folder->path());
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_uid, ::geteuid());
            QCOMPARE(status.st_mode & 0777, mode_t(0700));
        }
        first.writeFile(ConverterFileName, "converter", true);
        first.writeFile(DelegatesFileName, "delegates", false);
        QCOMPARE(readFile(first.filePath(ConverterFileName)), QByteArray("converter"));
        QCOMPARE(statusOf(first.filePath(ConverterFileName)).st_mode & 0777, mode_t(0700));
        QCOMPARE(statusOf(first.filePath(DelegatesFileName)).st_mode & 0777, mode_t(0600));
        // A file is only ever made new: nothing already there is written through or reused.
        QVERIFY(QFile::link(base.filePath(QStringLiteral("log.xml")),
                            second.filePath(QStringLiteral("log.xml"))));
        QVERIFY_THROWS_EXCEPTION(StepFailure, second.writeFile(QStringLiteral("log.xml"), "mine", false));
        QVERIFY_THROWS_EXCEPTION(StepFailure, first.writeFile(ConverterFileName, "again", true));
        QCOMPARE(readFile(base.filePath(QStringLiteral("log.xml"))), QByteArray("planted"));

        first.remove();
        second.remove();
        QCOMPARE(entries(base.path()), before);
        QCOMPARE(readFile(base.filePath(QStringLiteral("convert.exe"))), QByteArray("planted"));
    }

    void aBaseFolderThatCannotHoldOneFailsTheStep()
    {
        QTemporaryDir sandbox;
        QVERIFY(writeFile(sandbox.filePath(QStringLiteral("file")), "not a folder"));
        for (const char *base : {"file", "missing"}) {
            EnvironmentGuard temp("TEMP", sandbox.filePath(QLatin1String(base)).toLocal8Bit());
            RunFolder folder;
            QVERIFY_THROWS_EXCEPTION(StepFailure, folder.create());
            QVERIFY(!folder.exists());
        }
    }

    void theFoldersOfRunsThatHaveEndedAreRemovedAndNothingElse()
    {
        QTemporaryDir base;
        EnvironmentGuard temp("TEMP", base.path().toLocal8Bit());
        RunFolder running;
        running.create();
        running.writeFile(ConverterFileName, "converter", true);
        // A run whose program ended without cleaning up: private, with its lock file, unlocked.
        const QString ended = base.filePath(QStringLiteral("quillmoor-run-aB3dE5"));
        QVERIFY(QDir().mkpath(ended + QStringLiteral("/inner")));
        ::chmod(QFile::encodeName(ended).constData(), 0700);
        QVERIFY(writeFile(ended + QStringLiteral("/.lock"), ""));
        QVERIFY(writeFile(ended + QStringLiteral("/convert.exe"), "converter"));
        // Not ours to remove: open to others, without a lock, a file, a link, another name.
        const QString open = base.filePath(QStringLiteral("quillmoor-run-open01"));
        QVERIFY(QDir().mkpath(open));
        QVERIFY(writeFile(open + QStringLiteral("/.lock"), ""));
        ::chmod(QFile::encodeName(open).constData(), 0755);
        const QString noLock = base.filePath(QStringLiteral("quillmoor-run-nolock"));
        QVERIFY(QDir().mkpath(noLock));
        ::chmod(QFile::encodeName(noLock).constData(), 0700);
        QVERIFY(writeFile(base.filePath(QStringLiteral("quillmoor-run-file01")), "a file"));
        QVERIFY(QFile::link(ended, base.filePath(QStringLiteral("quillmoor-run-link01"))));
        QVERIFY(QDir().mkpath(base.filePath(QStringLiteral("photos"))));

        RunFolder::removeLeftovers();

        QStringList expected = {QStringLiteral("photos"),
                                QStringLiteral("quillmoor-run-file01"),
                                QStringLiteral("quillmoor-run-link01"),
                                QStringLiteral("quillmoor-run-nolock"),
                                QStringLiteral("quillmoor-run-open01"),
                                QFileInfo(running.path()).fileName()};
        expected.sort();
        QCOMPARE(entries(base.path()), expected);
        QCOMPARE(readFile(running.filePath(ConverterFileName)), QByteArray("converter"));
    }
};

QTEST_MAIN(TestRunFolder)
#include "tst_runfolder.moc"
