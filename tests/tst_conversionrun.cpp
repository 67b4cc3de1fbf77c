/*
 * Runs a conversion end to end through ConversionRunFixture. Each test fills the fixture's file
 * list with sandbox files and sets its options (option1, option2, text1, quality, keepFileDate).
 * It may also hook onCommand to act while each converter process runs, then calls run->start(),
 * which returns only after the whole run. The checks then read what the run left: FakeConverter's
 * logged calls, the recorded commands, the progress bar, the pointer, shell messages and error
 * reports, and the files in the sandbox and TEMP. Each EnvironmentGuard holds only for the scope
 * that declares it, so every test sets up the converter's behaviour afresh.
 */
#include "conversionrunfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

// The conversion run with a stand-in converter, one item at a time: what the converter receives, output
// names, progress, messages, provisioning and failures of its own steps. Several converters at once:
// tst_conversionatonce.
namespace {

// The converter program's path is fixed at build time through FAKECONVERTER_PATH. Every fixture
// here runs it, and one test compares the bytes of the program actually launched against this
// file.
const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);

// Wraps text in double quotes without escaping any quote inside it. So for "q\"u o.heic" the
// expected command line keeps the inner quote exactly as it stands.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The names of the files in a folder, hidden ones too.
QStringList filesIn(const QString &folder)
{
    // QDir::System keeps special files such as FIFOs in the listing. Names come back sorted, so
    // callers compare against a list sorted the same way.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Each slot is one scenario. Qt Test runs a slot once per row of its _data slot, and QFETCH reads
// that row's columns into locals of the same name.
class TestConversionRun : public QObject
{
    Q_OBJECT

private slots:
    // Maps an input path and options to the expected JPEG path, all relative to the sandbox.
    // option1 true sends the JPEG to text1, while false turns on option2 so the JPEG lands beside
    // its original. Base names: ".trip.heic" drops its leading dot to give "trip.jpg". ".heic" has
    // nothing before its dot, so "heic" becomes the base name. "photo" has no dot and just gains
    // ".jpg".
    void outputNamesAndCommandLines_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("option1");
        QTest::addColumn<QString>("text1"); // relative to the sandbox
        QTest::addColumn<QString>("output");
        QTest::newRow("beside the original") << "pictures/IMG_0001.HEIC" << false << ""
                                             << "pictures/IMG_0001.jpg";
        QTest::newRow("chosen folder") << "pictures/IMG_0001.HEIC" << true << "out"
                                       << "out/IMG_0001.jpg";
        QTest::newRow("chosen folder ending in a separator") << "pictures/IMG_0001.HEIC" << true << "out/"
                                                             << "out/IMG_0001.jpg";
        QTest::newRow("two dots") << "pictures/a.b.heic" << false << ""
                                  << "pictures/a.b.jpg";
        QTest::newRow("only a leading dot") << "pictures/.heic" << false << ""
                                            << "pictures/heic.jpg";
        QTest::newRow("a hidden photo") << "pictures/.trip.heic" << false << ""
                                        << "pictures/trip.jpg";
        QTest::newRow("no dot") << "pictures/photo" << false << ""
                                << "pictures/photo.jpg";
        QTest::newRow("quote and space") << "pictures/q\"u o.heic" << false << ""
                                         << "pictures/q\"u o.jpg";
    }

    void outputNamesAndCommandLines()
    {
        QFETCH(QString, input);
        QFETCH(bool, option1);
        QFETCH(QString, text1);
        QFETCH(QString, output);
        ConversionRunFixture fixture(FakeConverter);
        // The out folder exists before the run so chosen-folder rows have a real target. Rows that
        // write beside the original leave it empty.
        fixture.folder(QStringLiteral("out"));
        const QString inputPath = fixture.addInput(input);
        const QString outputPath = fixture.path(output);
        fixture.option1 = option1;
        fixture.option2 = !option1;
        // An empty text1 resolves to the sandbox root. It is only consulted when option1 is on.
        fixture.text1 = fixture.path(text1);
        const QString log = fixture.path(QStringLiteral("calls.log"));
        const QString place = fixture.path(QStringLiteral("place.log"));
        // FAKECONVERTER_LOG makes the converter record its arguments in calls.log.
        // FAKECONVERTER_PLACE makes it record where it ran in place.log, one value per line.
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        EnvironmentGuard where("FAKECONVERTER_PLACE", place.toLocal8Bit());
        // start() works through the whole list before returning, so every check below sees the
        // finished run.
        fixture.run->start();

        // What the converter received: the photo by its absolute path, read as a file and never as an
        // instruction, the slider's quality, and its JPEG to its standard output.
        QCOMPARE(ConversionSupport::converterCalls(log),
                 (QList<QStringList>{{QStringLiteral("-define"), QStringLiteral("filename:literal=true"),
                                      inputPath, QStringLiteral("-quality"), QStringLiteral("85"),
                                      QStringLiteral("jpg:-")}}));
        // It ran from a private folder of the run's own inside TEMP, and read its configuration from there.
        const QStringList ran = QString::fromLocal8Bit(TestFiles::readFile(place)).split(QLatin1Char('\n'));
        // The first line of place.log is the path the converter was launched from.
        const QFileInfo converter(ran.value(0));
        QCOMPARE(converter.fileName(), QStringLiteral("convert.exe"));
        // That folder's parent is the fixture's TEMP folder, so the run folder sits directly
        // inside TEMP.
        QCOMPARE(QFileInfo(converter.absolutePath()).absolutePath(), fixture.tempFolder());
        QVERIFY(QFileInfo(converter.absolutePath()).fileName().startsWith(QStringLiteral("quillmoor-run-")));
        // The second line, the working folder, is that same private folder, which is where the
        // converter finds its configuration files.
        QCOMPARE(ran.value(1), converter.absolutePath());
        // The command line shown for it names that folder, the photo, the quality and the JPEG's path.
        QCOMPARE(fixture.commands.size(), 1);
        // The shown command line is a readable form. It names the JPEG's path where the real
        // arguments send output to standard output, and it leaves out the -define pair.
        QCOMPARE(fixture.commands.first().commandLine,
                 quoted(converter.filePath()) + QLatin1Char(' ') + quoted(inputPath) +
                     QStringLiteral(" -quality 85 ") + quoted(outputPath));
        // The JPEG is in place under its name, and nothing else was left beside it.
        QCOMPARE(TestFiles::readFile(outputPath), ConversionSupport::FakeJpeg);
        // Beside the original, the folder holds the photo and its JPEG. In a chosen folder, it
        // holds the JPEG alone. Either way no temporary or partial file may remain.
        const QStringList expected =
            QFileInfo(inputPath).absolutePath() == QFileInfo(outputPath).absolutePath()
                ? QStringList{QFileInfo(inputPath).fileName(), QFileInfo(outputPath).fileName()}
                : QStringList{QFileInfo(outputPath).fileName()};
        // filesIn returns sorted names, so the expectation is sorted before comparing.
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(filesIn(QFileInfo(outputPath).absolutePath()), sorted);
        // Exactly one closing message is shown, and it carries no failure list.
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // With four inputs each item is worth 100 / 4 = 25 points. The bar reads 25, 50, 75 and 100
    // after each item, then 0 once the run resets it. Its text moves from the current file name
    // back to "Progress Bar".
    void progressPointerAndTheEndOfARun()
    {
        ConversionRunFixture fixture(FakeConverter);
        for (const char *name : {"1.heic", "2.heic", "3.heic", "4.heic"})
            fixture.addInput(QLatin1String(name));
        QList<bool> waitPointer;
        QStringList converterFiles;
        QList<int> runFolders;
        // onCommand runs once per converter launch, while the run is still in progress. It samples
        // the pointer, the run folder's contents and the number of entries in TEMP at that moment.
        fixture.onCommand = [&](const ProcessCommand &) {
            waitPointer.append(fixture.pointer.isWait());
            // Overwritten on each call, so it holds the last item's view. The three provisioned
            // files must still be there by then.
            converterFiles = fixture.runFolderFiles();
            // One entry in TEMP during every item means a single run folder serves the whole run.
            runFolders.append(fixture.converterFolderFiles().size());
            QVERIFY(fixture.run->IsConverting());
        };
        fixture.run->start();

        QCOMPARE(fixture.bar.positions, (QList<double>{25, 50, 75, 100, 0}));
        QCOMPARE(fixture.bar.texts.first(), QStringLiteral("Processing: 1.heic"));
        QCOMPARE(fixture.bar.texts.last(), QStringLiteral("Progress Bar"));
        QCOMPARE(waitPointer, (QList<bool>{true, true, true, true}));
        QCOMPARE(fixture.pointer.value(), MousePointer::Default);
        QCOMPARE(converterFiles, (QStringList{QStringLiteral("convert.exe"), QStringLiteral("delegates.xml"),
                                              QStringLiteral("policy.xml")}));
        QCOMPARE(runFolders, (QList<int>{1, 1, 1, 1}));
        // Once the run ends its run folder is removed and TEMP is empty again.
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        QVERIFY(!fixture.run->IsConverting());
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.shell.errorReports().isEmpty());
    }

    // Options are read again for each item. The hook changes quality, switches to the chosen
    // folder and sets text1 after the first converter starts. So a.heic is converted at quality 20
    // beside its photo, and b.heic at 95 into out.
    void eachItemUsesTheOptionsOfItsOwnMoment()
    {
        ConversionRunFixture fixture(FakeConverter);
        const QString first = fixture.addInput(QStringLiteral("in/a.heic"));
        const QString second = fixture.addInput(QStringLiteral("in/b.heic"));
        const QString out = fixture.folder(QStringLiteral("out"));
        const QString log = fixture.path(QStringLiteral("calls.log"));
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        fixture.quality = 20;
        fixture.onCommand = [&](const ProcessCommand &) {
            // A second start during the run does nothing; the options change for the next item.
            fixture.run->start();
            fixture.quality = 95;
            fixture.option1 = true;
            fixture.option2 = false;
            fixture.text1 = out;
            // The converter is still called only twice, so an entry added mid-run is not picked up
            // by this run.
            fixture.fileList.Add(first); // added during the run: not converted by it
        };
        fixture.run->start();

        const QList<QStringList> received = ConversionSupport::converterCalls(log);
        QCOMPARE(received.size(), 2);
        QCOMPARE(ConversionSupport::inputOf(received.at(0)), first);
        QCOMPARE(ConversionSupport::qualityOf(received.at(0)), 20);
        QCOMPARE(ConversionSupport::inputOf(received.at(1)), second);
        QCOMPARE(ConversionSupport::qualityOf(received.at(1)), 95);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("in/a.jpg"))), ConversionSupport::FakeJpeg);
        QCOMPARE(TestFiles::readFile(out + QStringLiteral("/b.jpg")), ConversionSupport::FakeJpeg);
        // The second JPEG must land only in the chosen folder, not beside its photo as well.
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("in/b.jpg"))));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // The first item still completes while the later entries are gone. The run must then finish
    // with its usual cleanup: Done., the bar at 0 with its idle text, the default pointer, an
    // empty TEMP and no conversion in progress.
    void aListEmptiedDuringTheRunEndsItCleanly()
    {
        ConversionRunFixture fixture(FakeConverter);
        for (const char *name : {"1.heic", "2.heic", "3.heic"})
            fixture.addInput(QLatin1String(name));
        // Another command empties the list while the first converter runs.
        fixture.onCommand = [&](const ProcessCommand &) { fixture.fileList.Clear(); };
        fixture.run->start();

        // Only the first item ever reached the converter.
        QCOMPARE(fixture.commands.size(), 1);
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("1.jpg"))));
        // The entries that are gone are reported as unreadable, one by one, and nothing else is converted.
        const QList<ScriptedShell::Message> reports = fixture.shell.errorReports();
        QCOMPARE(reports.size(), 2);
        for (const ScriptedShell::Message &report : reports)
            QVERIFY(report.text.contains(QStringLiteral(" at line 134\r\r")));
        QCOMPARE(fixture.shell.messageTexts().last(), QStringLiteral("Done."));
        QCOMPARE(fixture.bar.positions.last(), 0.0);
        QCOMPARE(fixture.bar.barText(), QStringLiteral("Progress Bar"));
        QCOMPARE(fixture.pointer.value(), MousePointer::Default);
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        QVERIFY(!fixture.run->IsConverting());
    }

    // Covers the checks made before any conversion. An empty list is reported first. A missing
    // folder stops the run whenever option2 is off, even with option1 off too. The folder is
    // ignored when option2 puts each JPEG beside its original.
    void theRunsOwnMessages_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("option1");
        QTest::addColumn<bool>("option2");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << 0 << false << true << true << "No files added.";
        QTest::newRow("missing folder")
            << 1 << true << false << false << "Folder does not exist. Please select another folder.";
        QTest::newRow("neither option, missing folder")
            << 1 << false << false << false << "Folder does not exist. Please select another folder.";
        QTest::newRow("folder of the original, missing folder") << 1 << false << true << false << "Done.";
        QTest::newRow("neither option, folder exists") << 1 << false << false << true << "Done.";
    }

    void theRunsOwnMessages()
    {
        QFETCH(int, items);
        QFETCH(bool, option1);
        QFETCH(bool, option2);
        QFETCH(bool, folderExists);
        QFETCH(QString, message);
        ConversionRunFixture fixture(FakeConverter);
        for (int i = 0; i < items; ++i)
            fixture.addInput(QStringLiteral("in/%1.heic").arg(i));
        fixture.option1 = option1;
        fixture.option2 = option2;
        // "none" is never created, which gives a folder that does not exist.
        fixture.text1 =
            folderExists ? fixture.folder(QStringLiteral("out")) : fixture.path(QStringLiteral("none"));
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{message});
        // A run that ends in Done. converts every item, and a run stopped by a check launches
        // nothing.
        QCOMPARE(fixture.commands.size(), message == QLatin1String("Done.") ? items : 0);
        // Without an option the JPEG lands beside its original, never in the chosen folder.
        if (!fixture.commands.isEmpty())
            QVERIFY(QFile::exists(fixture.path(QStringLiteral("in/0.jpg"))));
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        if (fixture.commands.isEmpty())
            QVERIFY(fixture.fileResources()->loaded.isEmpty());
        QVERIFY(!fixture.run->IsConverting());
    }

    // Files with the names the run provisions are planted in the TEMP base folder, and the planted
    // convert.exe is made executable. None of them may be run, replaced or removed by the run.
    void nothingFoundInTheBaseFolderIsRunReplacedOrDeleted()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.addInput(QStringLiteral("a.heic"));
        const QByteArray planted("#!/bin/sh\ntouch pwned\n");
        for (const char *name : {"convert.exe", "delegates.xml", "policy.xml", "log.xml"})
            QVERIFY(
                TestFiles::writeFile(fixture.tempFolder() + QLatin1Char('/') + QLatin1String(name), planted));
        ::chmod(QFile::encodeName(fixture.tempFolder() + QStringLiteral("/convert.exe")).constData(), 0777);
        const QStringList before = fixture.converterFolderFiles();
        QByteArray ran;
        fixture.onCommand = [&](const ProcessCommand &command) {
            // command.program is the launched program's path, read while the run still holds it in
            // its run folder.
            ran = TestFiles::readFile(command.program);
        };
        fixture.run->start();

        // The program that ran has FakeConverter's bytes, not the planted script.
        QCOMPARE(ran, TestFiles::readFile(FakeConverter));
        // TEMP lists the same names as before the run, so the run folder is gone and nothing
        // planted was added or removed.
        QCOMPARE(fixture.converterFolderFiles(), before);
        for (const QString &name : before)
            QCOMPARE(TestFiles::readFile(fixture.tempFolder() + QLatin1Char('/') + name), planted);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // Each row makes one resource identifier fail to load. label is the location text the
    // resulting error report must name.
    void aFailingStepIsReportedAndTheRunReachesItsEnd_data()
    {
        QTest::addColumn<int>("missingResource");
        QTest::addColumn<int>("label");
        QTest::newRow("converter") << 104 << 114;
        QTest::newRow("delegate file") << 106 << 118;
    }

    void aFailingStepIsReportedAndTheRunReachesItsEnd()
    {
        QFETCH(int, missingResource);
        QFETCH(int, label);
        ConversionRunFixture fixture(FakeConverter);
        // Loading the listed identifier then fails with the "Resource with identifier ... not
        // found" reason that appears in the closing message.
        fixture.fileResources()->missing = {missingResource};
        fixture.addInput(QStringLiteral("a.heic"));
        fixture.run->start();

        const QList<ScriptedShell::Message> reports = fixture.shell.errorReports();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().text.contains(
            QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton2_Click at line ") +
            QString::number(label) + QStringLiteral("\r\r")));
        // Without both files of its own nothing is run, and the file is named as not converted.
        QVERIFY(fixture.commands.isEmpty());
        // The closing message still begins with Done. It then names the single file as not
        // converted, with the resource error as its reason.
        QCOMPARE(ConversionSupport::withFileNames(fixture.shell.messageTexts().last()),
                 QStringLiteral("Done.\r\n\r\n1 of 1 file could not be converted:\r\na.heic: Resource with "
                                "identifier '%1' not found")
                     .arg(missingResource));
        // Even after a failed provisioning step the run folder is removed.
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        QVERIFY(!fixture.run->IsConverting());
    }

    // In each row the JPEG for photo.jpg would be that same file. The three routes are: beside the
    // original, in a chosen folder that is its own folder, or in a symbolic link to that folder.
    // The item is refused rather than overwriting its source.
    void aListedJpegIsNeverWrittenOverItself_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("option1");
        QTest::addColumn<QString>("text1"); // relative to the sandbox
        QTest::newRow("beside the original") << "pics/photo.jpg" << false << "";
        QTest::newRow("the chosen folder is its own") << "pics/photo.jpg" << true << "pics";
        QTest::newRow("through a linked folder") << "pics/photo.jpg" << true << "linked";
    }

    void aListedJpegIsNeverWrittenOverItself()
    {
        QFETCH(QString, input);
        QFETCH(bool, option1);
        QFETCH(QString, text1);
        ConversionRunFixture fixture(FakeConverter);
        const QString original = fixture.addInput(input);
        // linked points at pics and is made in every row, but only the last row's chosen path goes
        // through it.
        QVERIFY(QFile::link(fixture.folder(QStringLiteral("pics")), fixture.path(QStringLiteral("linked"))));
        fixture.addInput(QStringLiteral("pics/other.heic"));
        fixture.option1 = option1;
        fixture.option2 = !option1;
        fixture.text1 = fixture.path(text1);
        fixture.run->start();

        // The original still holds the bytes addInput gave it.
        QCOMPARE(TestFiles::readFile(original), QByteArray("heic"));
        // Only other.heic reaches the converter.
        QCOMPARE(fixture.commands.size(), 1);
        QCOMPARE(fixture.shell.messageTexts().size(), 1);
        QCOMPARE(ConversionSupport::withFileNames(fixture.shell.messageTexts().first()),
                 QStringLiteral("Done.\r\n\r\n1 of 2 files could not be converted:\r\n"
                                "photo.jpg: its JPEG would overwrite the original"));
        // other.jpg lands where the row's options send it: text1 with option1, otherwise pics
        // beside its photo.
        QVERIFY(QFile::exists(
            fixture.path((option1 ? text1 : QStringLiteral("pics")) + QStringLiteral("/other.jpg"))));
    }

    // Each row scripts how FakeConverter treats bad.heic, while good.heic converts normally. line
    // is the expected failure line under "1 of 2 files could not be converted:". An empty line
    // means the item succeeds.
    void whatTheConverterSaidNamesEachFailure_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<bool>("writesOutput");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("line");
        // The reason comes from the first error-output line, keeping only the text between the
        // program name and its detail. So "convert.exe: improper image header `-' @ ..." gives
        // "improper image header".
        QTest::newRow("exit code and reason")
            << QByteArray("1") << QByteArray()
            << QByteArray("convert.exe: improper image header `-' @ "
                          "error/png.c/ReadPNGImage/4294.\nconvert.exe: no images defined\n")
            << false << QByteArray() << "bad.heic: improper image header";
        // With no error output, the exit code itself becomes the reason.
        QTest::newRow("exit code without reason")
            << QByteArray("2") << QByteArray() << QByteArray() << false << QByteArray()
            << "bad.heic: the converter failed (exit code 2)";
        // A signal is reported as the converter stopping even though its exit code is 0 and output
        // is written.
        QTest::newRow("killed") << QByteArray("0") << QByteArray("9") << QByteArray() << true << QByteArray()
                                << "bad.heic: the converter stopped (signal 9)";
        QTest::newRow("terminated") << QByteArray("0") << QByteArray("15") << QByteArray() << true
                                    << QByteArray() << "bad.heic: the converter stopped (signal 15)";
        // An exit code of 0 with nothing written counts as an empty file.
        QTest::newRow("success without output")
            << QByteArray("0") << QByteArray() << QByteArray() << false << QByteArray()
            << "bad.heic: the converter wrote an empty file";
        // A full disk or a converter stopped half-way: the JPEG lacks its end.
        QTest::newRow("JPEG cut short")
            << QByteArray("0") << QByteArray() << QByteArray() << true << QByteArray("\xFF\xD8\xFF\xE0 cut")
            << "bad.heic: the converter left an incomplete JPEG";
        // Output that is not a JPEG at all gets the same reason as one cut short.
        QTest::newRow("not a JPEG") << QByteArray("0") << QByteArray() << QByteArray() << true
                                    << QByteArray("GIF89a")
                                    << "bad.heic: the converter left an incomplete JPEG";
        // Error output alone does not fail an item that exits 0 and writes a full JPEG, so the run
        // ends with plain Done.
        QTest::newRow("warning only") << QByteArray("0") << QByteArray()
                                      << QByteArray("convert.exe: a warning\n") << true << QByteArray() << "";
    }

    void whatTheConverterSaidNamesEachFailure()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(QByteArray, signal);
        QFETCH(QByteArray, errorOutput);
        QFETCH(bool, writesOutput);
        QFETCH(QByteArray, output);
        QFETCH(QString, line);
        ConversionRunFixture fixture(FakeConverter);
        fixture.addInput(QStringLiteral("good.heic"));
        fixture.addInput(QStringLiteral("bad.heic"));
        // An output left by an earlier run does not count as this run's.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("bad.jpg")), "earlier"));
        // The earlier bad.jpg gets an old modification time, so it cannot pass for output written
        // during this run.
        QFile(fixture.path(QStringLiteral("bad.jpg")))
            .setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        // FAKECONVERTER_ONLY_FOR limits the settings that follow to bad.heic. An empty
        // FAKECONVERTER_OUTPUT leaves the converter's normal JPEG, which is why the warning-only
        // row ends with FakeJpeg.
        EnvironmentGuard only("FAKECONVERTER_ONLY_FOR", "bad.heic");
        EnvironmentGuard exit("FAKECONVERTER_EXIT", exitCode);
        EnvironmentGuard stop("FAKECONVERTER_SIGNAL", signal);
        EnvironmentGuard error("FAKECONVERTER_STDERR", errorOutput);
        // "1" suppresses output for rows whose converter writes nothing; an empty value lets it
        // write.
        EnvironmentGuard noOutput("FAKECONVERTER_NO_OUTPUT", writesOutput ? "" : "1");
        EnvironmentGuard text("FAKECONVERTER_OUTPUT", output);
        fixture.run->start();
        const QString expected =
            line.isEmpty() ? QStringLiteral("Done.")
                           : QStringLiteral("Done.\r\n\r\n1 of 2 files could not be converted:\r\n") + line;
        QCOMPARE(fixture.shell.messageTexts().size(), 1);
        QCOMPARE(ConversionSupport::withFileNames(fixture.shell.messageTexts().first()), expected);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("good.jpg"))), ConversionSupport::FakeJpeg);
        // A failed item leaves the earlier JPEG as it was and nothing half-written beside it.
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("bad.jpg"))),
                 line.isEmpty() ? ConversionSupport::FakeJpeg : QByteArray("earlier"));
        // Exactly two .jpg names remain, so no temporary JPEG from the failed item survives.
        QCOMPARE(filesIn(fixture.path(QString())).filter(QStringLiteral(".jpg")),
                 (QStringList{QStringLiteral("bad.jpg"), QStringLiteral("good.jpg")}));
    }

    // A new JPEG's permissions follow the user's umask, as any file the user's programs make.
    void aNewJpegsPermissionsFollowTheUmask_data()
    {
        // The expected mode is 0666 with the mask's bits removed: 0666 & ~022 = 0644, 0666 & ~002
        // = 0664, 0666 & ~077 = 0600.
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
        QTest::newRow("077") << 077 << 0600;
    }

    void aNewJpegsPermissionsFollowTheUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        ConversionRunFixture fixture(FakeConverter);
        fixture.addInput(QStringLiteral("a.heic"));
        // umask returns the previous mask. RestoreMask keeps it and puts it back when the scope
        // ends, even when a failed QCOMPARE returns early, so later tests see the original mask.
        struct RestoreMask
        {
            mode_t mask;
            ~RestoreMask() { ::umask(mask); }
        } restore{::umask(mode_t(mask))};
        fixture.run->start();

        struct stat status = {};
        QCOMPARE(::stat(QFile::encodeName(fixture.path(QStringLiteral("a.jpg"))).constData(), &status), 0);
        // Masking with 07777 drops the file type bits and keeps only the permission bits for the
        // comparison.
        QCOMPARE(int(status.st_mode & 07777), mode);
    }

    // With KeepFileDate each JPEG has its photo's modification time; without it, the time it was written.
    void theJpegKeepsThePhotosDateUnlessToldNot_data()
    {
        QTest::addColumn<bool>("keepFileDate");
        QTest::newRow("KeepFileDate") << true;
        QTest::newRow("KeepFileDate=False") << false;
    }

    void theJpegKeepsThePhotosDateUnlessToldNot()
    {
        QFETCH(bool, keepFileDate);
        ConversionRunFixture fixture(FakeConverter);
        const QString photo = fixture.addInput(QStringLiteral("IMG_0001.HEIC"));
        // The time carries milliseconds, so with KeepFileDate the JPEG's time must match exactly,
        // not rounded to the second.
        const QDateTime taken(QDate(2019, 7, 14), QTime(9, 26, 53, 250), Qt::UTC);
        QFile file(photo);
        // The file is opened because setFileTime acts on an open QFile.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
        file.close();
        fixture.keepFileDate = keepFileDate;
        const QDateTime before = QDateTime::currentDateTimeUtc();
        fixture.run->start();

        const QString jpeg = fixture.path(QStringLiteral("IMG_0001.jpg"));
        QCOMPARE(TestFiles::readFile(jpeg), ConversionSupport::FakeJpeg);
        const QDateTime modified = QFileInfo(jpeg).lastModified().toUTC();
        if (keepFileDate) {
            QCOMPARE(modified, taken);
        } else {
            // Without KeepFileDate the JPEG's time must fall between one second before the run and
            // a minute after it. This allows for timestamp granularity and a slow run.
            QVERIFY2(modified >= before.addSecs(-1) &&
                         modified <= QDateTime::currentDateTimeUtc().addSecs(60),
                     qPrintable(modified.toString(Qt::ISODateWithMs)));
        }
        // The photo's own modification time stays the same either way.
        QCOMPARE(QFileInfo(photo).lastModified().toUTC(), taken);
    }

    // A decoder that crashes fails its own photo only; the next photo converts.
    void aDecoderThatStopsFailsOnlyItsItem()
    {
        ConversionRunFixture fixture(FakeConverter);
        // Reading photos now goes through the program at FAKEDECODER_PATH. The second argument of
        // addInput is the photo's content, which tells that decoder how to behave, here "abort".
        fixture.run->decoderProgram = QStringLiteral(FAKEDECODER_PATH);
        fixture.addInput(QStringLiteral("a.heic"), "abort");
        fixture.addInput(QStringLiteral("b.heic"));
        const QString log = fixture.path(QStringLiteral("calls.log"));
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{
                     QStringLiteral("a.heic: the photo could not be read: the decoder stopped (SIGABRT)")});
        // Only b.heic reaches the converter. The failed decode keeps a.heic from ever being
        // converted.
        QCOMPARE(ConversionSupport::converterCalls(log).size(), 1);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("b.jpg"))), ConversionSupport::FakeJpeg);
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("a.jpg"))));
        // The failure still leaves TEMP empty at the end of the run.
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // A decoder that stalls, before its header or in the middle of its pixels, is stopped at the run's time
    // limit, and one that dies after its header fails its photo although its converter exits 0: either way
    // with the decoder's reason, no JPEG for that photo, and the next photo converts.
    void aDecoderThatStallsOrDiesMidwayFailsOnlyItsItem_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("converterCalls");
        QTest::addColumn<QString>("reason");
        const QString tooLong = QStringLiteral("the photo could not be read: the decoder took too long");
        // "silent" never gives a header, so only b.heic reaches the converter, one call. "stall"
        // and "die" give a header first, so the converter also starts for a.heic, two calls.
        QTest::newRow("never tells its header") << QByteArray("silent") << 1 << tooLong;
        QTest::newRow("stops writing its pixels") << QByteArray("stall") << 2 << tooLong;
        QTest::newRow("killed by a signal amid its pixels")
            << QByteArray("die") << 2
            << QStringLiteral("the photo could not be read: the decoder stopped (SIGSEGV)");
    }

    void aDecoderThatStallsOrDiesMidwayFailsOnlyItsItem()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, converterCalls);
        QFETCH(QString, reason);
        ConversionRunFixture fixture(FakeConverter);
        fixture.run->decoderProgram = QStringLiteral(FAKEDECODER_PATH);
        // Limits far below the 10 s after which the stand-in gives up by itself.
        fixture.run->decoderLimits.headerMs = 2000;
        fixture.run->decoderLimits.decodeBaseMs = 2000;
        fixture.addInput(QStringLiteral("a.heic"), content);
        fixture.addInput(QStringLiteral("b.heic"));
        const QString log = fixture.path(QStringLiteral("calls.log"));
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{QStringLiteral("a.heic: ") + reason});
        QCOMPARE(ConversionSupport::converterCalls(log).size(), converterCalls);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("b.jpg"))), ConversionSupport::FakeJpeg);
        // b.jpg is the only JPEG, so nothing was kept for a.heic even where its converter had
        // started.
        QCOMPARE(filesIn(fixture.path(QString())).filter(QStringLiteral(".jpg")),
                 QStringList{QStringLiteral("b.jpg")});
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    void twoRunsAtOnceEachConvertEverything()
    {
        ConversionRunFixture first(FakeConverter);
        ConversionRunFixture second(FakeConverter);
        // Both runs resolve TEMP to the first fixture's folder, so they share one base folder and
        // must each use a run folder of their own.
        EnvironmentGuard sharedTemp("TEMP", first.tempFolder().toLocal8Bit());
        for (const char *name : {"a1.heic", "a2.heic", "a3.heic"})
            first.addInput(QLatin1String(name));
        for (const char *name : {"b1.heic", "b2.heic"})
            second.addInput(QLatin1String(name));
        // The second window's whole run happens while the first one's first converter runs.
        first.onCommand = [&](const ProcessCommand &) {
            if (second.commands.isEmpty())
                second.run->start();
        };
        first.run->start();

        QCOMPARE(first.commands.size(), 3);
        QCOMPARE(second.commands.size(), 2);
        // Different program paths show the two runs used different run folders.
        QVERIFY(first.commands.first().program != second.commands.first().program);
        for (const char *name : {"a1.jpg", "a2.jpg", "a3.jpg"})
            QCOMPARE(TestFiles::readFile(first.path(QLatin1String(name))), ConversionSupport::FakeJpeg);
        for (const char *name : {"b1.jpg", "b2.jpg"})
            QCOMPARE(TestFiles::readFile(second.path(QLatin1String(name))), ConversionSupport::FakeJpeg);
        QCOMPARE(first.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(second.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        // Once both runs have finished, the shared TEMP is empty.
        QVERIFY(first.converterFolderFiles().isEmpty());
    }

    void onlyRegularFilesReachTheConverter()
    {
        ConversionRunFixture fixture(FakeConverter);
        const QString pipe = fixture.path(QStringLiteral("pipe.heic"));
        // A named pipe whose open for reading would wait for a writer. It must be rejected before
        // the converter sees it.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        // Added straight to fileList, not through addInput, since neither entry is a regular file
        // with content.
        fixture.fileList.Add(pipe);
        // A folder whose name looks like a photo.
        fixture.fileList.Add(fixture.folder(QStringLiteral("folder.heic")));
        fixture.addInput(QStringLiteral("good.heic"));
        fixture.run->start();

        QCOMPARE(fixture.commands.size(), 1);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("good.jpg"))), ConversionSupport::FakeJpeg);
        QCOMPARE(fixture.shell.messageTexts().size(), 1);
        // Failures appear in the order the entries were listed, after the count of failed files
        // out of all three.
        QCOMPARE(ConversionSupport::withFileNames(fixture.shell.messageTexts().first()),
                 QStringLiteral("Done.\r\n\r\n2 of 3 files could not be converted:\r\n"
                                "pipe.heic: not a regular file\r\nfolder.heic: not a regular file"));
    }
};

// QTEST_MAIN supplies main() to run every slot. The .moc include adds the meta-object code for the
// Q_OBJECT class declared in this .cpp.
QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
