/*
 * End-to-end tests of a conversion run with the real embedded converter. Each test builds a
 * ConversionRunFixture, adds pictures or files to its file list, sets its options and calls
 * run->start(). It then checks the JPEGs on disk and what the scripted shell recorded. start() has
 * finished converting when it returns, since each test inspects the results right after it. The
 * fixture's onCommand hook is called for the converter commands the run issues, so tests use it to
 * change files, folders or settings mid-run.
 */
#include "conversionrunfixture.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The conversion run with the real ImageMagick converter that the build embeds, on pictures the tests make.
using ConversionSupport::failureLines;

namespace {

// Lists hidden and system files too, so a leftover dot-named temporary output would show up; the
// list is sorted so that it compares in a fixed order.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

// Splits the last message the shell showed into its CRLF lines, or gives an empty list when no
// message was shown, so callers can index it with value() or check its size.
QStringList messageLines(const ScriptedShell &shell)
{
    return shell.messageTexts().isEmpty() ? QStringList()
                                          : shell.messageTexts().last().split(QStringLiteral("\r\n"));
}

// An ImageMagick log configuration that makes the converter write a log file at the given path.
QByteArray plantedLog(const QString &marker)
{
    // The filename entry is the marker path in the file system's encoding, and all events are
    // logged with format %m. The marker file therefore appears whenever a converter reads this
    // configuration and logs anything.
    return "<?xml version=\"1.0\"?>\n<logmap>\n  <log events=\"All\"/>\n  <log output=\"file\"/>\n"
           "  <log filename=\"" +
           QFile::encodeName(marker) + "\"/>\n  <log format=\"%m\"/>\n</logmap>\n";
}

// True when the file is a JPEG that ends with its end-of-image marker.
bool isCompleteJpeg(const QString &path)
{
    // An empty file fails both checks; a JPEG cut short, such as one written onto a full disk,
    // fails the end check.
    const QByteArray bytes = TestFiles::readFile(path);
    return bytes.startsWith("\xFF\xD8\xFF") && bytes.endsWith("\xFF\xD9");
}

} // namespace

class TestConversionReal : public QObject
{
    Q_OBJECT

private slots:
    void everyItemBecomesAJpegOfItsSize_data()
    {
        // Across the rows, option1 true sends the JPEGs into the folder in text1, and with option1
        // false they go beside each photo, whether option2 is set or not.
        QTest::addColumn<bool>("option1");
        QTest::addColumn<bool>("option2");
        QTest::newRow("beside the original") << false << true;
        QTest::newRow("into the chosen folder") << true << false;
        QTest::newRow("neither option") << false << false;
    }

    void everyItemBecomesAJpegOfItsSize()
    {
        QFETCH(bool, option1);
        QFETCH(bool, option2);
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("one/IMG_0001.HEIC"), QSize(64, 48));
        fixture.addPicture(QStringLiteral("two/b.heic"), QSize(40, 30));
        fixture.option1 = option1;
        fixture.option2 = option2;
        // text1 is set in every row, so the out folder always exists and must stay empty unless
        // option1 is set.
        fixture.text1 = fixture.folder(QStringLiteral("out"));
        fixture.run->start();

        const QString first =
            option1 ? QStringLiteral("out/IMG_0001.jpg") : QStringLiteral("one/IMG_0001.jpg");
        const QString second = option1 ? QStringLiteral("out/b.jpg") : QStringLiteral("two/b.jpg");
        // Each JPEG keeps its picture's dimensions, 64x48 and 40x30, read back by decoding the
        // output.
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(first)), QSize(64, 48));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(second)), QSize(40, 30));
        QCOMPARE(filesIn(fixture.path(QStringLiteral("out"))).size(), option1 ? 2 : 0);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // Whatever the system's bitness is taken to be, the run's converter is one that runs here: a 64-bit
    // system has no 32-bit build, so both of its converter resources hold the native one.
    void everyBitnessConvertsWithTheEmbeddedConverter_data()
    {
        // A null bitness leaves the run's own value in place; the other rows set it, including an
        // empty string, which the test treats apart from null.
        QTest::addColumn<QString>("bitness");
        QTest::newRow("the system's own") << QString();
        QTest::newRow("64") << QStringLiteral("64");
        QTest::newRow("32") << QStringLiteral("32");
        QTest::newRow("empty") << QStringLiteral("");
    }

    void everyBitnessConvertsWithTheEmbeddedConverter()
    {
        QFETCH(QString, bitness);
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("IMG_0001.HEIC"), QSize(40, 30));
        // A text file under a HEIC name makes the run report exactly one failure, so each bitness
        // is checked both for a converted photo and for a reported failure.
        fixture.addInput(QStringLiteral("notes.heic"), "just some text\n");
        if (!bitness.isNull())
            fixture.run->systemBitness = bitness;
        fixture.run->start();

        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("IMG_0001.jpg"))), QSize(40, 30));
        QCOMPARE(failureLines(fixture.shell.messageTexts().value(0)).size(), 1);
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    void aLowerQualityGivesASmallerFile()
    {
        ConversionRunFixture fixture;
        // A 320x240 picture makes the quality difference show in the file size; high.heic is a
        // byte copy of it, added to the list after it.
        const QString picture = fixture.addPicture(QStringLiteral("low.heic"), QSize(320, 240));
        QVERIFY(QFile::copy(picture, fixture.path(QStringLiteral("high.heic"))));
        fixture.fileList.Add(fixture.path(QStringLiteral("high.heic")));
        fixture.quality = 20;
        // The first command, for low.heic, is built with quality 20. The hook raises quality to 95
        // once that command runs, so high.heic, converted next, uses 95.
        fixture.onCommand = [&](const ProcessCommand &) { fixture.quality = 95; };
        fixture.run->start();
        const qint64 low = QFileInfo(fixture.path(QStringLiteral("low.jpg"))).size();
        const qint64 high = QFileInfo(fixture.path(QStringLiteral("high.jpg"))).size();
        // low > 0 keeps an empty or missing low.jpg from passing the size comparison; on failure
        // both sizes are printed.
        QVERIFY2(low > 0 && low < high, qPrintable(QStringLiteral("%1 < %2").arg(low).arg(high)));
    }

    void fileNamesAreNeverInstructionsToTheConverter()
    {
        ConversionRunFixture fixture;
        // Each name is a form that ImageMagick's command line can read specially: a printf-style
        // %d, a frame selector, a format prefix, an option, a quote, non-ASCII text, a pipe or an
        // @ file list.
        const QStringList names = {QStringLiteral("50%d"),    QStringLiteral("a[1]"),
                                   QStringLiteral("x:y"),     QStringLiteral("-dash"),
                                   QStringLiteral("q\"uote"), QStringLiteral("späce é"),
                                   QStringLiteral("|echo"),   QStringLiteral("@at")};
        const QString folder = fixture.folder(QStringLiteral("names"));
        const QString source = fixture.path(QStringLiteral("source.heic"));
        QVERIFY(ConversionSupport::makePicture(source, QSize(32, 24)));
        QStringList expected;
        for (const QString &name : names) {
            // Every name gets a copy of the same 32x24 picture, so the expected folder holds
            // exactly each .heic and its .jpg, sorted like filesIn.
            QVERIFY(QFile::copy(source, folder + QLatin1Char('/') + name + QStringLiteral(".heic")));
            fixture.fileList.Add(folder + QLatin1Char('/') + name + QStringLiteral(".heic"));
            expected << name + QStringLiteral(".heic") << name + QStringLiteral(".jpg");
        }
        expected.sort();
        fixture.run->start();

        // Any extra or missing file, such as a JPEG written under a name the converter read
        // differently, fails this comparison.
        QCOMPARE(filesIn(folder), expected);
        for (const QString &name : names)
            QCOMPARE(
                ConversionSupport::decodedSize(folder + QLatin1Char('/') + name + QStringLiteral(".jpg")),
                QSize(32, 24));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void badInputIsNamedAndEveryGoodFileIsConverted()
    {
        ConversionRunFixture fixture;
        const QString good = fixture.addPicture(QStringLiteral("good.heic"));
        const QByteArray heic = TestFiles::readFile(good);
        // Writes a file with the given content into the fixture folder and adds it to the run's
        // list, in call order.
        const auto add = [&](const char *name, const QByteArray &content) {
            QVERIFY(TestFiles::writeFile(fixture.path(QLatin1String(name)), content));
            fixture.fileList.Add(fixture.path(QLatin1String(name)));
        };
        add("empty.heic", QByteArray());
        // Half of a real HEIC file, which libheif rejects with its own reason, shown in the
        // failure line below.
        add("truncated.heic", heic.left(heic.size() / 2));
        QVERIFY(ConversionSupport::makePicture(fixture.path(QStringLiteral("png.png")), QSize(20, 10)));
        // A PNG's bytes under a .heic name.
        add("png.heic", TestFiles::readFile(fixture.path(QStringLiteral("png.png"))));
        add("text.heic", "just some text\n");
        // A valid copy that the hook deletes before its turn comes.
        add("vanished.heic", heic);
        // Seven items in all, with good2 added after every bad input, so the test shows that
        // failures do not stop later files from converting.
        fixture.addPicture(QStringLiteral("good2.heic"));
        // An earlier JPEG of a bad input stays as it was.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("empty.jpg")), "earlier"));
        // The hook runs for each command, so vanished.heic is gone before its own conversion
        // starts; any later removal simply fails.
        fixture.onCommand = [&](const ProcessCommand &) {
            QFile::remove(fixture.path(QStringLiteral("vanished.heic")));
        };
        fixture.run->start();

        const QStringList lines = messageLines(fixture.shell);
        // The message starts with Done., a blank line and the count: 4 failures of 7 items, since
        // the PNG converts.
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("Done."), QString(),
                                               QStringLiteral("4 of 7 files could not be converted:")}));
        const QStringList failures = failureLines(fixture.shell.messageTexts().last());
        // libheif says why it cannot read a photo; what is no HEIF picture, the converter says.
        QCOMPARE(
            failures,
            (QStringList{
                QStringLiteral("empty.heic: the file is empty"),
                QStringLiteral("truncated.heic: Invalid input: No 'meta' box: Cannot read full meta box"),
                QStringLiteral("text.heic: not a HEIF/HEIC picture"),
                QStringLiteral("vanished.heic: the photo could not be opened: No such file or directory")}));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("good.jpg"))), QSize(64, 48));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("good2.jpg"))), QSize(64, 48));
        // A PNG under a HEIC name is still a picture: it is converted.
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("png.jpg"))), QSize(20, 10));
        // A failed conversion leaves an existing JPEG at the output name as it was.
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("empty.jpg"))), QByteArray("earlier"));
        // No partial or empty JPEG is left for the inputs that fail.
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("truncated.jpg"))));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("text.jpg"))));
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    void anOutputFolderThatFailsAfterTheStart_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("replaced by a file") << "file";
        QTest::newRow("read-only") << "read-only";
    }

    // The output folder is moved away, replaced by a file or made read-only while the second item converts.
    void anOutputFolderThatFailsAfterTheStart()
    {
        QFETCH(QString, change);
        // Root is not stopped by permission bits, so the read-only row could not make a write
        // fail.
        if (change == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("Permission bits stop nothing for root");
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("in/a.heic"));
        fixture.addPicture(QStringLiteral("in/b.heic"));
        fixture.addPicture(QStringLiteral("in/c.heic"));
        const QString out = fixture.folder(QStringLiteral("out"));
        fixture.option1 = true;
        fixture.option2 = false;
        fixture.text1 = out;
        // The folder fails after the first item was written into it.
        fixture.onCommand = [&](const ProcessCommand &command) {
            // The command line ends with the quoted output path, so the hook acts only when
            // b.jpg's converter is started.
            if (!command.commandLine.endsWith(QLatin1String("/b.jpg\"")))
                return;
            if (change == QLatin1String("read-only")) {
                // The owner keeps read and search but loses write, so the outputs of b and c
                // cannot be created there.
                QFile(out).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                return;
            }
            // The folder is renamed while b's converter runs, so b.jpg still lands in the moved
            // folder and only c finds nothing at the path.
            QVERIFY(QDir().rename(out, fixture.path(QStringLiteral("moved"))));
            if (change == QLatin1String("file"))
                QVERIFY(TestFiles::writeFile(out, "a file"));
        };
        fixture.run->start();

        // The JPEG whose converter had started goes into the folder it was started for, wherever that went;
        // the next finds no folder.
        const QStringList lines = messageLines(fixture.shell);
        const bool readOnly = change == QLatin1String("read-only");
        // The lines are Done., a blank line, the count line and one line per failure: c alone when
        // the folder moved, b and c when it turned read-only.
        QCOMPARE(lines.size(), readOnly ? 5 : 4);
        QCOMPARE(lines.at(2), readOnly ? QStringLiteral("2 of 3 files could not be converted:")
                                       : QStringLiteral("1 of 3 files could not be converted:"));
        QVERIFY(lines.last().startsWith(QLatin1String("c.heic: ")));
        const QString firstOutput = readOnly ? out : fixture.path(QStringLiteral("moved"));
        QCOMPARE(ConversionSupport::decodedSize(firstOutput + QStringLiteral("/a.jpg")), QSize(64, 48));
        if (!readOnly)
            QCOMPARE(ConversionSupport::decodedSize(firstOutput + QStringLiteral("/b.jpg")), QSize(64, 48));
        // Write permission is given back so the fixture can delete the folder afterwards.
        QFile(out).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aLongFailureListEndsWithHowManyMore()
    {
        ConversionRunFixture fixture;
        // Twelve paths that do not exist, listed before one good photo.
        for (int i = 1; i <= 12; ++i)
            fixture.fileList.Add(fixture.path(QStringLiteral("missing%1.heic").arg(i)));
        fixture.addPicture(QStringLiteral("good.heic"));
        fixture.run->start();

        const QStringList lines = messageLines(fixture.shell);
        // 3 header lines, 10 named failures and one "and 2 more." line; on a mismatch the lines
        // are printed joined by '|'.
        QVERIFY2(lines.size() == 3 + 10 + 1, qPrintable(lines.join(QLatin1Char('|'))));
        QCOMPARE(lines.at(2), QStringLiteral("12 of 13 files could not be converted:"));
        const QString notOpened =
            QStringLiteral(": the photo could not be opened: No such file or directory");
        QStringList failures;
        for (int i = 1; i <= 10; ++i)
            failures.append(QStringLiteral("missing%1.heic").arg(i) + notOpened);
        failures.append(QStringLiteral("and 2 more."));
        QCOMPARE(failureLines(fixture.shell.messageTexts().last()), failures);
        // The good photo after twelve failures is still converted.
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("good.jpg"))));
        // The details hold every failure by its full path, to be read and copied whole, under a heading of
        // their own: the message is not repeated.
        const QStringList details = fixture.shell.messages.last().details.split(QLatin1Char('\n'));
        // One heading plus all 12 failures, none cut off, in their list order from missing1 to
        // missing12.
        QCOMPARE(details.size(), 1 + 12);
        QCOMPARE(details.first(), QStringLiteral("Could not be converted:"));
        QCOMPARE(details.at(1), fixture.path(QStringLiteral("missing1.heic")) + notOpened);
        QCOMPARE(details.last(), fixture.path(QStringLiteral("missing12.heic")) + notOpened);
    }

    void whatOthersPlantInTheTemporaryFolderIsNeverUsed()
    {
        ConversionRunFixture fixture;
        QVERIFY(!fixture.addPicture(QStringLiteral("IMG_0001.HEIC")).isEmpty());
        const QString marker = fixture.path(QStringLiteral("marker.log"));
        const QString temp = fixture.tempFolder();
        QVERIFY(TestFiles::writeFile(temp + QStringLiteral("/log.xml"), plantedLog(marker)));
        // Files are planted under names the converter could load: a log configuration, a file
        // named like the converter program and two more configuration files.
        for (const char *name : {"convert.exe", "delegates.xml", "policy.xml"})
            QVERIFY(TestFiles::writeFile(temp + QLatin1Char('/') + QLatin1String(name), "planted"));
        // The planted log configuration works on a converter that reads its configuration from TEMP (shown on
        // a picture of the converter's own making: photos convert only through the run).
        QProcessEnvironment fromTemp = QProcessEnvironment::systemEnvironment();
        fromTemp.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), temp);
        // The real converter, pointed at the folder by MAGICK_CONFIGURE_PATH, draws an 8x8 white
        // image. The marker file it logs shows that the planted configuration works when it is
        // read.
        QVERIFY(
            ConversionSupport::runs(ConversionSupport::RealConverter,
                                    {QStringLiteral("-size"), QStringLiteral("8x8"),
                                     QStringLiteral("xc:white"), fixture.path(QStringLiteral("probe.png"))},
                                    fromTemp));
        QVERIFY(QFile::exists(marker));
        // The marker is removed, so its absence after the run shows that the run did not load the
        // planted log configuration.
        QVERIFY(QFile::remove(marker));
        // The folder's listing before the run; the run must leave the same files there.
        const QStringList before = filesIn(temp);

        fixture.run->start();

        QVERIFY(!QFile::exists(marker));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("IMG_0001.jpg"))), QSize(64, 48));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        // converterFolderFiles matches the earlier listing: the run added and removed nothing
        // there.
        QCOMPARE(fixture.converterFolderFiles(), before);
        // The planted file under the converter's name is left with its planted content.
        QCOMPARE(TestFiles::readFile(temp + QStringLiteral("/convert.exe")), QByteArray("planted"));
    }

    void aLinkAtTheOutputsNameIsReplacedNotWrittenThrough()
    {
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("IMG_0001.HEIC"));
        const QString victim = fixture.path(QStringLiteral("victim.txt"));
        QVERIFY(TestFiles::writeFile(victim, "the victim's own file"));
        const QString output = fixture.path(QStringLiteral("IMG_0001.jpg"));
        // A symbolic link already sits at IMG_0001.jpg and points to another file.
        QVERIFY(QFile::link(victim, output));
        fixture.run->start();

        // The linked file keeps its content, and the output name now holds a regular file with the
        // JPEG.
        QCOMPARE(TestFiles::readFile(victim), QByteArray("the victim's own file"));
        QVERIFY(!QFileInfo(output).isSymLink());
        QCOMPARE(ConversionSupport::decodedSize(output), QSize(64, 48));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void aFullDiskLeavesNoPartialOrEmptyJpeg()
    {
        ConversionRunFixture fixture;
        const QString disk = fixture.folder(QStringLiteral("disk"));
        // Mounting a 48 KiB tmpfs needs mount rights; without them the test is skipped.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=48k") != 0)
            QSKIP("This test needs to mount a small file system");
        // Detaches the mount when the test function returns, also when a failed check returns
        // early, so that the fixture can then remove the folder.
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(disk)};
        for (int i = 1; i <= 4; ++i)
            fixture.addPicture(QStringLiteral("in/%1.heic").arg(i), QSize(400, 300));
        fixture.option1 = true;
        fixture.option2 = false;
        fixture.text1 = disk;
        fixture.quality = 100;
        fixture.run->start();

        const QStringList written = filesIn(disk);
        for (const QString &name : written) {
            // A name starting with a dot would be a leftover hidden output; every file left must
            // be a whole JPEG.
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
            QVERIFY2(isCompleteJpeg(disk + QLatin1Char('/') + name), qPrintable(name));
        }
        const QStringList lines = messageLines(fixture.shell);
        // The failures are whatever did not fit. With 1 JPEG written, the count line reads "3 of
        // 4" and 3 failure lines follow it.
        QVERIFY2(written.size() < 4, qPrintable(written.join(QLatin1Char(' '))));
        QCOMPARE(lines.value(2),
                 QStringLiteral("%1 of 4 files could not be converted:").arg(4 - written.size()));
        QCOMPARE(lines.size(), 3 + 4 - int(written.size()));
        // The converter notices the full disk itself ("unable to write blob: No space left on device"); the
        // message names it in the program's words.
        for (const QString &line : lines.mid(3))
            QVERIFY2(line.endsWith(QLatin1String(": the disk is full")), qPrintable(line));
    }

    void convertingAgainAtOnceCountsAsConverted()
    {
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("IMG_0001.HEIC"));
        fixture.run->start();
        // The first run's JPEG bytes, compared with the second run's output.
        const QByteArray first = TestFiles::readFile(fixture.path(QStringLiteral("IMG_0001.jpg")));
        // The same JPEG again within the same second: same size, maybe the same time stamp.
        fixture.run->start();
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("IMG_0001.jpg"))), first);
        // Both runs end with a plain Done., so rewriting an identical JPEG is not reported as a
        // failure or as a numbered name.
        QCOMPARE(fixture.shell.messageTexts(),
                 (QStringList{QStringLiteral("Done."), QStringLiteral("Done.")}));
    }

    void samePhotoNamesOfOneRunGetNumberedNames()
    {
        ConversionRunFixture fixture;
        // Two names with the same case and one lowercase variant, in that order. Numbering ignores
        // case, so the third becomes (3) though its spelling differs, and it keeps its own case.
        fixture.addPicture(QStringLiteral("100APPLE/IMG_0001.HEIC"), QSize(64, 48));
        fixture.addPicture(QStringLiteral("101APPLE/IMG_0001.HEIC"), QSize(40, 30));
        fixture.addPicture(QStringLiteral("101APPLE/img_0001.heic"), QSize(20, 10));
        const QString out = fixture.folder(QStringLiteral("out"));
        fixture.option1 = true;
        fixture.option2 = false;
        fixture.text1 = out;
        // The second round runs on the same fixture and must give the same three names,
        // overwriting the first round's JPEGs instead of numbering further.
        for (int round = 1; round <= 2; ++round) {
            fixture.run->start();
            // Converting the batch again replaces the same files.
            QCOMPARE(filesIn(out),
                     (QStringList{QStringLiteral("IMG_0001 (2).jpg"), QStringLiteral("IMG_0001.jpg"),
                                  QStringLiteral("img_0001 (3).jpg")}));
            // The dimensions show which photo got which name: the first one added keeps the plain
            // name.
            QCOMPARE(ConversionSupport::decodedSize(out + QStringLiteral("/IMG_0001.jpg")), QSize(64, 48));
            QCOMPARE(ConversionSupport::decodedSize(out + QStringLiteral("/IMG_0001 (2).jpg")),
                     QSize(40, 30));
            QCOMPARE(ConversionSupport::decodedSize(out + QStringLiteral("/img_0001 (3).jpg")),
                     QSize(20, 10));
            // The message counts the two numbered JPEGs without naming them; the photo added first
            // is not counted.
            QCOMPARE(fixture.shell.messageTexts().last(),
                     QStringLiteral("Done.\r\n\r\n2 files were saved under a numbered name, as other photos "
                                    "of this run had the same names."));
            // The details name each numbered JPEG's photo and the path it got.
            QCOMPARE(fixture.shell.messages.last().details,
                     QStringLiteral("Saved under a numbered name:\n%1: saved as %2\n%3: saved as %4")
                         .arg(fixture.path(QStringLiteral("101APPLE/IMG_0001.HEIC")),
                              out + QStringLiteral("/IMG_0001 (2).jpg"),
                              fixture.path(QStringLiteral("101APPLE/img_0001.heic")),
                              out + QStringLiteral("/img_0001 (3).jpg")));
        }
    }
};

QTEST_MAIN(TestConversionReal)
#include "tst_conversionreal.moc"
