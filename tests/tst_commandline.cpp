/*
 * Tests the command line in two ways. CommandLine::parse is called directly with a fixed working
 * folder, and its action, paths, jobs, ignored options, output and exit code are checked. Other
 * tests start the built program with QUILLMOOR_PRINT_LIST_AND_EXIT set, so that it prints the list
 * it would show, one absolute path a line, and exits. Those runs use a temporary sandbox with
 * their own config and temp folders on the offscreen platform. The static helpers notAddedMessage
 * and isAddable are checked on their own.
 */
#include "app/commandline.h"
#include "conversionsupport.h"
#include "sandboxtree.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The working folder parse resolves relative paths against; its non-ASCII letter checks that such
// names come through unchanged in the expected paths.
const QString Here = QStringLiteral("/home/zoë/Pictures");

// Puts a program path first as argv[0], which parse must not take as a path, so rows list only the
// arguments after it.
QStringList arguments(const QStringList &rest)
{
    return QStringList{QStringLiteral("/usr/bin/quillmoor")} + rest;
}

// Starts the program as the desktop does, with the paths given, in a sandbox of its own; what it lists
// (one path a line) and what it says on standard error.
struct Listing
{
    QStringList listed;
    QString errors;
};

// A run that does not finish within 60 seconds, or that exits non-zero, yields an empty Listing,
// which then fails the caller's comparison instead of hanging.
Listing listingOf(const QStringList &given, const QString &workingFolder)
{
    QTemporaryDir sandbox;
    // The temp folder must exist before the start, as TEMP points into it.
    QDir().mkpath(sandbox.filePath(u"temp"_s));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // Makes the program print its list and exit instead of opening a window.
    environment.insert(u"QUILLMOOR_PRINT_LIST_AND_EXIT"_s, u"1"_s);
    // Points configuration into the sandbox, so saved settings neither sway the result nor are
    // changed by the run.
    environment.insert(u"XDG_CONFIG_HOME"_s, sandbox.filePath(u"config"_s));
    environment.insert(u"TEMP"_s, sandbox.filePath(u"temp"_s));
    program.setProcessEnvironment(environment);
    // Relative arguments are resolved against this folder.
    program.setWorkingDirectory(workingFolder);
    program.start(QStringLiteral(QUILLMOOR_EXECUTABLE), given);
    if (!program.waitForFinished(60000) || program.exitCode() != 0)
        return {};
    // Standard output is split on newlines with empty parts dropped, so the trailing newline adds
    // no empty path.
    return {
        QString::fromLocal8Bit(program.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QString::fromLocal8Bit(program.readAllStandardError())};
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs the arguments after the program name with the absolute paths expected, in the
    // order given.
    void pathsAreAddedAbsoluteInOrder_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("paths");
        // No arguments at all is still a normal run, with an empty list.
        QTest::newRow("none") << QStringList{} << QStringList{};
        // Relative names are joined to Here: "./x/../Trip" is cleaned to Here/Trip, and
        // "../Été/写真.heic" climbs out of Pictures to /home/zoë/Été.
        QTest::newRow("relative, absolute, dotted")
            << QStringList{u"b c.HEIC"_s, u"/tmp/a.heic"_s, u"./x/../Trip"_s, u"../Été/写真.heic"_s}
            << QStringList{Here + u"/b c.HEIC"_s, u"/tmp/a.heic"_s, Here + u"/Trip"_s,
                           u"/home/zoë/Été/写真.heic"_s};
        // An empty argument (an unquoted empty shell variable) must not stand for the current folder.
        QTest::newRow("empty argument")
            << QStringList{u""_s, u"a.heic"_s} << QStringList{Here + u"/a.heic"_s};
        // After "--" every argument is a path, even ones shaped like -v or --help.
        QTest::newRow("name like an option after --")
            << QStringList{u"--"_s, u"-v.heic"_s, u"--help"_s}
            << QStringList{Here + u"/-v.heic"_s, Here + u"/--help"_s};
        // Only the first "--" ends the options; the second is then a file named "--" in Here.
        QTest::newRow("names like Qt's options after --")
            << QStringList{u"a.heic"_s,   u"--"_s, u"-x.heic"_s, u"-platformpluginpath"_s,
                           u"-style=x"_s, u"--"_s}
            << QStringList{Here + u"/a.heic"_s, Here + u"/-x.heic"_s, Here + u"/-platformpluginpath"_s,
                           Here + u"/-style=x"_s, Here + u"/--"_s};
        // Qt's own options and their values are not taken as paths; the program never passes them on.
        QTest::newRow("Qt options") << QStringList{u"-style"_s,
                                                   u"fusion"_s,
                                                   u"a.heic"_s,
                                                   u"-reverse"_s,
                                                   u"--platform=xcb"_s,
                                                   u"-display"_s,
                                                   u":1"_s,
                                                   u"-platformpluginpath"_s,
                                                   u"/tmp/p"_s,
                                                   u"-stylesheet=x.qss"_s,
                                                   u"-session"_s,
                                                   u"1a2b"_s}
                                    << QStringList{Here + u"/a.heic"_s};
    }

    // Every row must still Run with exit code 0; only the collected paths differ.
    void pathsAreAddedAbsoluteInOrder()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, paths);
        const CommandLine commandLine = CommandLine::parse(arguments(given), Here);
        QCOMPARE(commandLine.action(), CommandLine::Action::Run);
        QCOMPARE(commandLine.paths(), paths);
        QCOMPARE(commandLine.exitCode(), 0);
    }

    // --jobs N (-j N, --jobs=N) asks for that many converters at once; without it the window's setting or
    // the program decides (0).
    void jobsAsksForThatManyConverters_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QStringList>("paths");
        // Without --jobs the value is 0, leaving the number to the window's setting or the
        // program.
        QTest::newRow("none") << QStringList{u"a.heic"_s} << 0 << QStringList{Here + u"/a.heic"_s};
        QTest::newRow("--jobs 1") << QStringList{u"--jobs"_s, u"1"_s, u"a.heic"_s} << 1
                                  << QStringList{Here + u"/a.heic"_s};
        // The option may follow the paths; its value is consumed and not taken as a path.
        QTest::newRow("--jobs 3 after the paths")
            << QStringList{u"a.heic"_s, u"b.heic"_s, u"--jobs"_s, u"3"_s} << 3
            << QStringList{Here + u"/a.heic"_s, Here + u"/b.heic"_s};
        // The short form takes its value from the next argument, and no paths at all is still a
        // Run.
        QTest::newRow("-j 2") << QStringList{u"-j"_s, u"2"_s} << 2 << QStringList{};
        QTest::newRow("--jobs=12") << QStringList{u"--jobs=12"_s, u"a.heic"_s} << 12
                                   << QStringList{Here + u"/a.heic"_s};
    }

    void jobsAsksForThatManyConverters()
    {
        QFETCH(QStringList, given);
        QFETCH(int, jobs);
        QFETCH(QStringList, paths);
        const CommandLine commandLine = CommandLine::parse(arguments(given), Here);
        QCOMPARE(commandLine.action(), CommandLine::Action::Run);
        QCOMPARE(commandLine.jobs(), jobs);
        QCOMPARE(commandLine.paths(), paths);
    }

    // Refused values: zero, a negative number in the = form, a word, and --jobs as the last
    // argument with nothing after it.
    void jobsTakesAWholeNumberFromOneUp_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::newRow("0") << QStringList{u"--jobs"_s, u"0"_s};
        QTest::newRow("negative") << QStringList{u"--jobs=-2"_s};
        // A valid path after the bad value does not save the command line; the whole parse fails.
        QTest::newRow("not a number") << QStringList{u"--jobs"_s, u"many"_s, u"a.heic"_s};
        QTest::newRow("missing") << QStringList{u"--jobs"_s};
    }

    void jobsTakesAWholeNumberFromOneUp()
    {
        QFETCH(QStringList, given);
        const CommandLine commandLine = CommandLine::parse(arguments(given), Here);
        // A refused value fails with exit code 2, a message that begins with the program's name,
        // and no paths kept.
        QCOMPARE(commandLine.action(), CommandLine::Action::Fail);
        QCOMPARE(commandLine.exitCode(), 2);
        QVERIFY2(commandLine.output().startsWith(u"quillmoor: "_s), qPrintable(commandLine.output()));
        QVERIFY(commandLine.paths().isEmpty());
    }

    // The user hears which of Qt's options were ignored.
    void qtOptionsAreNamedAsIgnored()
    {
        const CommandLine commandLine =
            CommandLine::parse(arguments({u"-style"_s, u"fusion"_s, u"a.heic"_s, u"--platform=xcb"_s,
                                          u"-reverse"_s, u"--"_s, u"-plugin"_s}),
                               Here);
        // Each ignored option is named once, in its single-dash form, in the order given:
        // --platform=xcb is listed as -platform. "-plugin" after "--" is a path, not an option.
        QCOMPARE(commandLine.ignoredOptions(), (QStringList{u"-style"_s, u"-platform"_s, u"-reverse"_s}));
        QCOMPARE(commandLine.paths(), (QStringList{Here + u"/a.heic"_s, Here + u"/-plugin"_s}));
    }

    void answersWithoutStarting_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outputStart");
        QTest::addColumn<QString>("outputHolds");
        // Built from the same QUILLMOOR_VERSION as the program, so the expected text follows the
        // build's version; it ends in a newline.
        const QString version = QStringLiteral("quillmoor " QUILLMOOR_VERSION "\n");
        QTest::newRow("--version") << QStringList{u"--version"_s} << CommandLine::Action::ShowVersion << 0
                                   << version << version;
        // -v is found among the paths, and the paths before it are dropped.
        QTest::newRow("-v among paths") << QStringList{u"a.heic"_s, u"-v"_s}
                                        << CommandLine::Action::ShowVersion << 0 << version << version;
        // For help, outputStart checks the usage line and outputHolds an option the help must
        // list.
        QTest::newRow("--help") << QStringList{u"--help"_s} << CommandLine::Action::ShowHelp << 0
                                << u"Usage: quillmoor [options] [file or folder]...\n"_s
                                << u"-v, --version"_s;
        QTest::newRow("-h") << QStringList{u"-h"_s} << CommandLine::Action::ShowHelp << 0
                            << u"Usage: quillmoor"_s << u"JPEG"_s;
        // An unknown option fails with exit code 2: the message names it without its dashes, then
        // gives the usage and a hint to try --help.
        QTest::newRow("unknown option")
            << QStringList{u"a.heic"_s, u"--frobnicate"_s} << CommandLine::Action::Fail << 2
            << u"quillmoor: Unknown option 'frobnicate'.\nUsage: quillmoor"_s << u"Try 'quillmoor --help'"_s;
        // A Qt option that takes a value fails when it is the last argument.
        QTest::newRow("missing value")
            << QStringList{u"-style"_s} << CommandLine::Action::Fail << 2
            << u"quillmoor: Missing value after '-style'."_s << u"Usage: quillmoor"_s;
    }

    void answersWithoutStarting()
    {
        QFETCH(QStringList, given);
        QFETCH(CommandLine::Action, action);
        QFETCH(int, exitCode);
        QFETCH(QString, outputStart);
        QFETCH(QString, outputHolds);
        const CommandLine commandLine = CommandLine::parse(arguments(given), Here);
        QCOMPARE(commandLine.action(), action);
        QCOMPARE(commandLine.exitCode(), exitCode);
        QVERIFY2(commandLine.output().startsWith(outputStart), qPrintable(commandLine.output()));
        QVERIFY2(commandLine.output().contains(outputHolds), qPrintable(commandLine.output()));
        // Every answer ends with a newline, whatever the action.
        QVERIFY(commandLine.output().endsWith(QLatin1Char('\n')));
        QVERIFY(commandLine.paths().isEmpty());
    }

    // The program itself, started as the desktop starts it: Qt's options that load code or choose how the
    // window is shown are never handed to Qt. A library shaped like a platform plugin, offered through
    // -platformpluginpath, would write a marker file if it were loaded. A path that begins with "-" is given
    // after "--".
    void theProgramHandsNoOptionToQt_data()
    {
        QTest::addColumn<QStringList>("given"); // PLUGINS stands for the folder with the plugin
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("-platformpluginpath")
            << QStringList{u"-platformpluginpath"_s, u"PLUGINS"_s, u"a.heic"_s} << QStringList{u"a.heic"_s};
        // Qt takes a plugin from that folder for a platform it has no plugin of its own for.
        QTest::newRow("-platformpluginpath, -platform")
            << QStringList{u"-platformpluginpath"_s, u"PLUGINS"_s, u"-platform"_s, u"quillmoortest"_s,
                           u"a.heic"_s}
            << QStringList{u"a.heic"_s};
        // The double-dash spellings of both options, given after a path, are ignored as well.
        QTest::newRow("--platformpluginpath, --platform")
            << QStringList{u"a.heic"_s, u"--platform"_s, u"quillmoortest"_s, u"--platformpluginpath"_s,
                           u"PLUGINS"_s}
            << QStringList{u"a.heic"_s};
        QTest::newRow("-- -x.heic") << QStringList{u"--"_s, u"-x.heic"_s} << QStringList{u"-x.heic"_s};
        // After "--" an argument with the option's name is a file in the data folder, while the
        // -platform before it is still ignored.
        QTest::newRow("a file named -platformpluginpath")
            << QStringList{u"-platform"_s, u"quillmoortest"_s, u"--"_s, u"-platformpluginpath"_s}
            << QStringList{u"-platformpluginpath"_s};
    }

    void theProgramHandsNoOptionToQt()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, listed);
        // Each row gets its own data, plugins and temp folders inside a fresh temporary folder,
        // which is removed when it goes out of scope.
        QTemporaryDir sandbox;
        const QDir data(sandbox.filePath(u"data"_s));
        QVERIFY(QDir().mkpath(data.path()) && QDir().mkpath(sandbox.filePath(u"plugins"_s)) &&
                QDir().mkpath(sandbox.filePath(u"temp"_s)));
        // Creates the files the rows name as empty files, so the program finds them as existing
        // paths.
        for (const QString &name : {u"a.heic"_s, u"-x.heic"_s, u"-platformpluginpath"_s})
            QVERIFY(QFile(data.filePath(name)).open(QIODevice::WriteOnly));
        const QString plugins = sandbox.filePath(u"plugins"_s);
        // Places the library under a platform plugin's kind of name, in the folder that
        // -platformpluginpath hands over.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_PLATFORM_PLUGIN), plugins + u"/libqfakeoffscreen.so"_s));
        const QString marker = sandbox.filePath(u"loaded"_s);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QUILLMOOR_PRINT_LIST_AND_EXIT"_s, u"1"_s);
        // Tells the library where to write its marker; the fresh sandbox ensures no such file
        // exists beforehand.
        environment.insert(u"QUILLMOOR_PLUGIN_MARKER"_s, marker);
        environment.insert(u"XDG_CONFIG_HOME"_s, sandbox.filePath(u"config"_s));
        environment.insert(u"TEMP"_s, sandbox.filePath(u"temp"_s));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(data.path());
        // Puts the real plugins folder in place of the PLUGINS placeholder in each argument before
        // the start.
        given.replaceInStrings(u"PLUGINS"_s, plugins);
        program.start(QStringLiteral(QUILLMOOR_EXECUTABLE), given);
        QVERIFY(program.waitForFinished(60000));
        // Checked before the exit code, so a loaded library is reported as such even if it also
        // broke the run.
        QVERIFY2(!QFile::exists(marker), "a library was loaded from the folder given on the command line");
        QCOMPARE(program.exitCode(), 0);

        QStringList expected;
        // Expected paths are the listed names joined to the data folder, which is the working
        // folder.
        for (const QString &name : std::as_const(listed))
            expected.append(data.filePath(name));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        QCOMPARE(output.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // A folder given (a phone's import folder) adds its HEIC/HEIF photos alone, in the folder import's
    // order (each folder's files by name, then its subfolders'); a file named is added whatever it is.
    // Standard error tells how many other files the folders held.
    void foldersGivenAddOnlyTheirPhotos_data()
    {
        // listed names are relative to the tree's root; errors is text standard error must
        // contain, or empty when nothing was skipped.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("errors");
        // DCIM holds four photos by extension, matched in any case, and five other files: .AAE,
        // .MOV, .JPG, one named just heic, and notes.txt, hence the count of 5. The order b, c,
        // IMG_0001 shows names compared without regard to case. other.JPG is kept because it was
        // named.
        QTest::newRow("an import folder and a JPEG named")
            << QStringList{u"DCIM"_s, u"other.JPG"_s}
            << QStringList{u"DCIM/b.heif"_s, u"DCIM/c.HIF"_s, u"DCIM/IMG_0001.HEIC"_s,
                           u"DCIM/sub/IMG_0004.heic"_s, u"other.JPG"_s}
            << u"quillmoor: 5 files in the folders given are no HEIC/HEIF photos and were not added\n"_s;
        // With one other file, the message uses its singular forms.
        QTest::newRow("a folder with one other file")
            << QStringList{u"DCIM/sub"_s} << QStringList{u"DCIM/sub/IMG_0004.heic"_s}
            << u"quillmoor: 1 file in the folders given is no HEIC/HEIF photo and was not added\n"_s;
        // Files named directly are never filtered, so no message is written.
        QTest::newRow("files named alone")
            << QStringList{u"DCIM/IMG_0001.AAE"_s, u"DCIM/b.heif"_s}
            << QStringList{u"DCIM/IMG_0001.AAE"_s, u"DCIM/b.heif"_s} << QString();
    }

    void foldersGivenAddOnlyTheirPhotos()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, listed);
        QFETCH(QString, errors);
        // Creates the named files, with their folders, under its own root, which is also the
        // working folder for the run.
        SandboxTree tree;
        for (const QString &name : {u"DCIM/IMG_0001.HEIC"_s, u"DCIM/IMG_0001.AAE"_s, u"DCIM/IMG_0002.MOV"_s,
                                    u"DCIM/IMG_0003.JPG"_s, u"DCIM/b.heif"_s, u"DCIM/c.HIF"_s, u"DCIM/heic"_s,
                                    u"DCIM/sub/IMG_0004.heic"_s, u"DCIM/sub/notes.txt"_s, u"other.JPG"_s})
            tree.file(name);
        QStringList expected;
        for (const QString &name : std::as_const(listed))
            expected.append(tree.path(name));
        const Listing listing = listingOf(given, tree.root());
        QCOMPARE(listing.listed, expected);
        // The "not added" text must appear exactly when a message is expected.
        QCOMPARE(listing.errors.contains(u"not added"_s), !errors.isEmpty());
        if (!errors.isEmpty())
            QVERIFY2(listing.errors.contains(errors), qPrintable(listing.errors));
    }

    // The libheif the build linked into the decoder (its own, or the system's), as the decoder reports it.
    void versionNamesTheLibheifOfTheDecoder()
    {
        // The built program prints its own version line and then one for libheif, whose version
        // the build passes in as DECODER_LIBHEIF_VERSION.
        QCOMPARE(ConversionSupport::outputOf(QStringLiteral(QUILLMOOR_EXECUTABLE), {u"--version"_s}),
                 QStringLiteral("quillmoor " QUILLMOOR_VERSION "\nlibheif " DECODER_LIBHEIF_VERSION "\n"));
    }

    void namesThePathsNotAddedOnce()
    {
        // With one path the wording is singular, and the path follows two carriage returns.
        QCOMPARE(CommandLine::notAddedMessage({QStringLiteral("/a/IMG_1.HEIC")}),
                 QStringLiteral("This was not added (not found, or not a regular file):\r\r/a/IMG_1.HEIC"));
        QStringList many;
        // Twelve paths: the message lists the first ten, each after a carriage return, then counts
        // the rest as "(and 2 more)", leaving out IMG_11 and IMG_12.
        for (int i = 1; i <= 12; ++i)
            many.append(QStringLiteral("/a/IMG_%1.HEIC").arg(i));
        const QString text = CommandLine::notAddedMessage(many);
        QVERIFY(
            text.startsWith(QLatin1String("These were not added (not found, or not regular files):\r\r")));
        QVERIFY(text.contains(QLatin1String("\r/a/IMG_10.HEIC\r(and 2 more)")));
        QVERIFY(!text.contains(QLatin1String("IMG_11")));
    }

    // Files, links to them and folders can be added; a path that is not there, a dangling link, and pipes
    // (also through a link) cannot: the converter would wait on a pipe for ever.
    void onlyFilesAndFoldersCanBeAdded_data()
    {
        // relative is a name inside the tree, or an absolute path used as it is.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("addable");
        QTest::newRow("file") << u"a.heic"_s << true;
        QTest::newRow("link to a file") << u"link.heic"_s << true;
        QTest::newRow("folder") << u"Trip"_s << true;
        QTest::newRow("missing") << u"missing.heic"_s << false;
        QTest::newRow("dangling link") << u"dangling.heic"_s << false;
        QTest::newRow("pipe") << u"pipe.heic"_s << false;
        QTest::newRow("link to a pipe") << u"pipelink.heic"_s << false;
        // A device node is neither a regular file nor a folder, so it cannot be added.
        QTest::newRow("device") << u"/dev/null"_s << false;
    }

    void onlyFilesAndFoldersCanBeAdded()
    {
        QFETCH(QString, relative);
        QFETCH(bool, addable);
        // One tree holds every kind of entry; dangling.heic points at missing.heic, which is never
        // created.
        SandboxTree tree;
        tree.file(u"a.heic"_s);
        tree.folder(u"Trip"_s);
        tree.link(u"a.heic"_s, u"link.heic"_s);
        tree.link(u"missing.heic"_s, u"dangling.heic"_s);
        tree.pipe(u"pipe.heic"_s);
        tree.link(u"pipe.heic"_s, u"pipelink.heic"_s);
        // Absolute rows such as /dev/null skip the tree.
        const QString path = relative.startsWith(QLatin1Char('/')) ? relative : tree.path(relative);
        QCOMPARE(CommandLine::isAddable(path), addable);
    }
};

// Runs the tests with a QCoreApplication, so the direct parse checks need no window system.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
