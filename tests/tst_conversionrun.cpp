#include "conversionrunfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

// The conversion run with a stand-in converter: command lines, output names, progress, messages,
// provisioning and failures of its own steps.
namespace {

const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Lists a small input file (the stand-in converter does not read it); its path, or empty when it could not
// be made (it is listed all the same).
QString addInput(ConversionRunFixture &fixture, const QString &relative)
{
    const QString input = fixture.path(relative);
    fixture.fileList.Add(input);
    if (TestFiles::writeFile(input, "heic"))
        return input;
    qWarning("Could not make %s", qPrintable(input));
    return QString();
}

// When each converter started and ended, from the stand-in's record: input name to [start, end] in ms.
struct ConverterSpan
{
    qint64 start = 0;
    qint64 end = 0;
};

QHash<QString, ConverterSpan> converterSpans(const QString &record)
{
    QHash<QString, ConverterSpan> spans;
    const QList<QByteArray> lines = TestFiles::readFile(record).split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        ConverterSpan &span = spans[QFileInfo(QFile::decodeName(fields.at(2))).fileName()];
        (fields.at(0) == "start" ? span.start : span.end) = fields.at(1).toLongLong();
    }
    return spans;
}

// The most converters that ran at one moment.
int mostAtOnce(const QHash<QString, ConverterSpan> &spans)
{
    int most = 0;
    for (const ConverterSpan &span : spans) {
        int atOnce = 0;
        for (const ConverterSpan &other : spans)
            atOnce += other.start <= span.start && span.start < other.end ? 1 : 0;
        most = qMax(most, atOnce);
    }
    return most;
}

// What a run showed and left behind, to compare runs with different numbers of converters.
struct RunRecord
{
    QStringList barTexts;
    QList<double> positions;
    QStringList messages;
    QStringList commandLines;
    QStringList outputs;
};

} // namespace

class TestConversionRun : public QObject
{
    Q_OBJECT

private slots:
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
        fixture.folder(QStringLiteral("out"));
        const QString inputPath = addInput(fixture, input);
        const QString outputPath = fixture.path(output);
        fixture.option1 = option1;
        fixture.option2 = !option1;
        fixture.text1 = fixture.path(text1);
        fixture.run->start();

        QCOMPARE(fixture.commands.size(), 1);
        const ProcessCommand &command = fixture.commands.first();
        // The converter runs from a private folder of the run's own inside TEMP.
        const QFileInfo converter(command.program);
        QCOMPARE(converter.fileName(), QStringLiteral("convert.exe"));
        QCOMPARE(QFileInfo(converter.absolutePath()).absolutePath(), fixture.tempFolder());
        QVERIFY(QFileInfo(converter.absolutePath()).fileName().startsWith(QStringLiteral("quillmoor-run-")));
        QCOMPARE(command.environment.value(QStringLiteral("MAGICK_CONFIGURE_PATH")),
                 converter.absolutePath());
        QCOMPARE(command.commandLine, quoted(command.program) + QLatin1Char(' ') + quoted(inputPath) +
                                          QStringLiteral(" -quality 85 ") + quoted(outputPath));
        // It writes a new file of its own beside the output, which becomes the JPEG once complete.
        QCOMPARE(command.arguments.mid(0, 5),
                 (QStringList{QStringLiteral("-define"), QStringLiteral("filename:literal=true"), inputPath,
                              QStringLiteral("-quality"), QStringLiteral("85")}));
        const QFileInfo written(command.arguments.last());
        QCOMPARE(written.absolutePath(), QFileInfo(outputPath).absolutePath());
        QVERIFY(written.fileName().startsWith(QLatin1Char('.')));
        QVERIFY(written.fileName().endsWith(QStringLiteral(".jpg")));
        QVERIFY(!written.exists());
        QCOMPARE(TestFiles::readFile(outputPath), ConversionSupport::FakeJpeg);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void progressPointerAndTheEndOfARun()
    {
        ConversionRunFixture fixture(FakeConverter);
        for (const char *name : {"1.heic", "2.heic", "3.heic", "4.heic"})
            addInput(fixture, QLatin1String(name));
        QList<bool> waitPointer;
        QStringList converterFiles;
        QList<int> runFolders;
        fixture.onCommand = [&](const ProcessCommand &) {
            waitPointer.append(fixture.pointer.isWait());
            converterFiles = fixture.runFolderFiles();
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
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        QVERIFY(!fixture.run->IsConverting());
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.shell.errorReports().isEmpty());
    }

    void eachItemUsesTheOptionsOfItsOwnMoment()
    {
        ConversionRunFixture fixture(FakeConverter);
        const QString first = addInput(fixture, QStringLiteral("in/a.heic"));
        addInput(fixture, QStringLiteral("in/b.heic"));
        const QString out = fixture.folder(QStringLiteral("out"));
        fixture.quality = 20;
        fixture.onCommand = [&](const ProcessCommand &) {
            // A second start during the run does nothing; the options change for the next item.
            fixture.run->start();
            fixture.quality = 95;
            fixture.option1 = true;
            fixture.option2 = false;
            fixture.text1 = out;
            fixture.fileList.Add(first); // added during the run: not converted by it
        };
        fixture.run->start();

        QCOMPARE(fixture.commands.size(), 2);
        QVERIFY(fixture.commands.at(0).commandLine.endsWith(QStringLiteral(" -quality 20 \"") +
                                                            fixture.path(QStringLiteral("in/a.jpg\""))));
        QVERIFY(fixture.commands.at(1).commandLine.endsWith(QStringLiteral(" -quality 95 \"") + out +
                                                            QStringLiteral("/b.jpg\"")));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void aListEmptiedDuringTheRunEndsItCleanly()
    {
        ConversionRunFixture fixture(FakeConverter);
        for (const char *name : {"1.heic", "2.heic", "3.heic"})
            addInput(fixture, QLatin1String(name));
        // Another command empties the list while the first converter runs.
        fixture.onCommand = [&](const ProcessCommand &) { fixture.fileList.Clear(); };
        fixture.run->start();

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
            addInput(fixture, QStringLiteral("in/%1.heic").arg(i));
        fixture.option1 = option1;
        fixture.option2 = option2;
        fixture.text1 =
            folderExists ? fixture.folder(QStringLiteral("out")) : fixture.path(QStringLiteral("none"));
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{message});
        QCOMPARE(fixture.commands.size(), message == QLatin1String("Done.") ? items : 0);
        // Without an option the JPEG lands beside its original, never in the chosen folder.
        if (!fixture.commands.isEmpty())
            QVERIFY(QFile::exists(fixture.path(QStringLiteral("in/0.jpg"))));
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        if (fixture.commands.isEmpty())
            QVERIFY(fixture.fileResources()->loaded.isEmpty());
        QVERIFY(!fixture.run->IsConverting());
    }

    void theSystemsBitnessChoosesTheResources_data()
    {
        QTest::addColumn<QString>("bitness");
        QTest::addColumn<QList<int>>("loaded");
        QTest::newRow("64") << "64" << QList<int>{104, 106, 107};
        QTest::newRow("32") << "32" << QList<int>{103, 105, 107};
        QTest::newRow("empty") << "" << QList<int>{103, 105, 107};
    }

    void theSystemsBitnessChoosesTheResources()
    {
        QFETCH(QString, bitness);
        QFETCH(QList<int>, loaded);
        ConversionRunFixture fixture(FakeConverter);
        addInput(fixture, QStringLiteral("a.heic"));
        fixture.run->systemBitness = bitness;
        fixture.run->start();
        QCOMPARE(fixture.fileResources()->loaded, loaded);
        QCOMPARE(fixture.commands.size(), 1);
    }

    // Left to itself, a run takes the converter files made for the word size the program was built for.
    void aRunTakesTheResourcesOfItsOwnBuild()
    {
        ConversionRunFixture fixture(FakeConverter);
        addInput(fixture, QStringLiteral("a.heic"));
        fixture.run->start();
        QCOMPARE(fixture.fileResources()->loaded,
                 QSysInfo::WordSize == 64 ? (QList<int>{104, 106, 107}) : (QList<int>{103, 105, 107}));
        QCOMPARE(fixture.commands.size(), 1);
    }

    void nothingFoundInTheBaseFolderIsRunReplacedOrDeleted()
    {
        ConversionRunFixture fixture(FakeConverter);
        addInput(fixture, QStringLiteral("a.heic"));
        const QByteArray planted("#!/bin/sh\ntouch pwned\n");
        for (const char *name : {"convert.exe", "delegates.xml", "policy.xml", "log.xml"})
            QVERIFY(
                TestFiles::writeFile(fixture.tempFolder() + QLatin1Char('/') + QLatin1String(name), planted));
        ::chmod(QFile::encodeName(fixture.tempFolder() + QStringLiteral("/convert.exe")).constData(), 0777);
        const QStringList before = fixture.converterFolderFiles();
        QByteArray ran;
        fixture.onCommand = [&](const ProcessCommand &command) {
            ran = TestFiles::readFile(command.program);
        };
        fixture.run->start();

        QCOMPARE(ran, TestFiles::readFile(FakeConverter));
        QCOMPARE(fixture.converterFolderFiles(), before);
        for (const QString &name : before)
            QCOMPARE(TestFiles::readFile(fixture.tempFolder() + QLatin1Char('/') + name), planted);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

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
        fixture.fileResources()->missing = {missingResource};
        addInput(fixture, QStringLiteral("a.heic"));
        fixture.run->start();

        const QList<ScriptedShell::Message> reports = fixture.shell.errorReports();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.first().text.contains(
            QStringLiteral("in QuillmoorApp2021/08/31.Form1.PushButton2_Click at line ") +
            QString::number(label) + QStringLiteral("\r\r")));
        // Without both files of its own nothing is run, and the file is named as not converted.
        QVERIFY(fixture.commands.isEmpty());
        QCOMPARE(fixture.shell.messageTexts().last(),
                 QStringLiteral("Done.\r\n\r\n1 of 1 files could not be converted:\r\na.heic"));
        QVERIFY(fixture.converterFolderFiles().isEmpty());
        QVERIFY(!fixture.run->IsConverting());
    }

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
        const QString original = addInput(fixture, input);
        QVERIFY(QFile::link(fixture.folder(QStringLiteral("pics")), fixture.path(QStringLiteral("linked"))));
        addInput(fixture, QStringLiteral("pics/other.heic"));
        fixture.option1 = option1;
        fixture.option2 = !option1;
        fixture.text1 = fixture.path(text1);
        fixture.run->start();

        QCOMPARE(TestFiles::readFile(original), QByteArray("heic"));
        QCOMPARE(fixture.commands.size(), 1);
        QCOMPARE(fixture.shell.messageTexts(),
                 QStringList{QStringLiteral("Done.\r\n\r\n1 of 2 files could not be converted:\r\n"
                                            "photo.jpg: its JPEG would overwrite the original")});
        QVERIFY(QFile::exists(
            fixture.path((option1 ? text1 : QStringLiteral("pics")) + QStringLiteral("/other.jpg"))));
    }

    void whatTheConverterSaidNamesEachFailure_data()
    {
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<bool>("writesOutput");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("line");
        QTest::newRow("exit code and reason")
            << QByteArray("1")
            << QByteArray("convert.exe: no decode delegate for this image format `HEIC' @ "
                          "error/constitute.c/ReadImage/575.\nconvert.exe: no images defined\n")
            << false << QByteArray() << "bad.heic: no decode delegate for this image format `HEIC'";
        QTest::newRow("exit code without reason")
            << QByteArray("2") << QByteArray() << false << QByteArray() << "bad.heic";
        QTest::newRow("success without output") << QByteArray("0") << QByteArray() << false << QByteArray()
                                                << "bad.heic: the converter wrote an empty file";
        // A full disk or a converter stopped half-way: the JPEG lacks its end.
        QTest::newRow("JPEG cut short")
            << QByteArray("0") << QByteArray() << true << QByteArray("\xFF\xD8\xFF\xE0 cut")
            << "bad.heic: the converter left an incomplete JPEG";
        QTest::newRow("not a JPEG") << QByteArray("0") << QByteArray() << true << QByteArray("GIF89a")
                                    << "bad.heic: the converter left an incomplete JPEG";
        QTest::newRow("warning only")
            << QByteArray("0") << QByteArray("convert.exe: a warning\n") << true << QByteArray() << "";
    }

    void whatTheConverterSaidNamesEachFailure()
    {
        QFETCH(QByteArray, exitCode);
        QFETCH(QByteArray, errorOutput);
        QFETCH(bool, writesOutput);
        QFETCH(QByteArray, output);
        QFETCH(QString, line);
        ConversionRunFixture fixture(FakeConverter);
        addInput(fixture, QStringLiteral("good.heic"));
        // A photo that libheif reads: what the converter said is all there is to tell.
        fixture.addPicture(QStringLiteral("bad.heic"));
        // An output left by an earlier run does not count as this run's.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("bad.jpg")), "earlier"));
        QFile(fixture.path(QStringLiteral("bad.jpg")))
            .setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
        EnvironmentGuard only("FAKECONVERTER_ONLY_FOR", "bad.heic");
        EnvironmentGuard exit("FAKECONVERTER_EXIT", exitCode);
        EnvironmentGuard error("FAKECONVERTER_STDERR", errorOutput);
        EnvironmentGuard noOutput("FAKECONVERTER_NO_OUTPUT", writesOutput ? "" : "1");
        EnvironmentGuard text("FAKECONVERTER_OUTPUT", output);
        fixture.run->start();
        const QString expected =
            line.isEmpty() ? QStringLiteral("Done.")
                           : QStringLiteral("Done.\r\n\r\n1 of 2 files could not be converted:\r\n") + line;
        QCOMPARE(fixture.shell.messageTexts(), QStringList{expected});
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("good.jpg"))), ConversionSupport::FakeJpeg);
        // A failed item leaves the earlier JPEG as it was and nothing half-written beside it.
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("bad.jpg"))),
                 line.isEmpty() ? ConversionSupport::FakeJpeg : QByteArray("earlier"));
        QCOMPARE(QDir(fixture.path(QString()))
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral(".jpg")),
                 (QStringList{QStringLiteral("bad.jpg"), QStringLiteral("good.jpg")}));
    }

    void twoRunsAtOnceEachConvertEverything()
    {
        ConversionRunFixture first(FakeConverter);
        ConversionRunFixture second(FakeConverter);
        EnvironmentGuard sharedTemp("TEMP", first.tempFolder().toLocal8Bit());
        for (const char *name : {"a1.heic", "a2.heic", "a3.heic"})
            addInput(first, QLatin1String(name));
        for (const char *name : {"b1.heic", "b2.heic"})
            addInput(second, QLatin1String(name));
        // The second window's whole run happens while the first one's first converter runs.
        first.onCommand = [&](const ProcessCommand &) {
            if (second.commands.isEmpty())
                second.run->start();
        };
        first.run->start();

        QCOMPARE(first.commands.size(), 3);
        QCOMPARE(second.commands.size(), 2);
        QVERIFY(first.commands.first().program != second.commands.first().program);
        for (const char *name : {"a1.jpg", "a2.jpg", "a3.jpg"})
            QCOMPARE(TestFiles::readFile(first.path(QLatin1String(name))), ConversionSupport::FakeJpeg);
        for (const char *name : {"b1.jpg", "b2.jpg"})
            QCOMPARE(TestFiles::readFile(second.path(QLatin1String(name))), ConversionSupport::FakeJpeg);
        QCOMPARE(first.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(second.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(first.converterFolderFiles().isEmpty());
    }

    void onlyRegularFilesReachTheConverter()
    {
        ConversionRunFixture fixture(FakeConverter);
        const QString pipe = fixture.path(QStringLiteral("pipe.heic"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        fixture.fileList.Add(pipe);
        fixture.fileList.Add(fixture.folder(QStringLiteral("folder.heic")));
        addInput(fixture, QStringLiteral("good.heic"));
        fixture.run->start();

        QCOMPARE(fixture.commands.size(), 1);
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("good.jpg"))), ConversionSupport::FakeJpeg);
        QCOMPARE(
            fixture.shell.messageTexts(),
            QStringList{QStringLiteral("Done.\r\n\r\n2 of 3 files could not be converted:\r\n"
                                       "pipe.heic: not a regular file\r\nfolder.heic: not a regular file")});
    }

    void atMostTheChosenNumberOfConvertersRunAtOnce()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = 2;
        for (const char *name : {"1.heic", "2.heic", "3.heic", "4.heic", "5.heic"})
            addInput(fixture, QLatin1String(name));
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "150");
        fixture.run->start();

        const QHash<QString, ConverterSpan> spans = converterSpans(record);
        QCOMPARE(spans.size(), 5);
        QCOMPARE(mostAtOnce(spans), 2);
        for (const ProcessCommand &command : std::as_const(fixture.commands))
            QCOMPARE(command.environment.value(QStringLiteral("MAGICK_THREAD_LIMIT")), QStringLiteral("1"));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // Later items finish first, one fails, two have the same name: the window, the names and the summary
    // come out as they do with one converter at a time.
    void whatTheRunShowsDoesNotDependOnHowManyRunAtOnce()
    {
        QList<RunRecord> records;
        for (int jobs : {1, 2, 3}) {
            ConversionRunFixture fixture(FakeConverter);
            fixture.jobs = jobs;
            for (const char *name : {"one/slow.heic", "two/slow.heic", "bad.heic", "c.heic", "d.heic"})
                QVERIFY(QString::fromLatin1(name) == QLatin1String("bad.heic")
                            ? !fixture.addPicture(QLatin1String(name)).isEmpty()
                            : !addInput(fixture, QLatin1String(name)).isEmpty());
            fixture.option1 = true;
            fixture.option2 = false;
            fixture.text1 = fixture.folder(QStringLiteral("out"));
            const QString record = fixture.path(QStringLiteral("times.log"));
            EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
            EnvironmentGuard only("FAKECONVERTER_ONLY_FOR", "one/slow.heic");
            EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "400");
            EnvironmentGuard failing("FAKECONVERTER_FAIL_FOR", "bad.heic");
            fixture.run->start();

            const QHash<QString, ConverterSpan> spans = converterSpans(record);
            if (jobs > 1)
                QVERIFY(spans.value(QStringLiteral("c.heic")).end <
                        spans.value(QStringLiteral("slow.heic")).end);
            RunRecord run{fixture.bar.texts, fixture.bar.positions, fixture.shell.messageTexts(), {}, {}};
            for (const ProcessCommand &command : std::as_const(fixture.commands))
                run.commandLines.append(command.commandLine.mid(command.commandLine.indexOf(QLatin1Char(' ')))
                                            .replace(fixture.sandbox.path(), QStringLiteral("<sandbox>")));
            for (const QString &name : QDir(fixture.text1).entryList(QDir::Files | QDir::Hidden))
                run.outputs.append(name + QLatin1Char('=') +
                                   QString::fromLatin1(
                                       TestFiles::readFile(fixture.text1 + QLatin1Char('/') + name).toHex()));
            records.append(run);
        }
        QCOMPARE(records.at(0).messages.size(), 1);
        QCOMPARE(records.at(0).messages.first(),
                 QStringLiteral(
                     "Done.\r\n\r\n1 of 5 files could not be converted:\r\nbad.heic: cannot read this "
                     "picture\r\n\r\n1 file was saved under a numbered name, as another photo of this run "
                     "had the same name."));
        QCOMPARE(records.at(0).outputs.size(), 4);
        QVERIFY(records.at(0).outputs.at(2).startsWith(QStringLiteral("slow (2).jpg=")));
        for (const RunRecord &record : records.mid(1)) {
            QCOMPARE(record.barTexts, records.at(0).barTexts);
            QCOMPARE(record.positions, records.at(0).positions);
            QCOMPARE(record.messages, records.at(0).messages);
            QCOMPARE(record.commandLines, records.at(0).commandLines);
            QCOMPARE(record.outputs, records.at(0).outputs);
        }
    }
};

QTEST_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
