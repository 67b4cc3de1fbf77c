/*
 * Checks the run folder and the embedded converter files it is filled with. Covered: which bases a
 * run's private folder may go in and in what order, why a base is turned down, falling back to the
 * next base, and the error that names every base when none is fit. Also covered: the new folder's
 * mode, owner and close-on-exec descriptor, and that writes, runs and configuration reads go
 * through `/proc/self/fd/N`, so a folder swapped at its path is never used. The helpers stat
 * without following links, list entries sorted, and start a program through the descriptor the way
 * a run starts the converter.
 */
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "foundation/errortrap.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ConverterProvisioning;
using TestFiles::readFile;
using TestFiles::writeFile;

// The embedded converter files, the bases a run's private folder may be made in, and the folder reached
// through its descriptor only.
namespace {

// Uses lstat, so a link reports itself rather than its target. A failed call is ignored and leaves
// the zeroed struct, whose mode 0 fails every mode comparison below.
struct stat statusOf(const QString &path)
{
    struct stat status = {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

// Hidden and system entries are included so dot files and links show up. The sort lets results be
// compared with literal lists in any creation order.
QStringList entries(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Runs a program of the folder through its descriptor path, as the run starts the converter: the
// folder's descriptor is inherited under its own number. Its standard and error output together.
QString runThroughDescriptor(const RunFolder &folder, const QString &name, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points ImageMagick's configuration search at the folder's descriptor path, so delegates and
    // policy are looked up through the descriptor and not the folder's name.
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), folder.descriptorPath());
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    const int fd = folder.descriptor();
    // Runs in the child between fork and exec. It clears FD_CLOEXEC, which a created folder's
    // descriptor has set, so the descriptor survives exec under the same number. That keeps
    // `/proc/self/fd/N` in the converter pointing at the same folder.
    process.setChildProcessModifier([fd] { ::fcntl(fd, F_SETFD, 0); });
    process.start(folder.descriptorPath(name), arguments);
    // Waits up to 120 seconds; the outcome is not checked, and whatever output was gathered is
    // returned.
    process.waitForFinished(120000);
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace

class TestRunFolder : public QObject
{
    Q_OBJECT

private slots:
    // Both word-size variants of the converter and of the delegates must return the same bytes as
    // the installed files. An unknown id such as 99 must throw StepFailure.
    void theEmbeddedResourcesAreTheInstalledConverterFiles()
    {
        const EmbeddedConverterResources resources;
        const QByteArray converter = readFile(QStringLiteral(EMBEDDED_CONVERTER_FILE));
        const QByteArray delegates = readFile(QStringLiteral(EMBEDDED_DELEGATES_FILE));
        QVERIFY(!converter.isEmpty());
        // The delegate map tag shows the delegates resource is the XML file and not empty data.
        QVERIFY(delegates.contains("<delegatemap>"));
        QCOMPARE(resources.LoadResData(Converter32), converter);
        QCOMPARE(resources.LoadResData(Converter64), converter);
        QCOMPARE(resources.LoadResData(Delegates32), delegates);
        QCOMPARE(resources.LoadResData(Delegates64), delegates);
        QCOMPARE(resources.LoadResData(ConverterPolicy), readFile(QStringLiteral(EMBEDDED_POLICY_FILE)));
        QVERIFY_THROWS_EXCEPTION(StepFailure, resources.LoadResData(99));
    }

    // Expected order is TEMP, XDG_RUNTIME_DIR, TMPDIR, then a "quillmoor" folder under
    // XDG_CACHE_HOME. Candidates are listed even when they do not exist, as "/some/temp" shows.
    void theBasesAreTempTheRuntimeFolderTheSystemsOwnThenTheCache()
    {
        QTemporaryDir sandbox;
        EnvironmentGuard tmpdir("TMPDIR", sandbox.filePath(QStringLiteral("tmp")).toLocal8Bit());
        EnvironmentGuard cache("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
        const QString system = sandbox.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(system));
        const QString own = sandbox.filePath(QStringLiteral("cache/quillmoor"));
        {
            EnvironmentGuard temp("TEMP", "/some/temp");
            EnvironmentGuard runtime("XDG_RUNTIME_DIR", "/run/user/1234");
            QCOMPARE(
                RunFolder::baseCandidates(),
                (QStringList{QStringLiteral("/some/temp"), QStringLiteral("/run/user/1234"), system, own}));
        }
        EnvironmentGuard temp("TEMP", "");
        EnvironmentGuard runtime("XDG_RUNTIME_DIR", "");
        // An empty TEMP or XDG_RUNTIME_DIR drops out of the list entirely rather than giving an
        // empty path.
        QCOMPARE(RunFolder::baseCandidates(), (QStringList{system, own}));
    }

    // An empty reason means the base is fit; otherwise %1 stands for the sandbox path.
    void unfitBases_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("reason");
        // Made in the sandbox: "fit" (0700), "file", "open" (0770), "shared" (1777), "open/inner" (0700
        // below an open folder), "openlinks/link" (a link to "fit" in a folder open to others), "link" (a
        // link to "fit" in the sandbox), "dots" (a link "../fit/.").
        QTest::newRow("a private folder") << "fit"
                                          << "";
        // Mode 1777 is accepted: with the sticky bit others cannot rename entries they do not own.
        QTest::newRow("writable by all, with the sticky bit") << "shared"
                                                              << "";
        QTest::newRow("a link to a fit folder") << "link"
                                                << "";
        // "fit/dots" leads back into "fit" itself, so a link that climbs is still fit when where
        // it lands is fit.
        QTest::newRow("a link that climbs") << "fit/dots"
                                            << "";
        QTest::newRow("missing") << "missing"
                                 << "%1/missing does not exist";
        QTest::newRow("a file") << "file"
                                << "%1/file is not a folder";
        // The reason names the first path component that fails, here "file", not the requested
        // "file/inner".
        QTest::newRow("below a file") << "file/inner"
                                      << "%1/file is not a folder";
        QTest::newRow("group-writable") << "open"
                                        << "other users can rename files in %1/open";
        // Folders above the base are checked too, and the reason names the open ancestor.
        QTest::newRow("below a group-writable folder") << "open/inner"
                                                       << "other users can rename files in %1/open";
        // The link's target is fit, but the folder holding the link is open, so the link could be
        // replaced; the reason names that folder.
        QTest::newRow("a link in a group-writable folder") << "openlinks/link"
                                                           << "other users can rename files in %1/openlinks";
    }

    void unfitBases()
    {
        QFETCH(QString, base);
        QFETCH(QString, reason);
        QTemporaryDir sandbox;
        const QString top = sandbox.path();
        // mkpath of "open/inner" also makes "open"; every mode is set afterwards with chmod so the
        // umask cannot change the outcome.
        for (const char *folder : {"fit", "open/inner", "openlinks", "shared"})
            QVERIFY(QDir().mkpath(top + QLatin1Char('/') + QLatin1String(folder)));
        QVERIFY(writeFile(top + QStringLiteral("/file"), "a file"));
        QVERIFY(setMode(top + QStringLiteral("/fit"), 0700) && setMode(top + QStringLiteral("/open"), 0770));
        QVERIFY(setMode(top + QStringLiteral("/open/inner"), 0700));
        // 0777 without the sticky bit, unlike "shared" with 01777.
        QVERIFY(setMode(top + QStringLiteral("/openlinks"), 0777) &&
                setMode(top + QStringLiteral("/shared"), 01777));
        QVERIFY(QFile::link(top + QStringLiteral("/fit"), top + QStringLiteral("/link")));
        QVERIFY(QFile::link(top + QStringLiteral("/fit"), top + QStringLiteral("/openlinks/link")));
        QVERIFY(::symlink("../fit/.", QFile::encodeName(top + QStringLiteral("/fit/dots")).constData()) == 0);

        // Placeholders are filled only in a non-empty reason.
        QCOMPARE(RunFolder::unfitReason(top + QLatin1Char('/') + base),
                 reason.isEmpty() ? reason : reason.arg(top));
    }

    void aFolderOfAnotherUserIsUnfit()
    {
        // chown to another user needs root, so an ordinary run skips this test.
        if (::geteuid() != 0)
            QSKIP("Only root can give a folder to another user");
        QTemporaryDir sandbox;
        const QString folder = sandbox.filePath(QStringLiteral("theirs"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
        QVERIFY(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        // The foreign owner sits one level above the checked folder, and that ancestor is what the
        // reason names.
        QCOMPARE(RunFolder::unfitReason(folder + QStringLiteral("/inner")),
                 QStringLiteral("%1 belongs to another user").arg(folder));
    }

    void anUnfitBaseIsPassedOverForTheNext_data()
    {
        QTest::addColumn<QString>("temp");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file";
        QTest::newRow("group-writable without the sticky bit") << "open";
    }

    // TEMP is the first candidate and is made unfit in each row. The folder must then land in
    // XDG_RUNTIME_DIR, the next candidate.
    void anUnfitBaseIsPassedOverForTheNext()
    {
        QFETCH(QString, temp);
        QTemporaryDir sandbox;
        const QString runtime = sandbox.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(sandbox.filePath(QStringLiteral("open"))));
        // 0775 lets the group write without the sticky bit, which makes the base unfit.
        QVERIFY(setMode(sandbox.filePath(QStringLiteral("open")), 0775));
        QVERIFY(writeFile(sandbox.filePath(QStringLiteral("file")), "a file"));
        EnvironmentGuard tempGuard("TEMP", sandbox.filePath(temp).toLocal8Bit());
        EnvironmentGuard runtimeGuard("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        RunFolder folder;
        folder.create();
        QCOMPARE(QFileInfo(folder.path()).absolutePath(), runtime);
        // The rejected open base is left empty.
        QCOMPARE(entries(sandbox.filePath(QStringLiteral("open"))), QStringList());
    }

    // Every candidate is unfit. The cache base is "file/cache/quillmoor", and its reason names
    // "file" because that component is not a folder.
    void withoutAnyFitBaseTheStepFailsNamingEach()
    {
        QTemporaryDir sandbox;
        const QString open = sandbox.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open) && setMode(open, 0777));
        QVERIFY(writeFile(sandbox.filePath(QStringLiteral("file")), "a file"));
        EnvironmentGuard temp("TEMP", sandbox.filePath(QStringLiteral("missing")).toLocal8Bit());
        EnvironmentGuard runtime("XDG_RUNTIME_DIR", sandbox.filePath(QStringLiteral("file")).toLocal8Bit());
        EnvironmentGuard tmpdir("TMPDIR", open.toLocal8Bit());
        EnvironmentGuard cache("XDG_CACHE_HOME",
                               sandbox.filePath(QStringLiteral("file/cache")).toLocal8Bit());
        RunFolder folder;
        QString description;
        try {
            // create is expected to throw; description stays empty if it does not, and the
            // comparison below then fails.
            folder.create();
        } catch (const StepFailure &failure) {
            description = failure.description();
        }
        const QString top = sandbox.path();
        // Each base appears in candidate order, followed by its reason in parentheses, after a
        // fixed "Path/File access error" prefix.
        QCOMPARE(description,
                 QStringLiteral("Path/File access error: no private folder for the converter can be made in "
                                "%1/missing (%1/missing does not exist), %1/file (%1/file is not a folder), "
                                "%1/open (other users can rename files in %1/open), %1/file/cache/quillmoor "
                                "(%1/file is not a folder)")
                     .arg(top));
        // A failed create leaves no folder behind and no descriptor open, which reads as -1.
        QVERIFY(!folder.exists());
        QCOMPARE(folder.descriptor(), -1);
        QCOMPARE(entries(open), QStringList());
    }

    // TEMP and XDG_RUNTIME_DIR are empty and TMPDIR is open to all, so the "quillmoor" folder
    // under XDG_CACHE_HOME is the only candidate left. That folder does not exist beforehand.
    void theCacheBaseIsMadePrivateWhenNothingElseWill()
    {
        QTemporaryDir sandbox;
        const QString open = sandbox.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open) && setMode(open, 0777));
        EnvironmentGuard temp("TEMP", "");
        EnvironmentGuard runtime("XDG_RUNTIME_DIR", "");
        EnvironmentGuard tmpdir("TMPDIR", open.toLocal8Bit());
        EnvironmentGuard cache("XDG_CACHE_HOME", sandbox.filePath(QStringLiteral("cache")).toLocal8Bit());
        RunFolder folder;
        folder.create();
        const QString base = sandbox.filePath(QStringLiteral("cache/quillmoor"));
        QCOMPARE(QFileInfo(folder.path()).absolutePath(), base);
        // Masking with 07777 rather than 0777 also makes a set sticky, setuid or setgid bit fail
        // the check.
        QCOMPARE(statusOf(base).st_mode & 07777, mode_t(0700));
    }

    void everyRunGetsANewPrivateFolderOfItsOwn()
    {
        QTemporaryDir base;
        EnvironmentGuard temp("TEMP", base.path().toLocal8Bit());
        // What another user planted in the base folder is neither used nor touched.
        QVERIFY(writeFile(base.filePath(QStringLiteral("convert.exe")), "planted"));
        QVERIFY(writeFile(base.filePath(QStringLiteral("log.xml")), "planted"));
        // Snapshot of the base, so the check at the end shows removal added and took nothing.
        const QStringList before = entries(base.path());
        RunFolder first;
        RunFolder second;
        first.create();
        second.create();
        // Two folders in the same base must get distinct names after the shared prefix.
        QVERIFY(first.path() != second.path());
        for (const RunFolder *folder : {&first, &second}) {
            QCOMPARE(QFileInfo(folder->path()).absolutePath(), base.path());
            QVERIFY(QFileInfo(folder->path()).fileName().startsWith(QStringLiteral("quillmoor-run-")));
            const struct stat status = statusOf(folder->path());
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_uid, ::geteuid());
            QCOMPARE(status.st_mode & 0777, mode_t(0700));
            struct stat open = {};
            QVERIFY(::fstat(folder->descriptor(), &open) == 0);
            // The descriptor must refer to the very folder found at the path, compared by inode.
            QCOMPARE(open.st_ino, status.st_ino);
            QVERIFY(::fcntl(folder->descriptor(), F_GETFD) & FD_CLOEXEC);
        }
        QCOMPARE(first.descriptorPath(), QStringLiteral("/proc/self/fd/%1").arg(first.descriptor()));
        // The third argument chooses the mode: true gives 0700 and false gives 0600, as checked
        // below.
        first.writeFile(ConverterFileName, "converter", true);
        first.writeFile(DelegatesFileName, "delegates", false);
        // The content must be the same read through the descriptor path and through the folder's
        // name.
        QCOMPARE(readFile(first.descriptorPath(ConverterFileName)), QByteArray("converter"));
        QCOMPARE(readFile(first.path() + QLatin1Char('/') + ConverterFileName), QByteArray("converter"));
        QCOMPARE(statusOf(first.filePath(ConverterFileName)).st_mode & 0777, mode_t(0700));
        QCOMPARE(statusOf(first.filePath(DelegatesFileName)).st_mode & 0777, mode_t(0600));
        first.removeFile(DelegatesFileName);
        QVERIFY(!QFile::exists(first.filePath(DelegatesFileName)));
        // A file is only ever made new: nothing already there is written through or reused, and a name
        // is never a path.
        QVERIFY(QFile::link(base.filePath(QStringLiteral("log.xml")),
                            second.path() + QStringLiteral("/log.xml")));
        // A link already at the name must make the write fail rather than be followed.
        QVERIFY_THROWS_EXCEPTION(StepFailure, second.writeFile(QStringLiteral("log.xml"), "mine", false));
        // An existing file also makes the write fail.
        QVERIFY_THROWS_EXCEPTION(StepFailure, first.writeFile(ConverterFileName, "again", true));
        // A name that climbs out with ".." must fail.
        QVERIFY_THROWS_EXCEPTION(StepFailure, first.writeFile(QStringLiteral("../escape"), "mine", false));
        // The link's target outside the folder still holds its planted content.
        QCOMPARE(readFile(base.filePath(QStringLiteral("log.xml"))), QByteArray("planted"));

        first.remove();
        second.remove();
        QVERIFY(!first.exists());
        QCOMPARE(first.descriptor(), -1);
        // After both removals the base holds exactly what it held before, including the planted
        // files.
        QCOMPARE(entries(base.path()), before);
        QCOMPARE(readFile(base.filePath(QStringLiteral("convert.exe"))), QByteArray("planted"));
    }

    void theFolderSwappedAfterItWasMadeIsNeverUsed()
    {
        QTemporaryDir base;
        EnvironmentGuard temp("TEMP", base.path().toLocal8Bit());
        RunFolder folder;
        folder.create();
        const QString path = folder.path();
        // Another user moves the folder away and puts his own, with a converter of his, at its path.
        const QString moved = base.filePath(QStringLiteral("moved"));
        // The real folder is renamed away while the descriptor stays open; a new folder is made at
        // the old path.
        QVERIFY(QDir().rename(path, moved));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(writeFile(path + QStringLiteral("/convert.exe"), "#!/bin/sh\necho planted\n"));
        QVERIFY(setMode(path + QStringLiteral("/convert.exe"), 0755));

        // The write lands in the moved folder, reached through the descriptor, and not in the
        // folder now at the path.
        folder.writeFile(ConverterFileName, "#!/bin/sh\necho ours\n", true);
        QCOMPARE(readFile(moved + QStringLiteral("/convert.exe")), QByteArray("#!/bin/sh\necho ours\n"));
        // The converter started through the descriptor is ours and prints "ours".
        QCOMPARE(runThroughDescriptor(folder, ConverterFileName, {}), QStringLiteral("ours\n"));

        // Removal clears the moved folder's contents and leaves the planted converter at the old
        // path untouched.
        folder.remove();
        QCOMPARE(entries(moved), QStringList());
        QCOMPARE(readFile(path + QStringLiteral("/convert.exe")), QByteArray("#!/bin/sh\necho planted\n"));
    }

    void theConverterReadsItsConfigurationThroughTheDescriptor()
    {
        QTemporaryDir base;
        EnvironmentGuard temp("TEMP", base.path().toLocal8Bit());
        const EmbeddedConverterResources resources;
        RunFolder folder;
        folder.create();
        // Writes the 64-bit converter, its delegates and the policy, the way a run provisions the
        // folder.
        folder.writeFile(ConverterFileName, resources.LoadResData(Converter64), true);
        folder.writeFile(DelegatesFileName, resources.LoadResData(Delegates64), false);
        folder.writeFile(PolicyFileName, resources.LoadResData(ConverterPolicy), false);
        // Whatever now lies at the folder's path is not read.
        QVERIFY(QDir().rename(folder.path(), base.filePath(QStringLiteral("moved"))));

        // With "-debug configure", ImageMagick logs each configuration file it loads; the
        // delegates must come from the descriptor path.
        const QString delegates = runThroughDescriptor(folder, ConverterFileName,
                                                       {QStringLiteral("-debug"), QStringLiteral("configure"),
                                                        QStringLiteral("-list"), QStringLiteral("delegate")});
        QVERIFY2(delegates.contains(QStringLiteral("Loading delegate configuration file \"%1\"")
                                        .arg(folder.descriptorPath(DelegatesFileName))),
                 qPrintable(delegates));
        // Listing the policy prints the path it was read from, which must also be the descriptor
        // path.
        const QString policy = runThroughDescriptor(folder, ConverterFileName,
                                                    {QStringLiteral("-list"), QStringLiteral("policy")});
        QVERIFY2(policy.contains(QStringLiteral("Path: %1").arg(folder.descriptorPath(PolicyFileName))),
                 qPrintable(policy));
    }
};

QTEST_MAIN(TestRunFolder)
#include "tst_runfolder.moc"
