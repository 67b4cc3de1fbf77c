#include "conversionrunfixture.h"
#include "folderattacker.h"
#include "testfiles.h"

#include <QDir>
#include <QImage>
#include <QtTest>

#include <cstdio>

// What a run reaches, and how its converters are held, while another user works against it: nothing of the
// run is made or written through a name in the shared temporary folder, every photo is read from the file
// the program checked, in the folder it held open, and no converter reads HEIF or runs without its limits.
// The other user is a thread of the test (FolderAttacker) or a hook of the run at the exact moment.
namespace {

const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);
const QString FakeDecoder = QStringLiteral(FAKEDECODER_PATH);

// Every file under a folder, by relative path, with its content.
bool writePng(const QString &path, Qt::GlobalColor colour)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(colour);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && picture.save(path, "PNG");
}

// The colour in the middle of a picture; invalid when it does not decode.
QColor middleColour(const QString &path)
{
    const QImage picture(path);
    return picture.isNull() ? QColor() : picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

// The loader's record of each converter process (LD_DEBUG=files): the programs it started as convert.exe.
QStringList converterTraces(const QString &folder)
{
    QStringList traces;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        const QString trace = QString::fromLocal8Bit(TestFiles::readFile(folder + QLatin1Char('/') + name));
        if (trace.contains(QStringLiteral("convert.exe")))
            traces.append(trace);
    }
    return traces;
}

// The lines of the converter stand-in's confinement record that start with the text.
QStringList recordLines(const QString &record, const QString &start)
{
    QStringList lines = QString::fromLocal8Bit(TestFiles::readFile(record)).split(QLatin1Char('\n'));
    lines.removeIf([&](const QString &line) { return !line.startsWith(start); });
    return lines;
}

} // namespace

class TestRunConfinement : public QObject
{
    Q_OBJECT

private slots:
    // Every entry that appears in TMPDIR is swapped for a link to a file of the user's, during a batch whose
    // converters fail and say so.
    void nothingOfTheRunIsMadeInTheSharedTemporaryFolder()
    {
        ConversionRunFixture fixture;
        fixture.jobs = 2;
        const QString shared = fixture.folder(QStringLiteral("shared"));
        const QString canary = fixture.path(QStringLiteral("home/.bashrc"));
        QVERIFY(TestFiles::writeFile(canary, "the user's own"));
        QVERIFY(!fixture.addPicture(QStringLiteral("photos/IMG_0001.HEIC")).isEmpty());
        fixture.addInput(QStringLiteral("photos/notes.heic"), "no picture at all");
        fixture.addInput(QStringLiteral("photos/broken.png"),
                         QByteArray("\x89PNG\r\n\x1a\n", 8) + "cut short");
        EnvironmentGuard tmpdir("TMPDIR", shared.toLocal8Bit());
        FolderAttacker attacker(shared, FolderAttacker::swapForLinkTo(shared, canary));
        QVERIFY(attacker.isWatching());

        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)).size(), 2);
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("photos/IMG_0001.jpg"))),
                 QSize(64, 48));
        QCOMPARE(TestFiles::readFile(canary), QByteArray("the user's own"));
        QCOMPARE(attacker.seen(), QStringList());
        QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void aFileSwappedAfterItWasCheckedIsNotRead_data()
    {
        QTest::addColumn<QString>("moment");
        QTest::newRow("once its decoder started") << "decoder";
        QTest::newRow("as its converter starts") << "converter";
    }

    // The other user's own picture is listed; once the program has checked it, he swaps it for a link to
    // the victim's private picture.
    void aFileSwappedAfterItWasCheckedIsNotRead()
    {
        QFETCH(QString, moment);
        ConversionRunFixture fixture;
        const QString holiday = fixture.path(QStringLiteral("theirs/holiday.png"));
        const QString privatePicture = fixture.path(QStringLiteral("victim/private.png"));
        QVERIFY(writePng(holiday, Qt::red));
        QVERIFY(writePng(privatePicture, Qt::blue));
        fixture.fileList.Add(holiday);
        const auto swap = [&] { QVERIFY(QFile::remove(holiday) && QFile::link(privatePicture, holiday)); };
        if (moment == QLatin1String("decoder"))
            fixture.run->onDecoderStarted = [&](const QString &) { swap(); };
        else
            fixture.onCommand = [&](const ProcessCommand &) { swap(); };

        fixture.run->start();

        // The converter was handed the open file, never a path.
        QCOMPARE(fixture.commands.size(), 1);
        const QStringList arguments = fixture.commands.first().arguments;
        QVERIFY2(arguments.filter(QStringLiteral("png")).isEmpty(),
                 qPrintable(arguments.join(QLatin1Char(' '))));
        QVERIFY(arguments.contains(QStringLiteral("-")));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        const QColor colour = middleColour(fixture.path(QStringLiteral("theirs/holiday.jpg")));
        QVERIFY2(colour.red() > 200 && colour.blue() < 60, qPrintable(colour.name()));
    }

    void theJpegGoesBesideThePhotoThatWasRead_data()
    {
        QTest::addColumn<bool>("startsAsLink");
        QTest::newRow("its folder swapped for a link") << false;
        QTest::newRow("a link to it swapped for a folder") << true;
    }

    // The photo is listed through a folder of the other user's; once its decoder has started, he puts
    // another folder at that path, holding an older JPEG of the photo's name.
    void theJpegGoesBesideThePhotoThatWasRead()
    {
        QFETCH(bool, startsAsLink);
        ConversionRunFixture fixture;
        const QString listed = fixture.path(QStringLiteral("theirs/pics"));
        const QString read = startsAsLink ? fixture.folder(QStringLiteral("victim/pics")) : listed;
        const QString readAfter = startsAsLink ? read : fixture.path(QStringLiteral("theirs/read"));
        const QString other = startsAsLink ? listed : fixture.path(QStringLiteral("victim/Pictures"));
        fixture.folder(QStringLiteral("theirs"));
        if (startsAsLink)
            QVERIFY(QFile::link(read, listed));
        QVERIFY(!fixture.addPicture(QStringLiteral("theirs/pics/IMG_0005.HEIC")).isEmpty());
        QMap<QString, QByteArray> before;
        fixture.run->onDecoderStarted = [&](const QString &) {
            QVERIFY(startsAsLink ? QFile::remove(listed) : QDir().rename(listed, readAfter));
            QVERIFY(TestFiles::writeFile(other + QStringLiteral("/IMG_0005.jpg"), "the older JPEG"));
            if (!startsAsLink)
                QVERIFY(QFile::link(other, listed));
            before = TestFiles::tree(other);
        };

        fixture.run->start();

        QVERIFY(!before.isEmpty());
        QCOMPARE(TestFiles::tree(other), before);
        QCOMPARE(ConversionSupport::decodedSize(readAfter + QStringLiteral("/IMG_0005.jpg")), QSize(64, 48));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void noConverterEverMapsLibheif_data()
    {
        QTest::addColumn<bool>("decoderReadsHeif");
        QTest::newRow("photos through the decoder") << true;
        QTest::newRow("a HEIC handed to the converter") << false;
    }

    // A picture that is no HEIF goes to the converter as it is; a HEIC the decoder took for something else
    // would too. Either way, no converter loads ImageMagick's HEIC coder and with it libheif.
    void noConverterEverMapsLibheif()
    {
        QFETCH(bool, decoderReadsHeif);
        ConversionRunFixture fixture;
        if (!decoderReadsHeif)
            fixture.run->decoderProgram = FakeDecoder;
        const QString traces = fixture.folder(QStringLiteral("traces"));
        QVERIFY(writePng(fixture.path(QStringLiteral("photos/scan.png")), Qt::green));
        fixture.fileList.Add(fixture.path(QStringLiteral("photos/scan.png")));
        QVERIFY(!fixture.addPicture(QStringLiteral("photos/IMG_0001.HEIC")).isEmpty());
        EnvironmentGuard debug("LD_DEBUG", "files");
        EnvironmentGuard output("LD_DEBUG_OUTPUT", (traces + QStringLiteral("/trace")).toLocal8Bit());

        fixture.run->start();

        const QStringList converters = converterTraces(traces);
        QCOMPARE(converters.size(), 2);
        for (const QString &trace : converters)
            QVERIFY2(!trace.contains(QStringLiteral("libheif")) && !trace.contains(QStringLiteral("heic.so")),
                     qPrintable(trace.section(QLatin1Char('\n'), 0, 5)));
        QVERIFY(middleColour(fixture.path(QStringLiteral("photos/scan.jpg"))).green() > 200);
        QCOMPARE(QFileInfo::exists(fixture.path(QStringLiteral("photos/IMG_0001.jpg"))), decoderReadsHeif);
        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)).size(),
                 decoderReadsHeif ? 0 : 1);
    }

    // A converter that never ends is stopped by the run's wall-clock limit (shortened here) and named with
    // that reason; every converter runs with no new privileges, no core file and an address-space limit
    // sized from its picture.
    void everyConverterRunsConfinedAndOnTime()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.run->converterLimits.wallClockBaseMs = 2'000;
        fixture.run->converterLimits.wallClockMsPerMegapixel = 0;
        fixture.addInput(QStringLiteral("stuck.heic"), "no picture");
        QVERIFY(!fixture.addPicture(QStringLiteral("IMG_0001.HEIC")).isEmpty());
        const QString record = fixture.path(QStringLiteral("confinement.txt"));
        EnvironmentGuard confinement("FAKECONVERTER_CONFINEMENT", record.toLocal8Bit());
        EnvironmentGuard only("FAKECONVERTER_ONLY_FOR", "stuck.heic");
        EnvironmentGuard sleep("FAKECONVERTER_SLEEP_MS", "600000");

        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{QStringLiteral("stuck.heic: the converter took too long")});
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("IMG_0001.jpg"))),
                 ConversionSupport::FakeJpeg);
        QCOMPARE(recordLines(record, QStringLiteral("NoNewPrivs:")),
                 QStringList(2, QStringLiteral("NoNewPrivs:\t1")));
        const QStringList cores = recordLines(record, QStringLiteral("Max core file size"));
        QCOMPARE(cores.size(), 2);
        for (const QString &line : cores)
            QCOMPARE(line.simplified().section(QLatin1Char(' '), 4, 5), QStringLiteral("0 0"));
        // "Max address space <soft> <hard> bytes": a limit each, the smaller for the small photo whose size
        // the decoder told, the larger for the file whose size only the converter finds out.
        QList<qint64> limits;
        for (const QString &line : recordLines(record, QStringLiteral("Max address space")))
            limits.append(line.simplified().section(QLatin1Char(' '), 3, 3).toLongLong());
        QCOMPARE(limits.size(), 2);
        std::sort(limits.begin(), limits.end());
        QVERIFY2(limits.first() > 0 && limits.first() < limits.last(),
                 qPrintable(QStringLiteral("%1 %2").arg(limits.first()).arg(limits.last())));
    }
};

QTEST_MAIN(TestRunConfinement)
#include "tst_runconfinement.moc"
