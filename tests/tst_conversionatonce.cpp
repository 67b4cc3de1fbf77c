#include "conversion/convertercapacity.h"
#include "conversionrunfixture.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

// The conversion run with several converters at once (a stand-in converter): how many run, what decides
// it, and that the window shows, names and writes the same as with one at a time.
using namespace ConversionSupport;

namespace {

const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);

// The cores this test may use, as the system's own tool counts them.
int coresOfThisMachine()
{
    return qMax(1, outputOf(QStringLiteral("nproc"), {}).trimmed().toInt());
}

// The free memory the run is told of while a test holds one of these.
qint64 g_freeMemory = 0;

struct FreeMemory
{
    explicit FreeMemory(qint64 bytes)
    {
        g_freeMemory = bytes;
        ConverterCapacity::setMemorySource([] { return g_freeMemory; });
    }
    ~FreeMemory() { ConverterCapacity::setMemorySource(nullptr); }
};

constexpr qint64 MB = 1024 * 1024;

// The bar's texts with the wait's count left out ("Processing: a.heic, Please wait.. "), each once where
// it was set again unchanged.
QStringList withoutCounts(const QStringList &texts)
{
    static const QRegularExpression count(QStringLiteral("(Please wait\\.\\. )\\d+$"));
    QStringList shown;
    for (QString text : texts) {
        text.replace(count, QStringLiteral("\\1"));
        if (shown.isEmpty() || shown.last() != text)
            shown.append(text);
    }
    return shown;
}

// The bar's positions as the bar shows them, in whole steps.
QList<int> shownPositions(const QList<double> &positions)
{
    QList<int> shown;
    for (double position : positions)
        shown.append(int(std::lround(position)));
    return shown;
}

// Each converter call's arguments as one line, the sandbox left out, sorted: what was run whatever order it
// started in.
QStringList callLines(const QString &log, const QString &sandbox)
{
    QStringList lines;
    for (const QStringList &call : converterCalls(log))
        lines.append(call.join(QLatin1Char(' ')).replace(sandbox, QStringLiteral("<sandbox>")));
    lines.sort();
    return lines;
}

// The quality each photo's converter was given, by the photo's file name.
QMap<QString, int> qualities(const QString &log)
{
    QMap<QString, int> byName;
    for (const QStringList &call : converterCalls(log))
        byName.insert(QFileInfo(inputOf(call)).fileName(), qualityOf(call));
    return byName;
}

// What a run showed and left behind, to compare runs with different numbers of converters.
struct RunRecord
{
    QStringList barTexts;
    QList<int> positions;
    QStringList messages;
    QStringList calls;
    QStringList outputs;
};

} // namespace

class TestConversionAtOnce : public QObject
{
    Q_OBJECT

private slots:
    // The number chosen (--jobs, the Jobs setting) runs that many at once; 0 lets the run take one per core.
    void atMostTheChosenNumberOfConvertersRunAtOnce_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("2") << 2 << 2;
        QTest::newRow("3") << 3 << 3;
        QTest::newRow("one per core") << 0 << coresOfThisMachine();
    }

    void atMostTheChosenNumberOfConvertersRunAtOnce()
    {
        QFETCH(int, jobs);
        QFETCH(int, atOnce);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = jobs;
        const int items = atOnce + 2;
        for (int i = 1; i <= items; ++i)
            fixture.addInput(QStringLiteral("%1.heic").arg(i));
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "300");
        fixture.run->start();

        const QHash<QString, ConverterSpan> spans = converterSpans(record);
        QCOMPARE(spans.size(), items);
        QCOMPARE(mostAtOnce(spans), atOnce);
        // Several converters share the cores between them, one thread each.
        for (const ProcessCommand &command : std::as_const(fixture.commands))
            QCOMPARE(command.environment.value(QStringLiteral("MAGICK_THREAD_LIMIT")),
                     atOnce > 1 ? QStringLiteral("1") : QString());
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // A converter starts beside others only when the free memory holds what they all need.
    void theFreeMemoryDecidesHowManyRunAtOnce_data()
    {
        QTest::addColumn<qint64>("freeMemory");
        QTest::addColumn<int>("atOnce");
        QTest::newRow("100 MB free: one at a time") << 100 * MB << 1;
        QTest::newRow("64 GB free: two at once") << 64 * 1024 * MB << 2;
    }

    void theFreeMemoryDecidesHowManyRunAtOnce()
    {
        QFETCH(qint64, freeMemory);
        QFETCH(int, atOnce);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = 2;
        for (const char *name : {"1.heic", "2.heic", "3.heic", "4.heic"})
            fixture.addInput(QLatin1String(name));
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "300");
        FreeMemory memory(freeMemory);
        fixture.run->start();

        const QHash<QString, ConverterSpan> spans = converterSpans(record);
        QCOMPARE(spans.size(), 4);
        QCOMPARE(mostAtOnce(spans), atOnce);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // What a photo needs goes by its size, which the decoder tells: two small files fit in 450 MB at once,
    // two 12-megapixel photos do not.
    void largePhotosWaitForTheMemoryTheirSizeNeeds()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = 2;
        // The photos' pictures alone: their gain maps would give the stand-in runs of their own.
        fixture.keepHdr = false;
        fixture.addInput(QStringLiteral("c.heic"));
        fixture.addInput(QStringLiteral("d.heic"));
        const QString photo = HeicSupport::copyIphonePhoto(fixture.path(QString()));
        QVERIFY(!photo.isEmpty());
        for (const char *name : {"a.heic", "b.heic"}) {
            QVERIFY(QFile::copy(photo, fixture.path(QLatin1String(name))));
            fixture.fileList.Add(fixture.path(QLatin1String(name)));
        }
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "300");
        FreeMemory memory(450 * MB);
        fixture.run->start();

        // The stand-in records the photos it reads on its standard input by their colour profile's file.
        const QHash<QString, ConverterSpan> spans = converterSpans(record);
        QCOMPARE(spans.size(), 4);
        QHash<QString, ConverterSpan> large;
        QHash<QString, ConverterSpan> small;
        for (auto span = spans.cbegin(); span != spans.cend(); ++span)
            (span.key().endsWith(QLatin1String(".heic")) ? small : large).insert(span.key(), span.value());
        QCOMPARE(large.size(), 2);
        QCOMPARE(mostAtOnce(large), 1);
        QCOMPARE(mostAtOnce(small), 2);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // The bar names each file in list order at its place, whichever converter ends first.
    void theBarNamesEveryItemInListOrder_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("two at once") << 2;
        QTest::newRow("three at once") << 3;
    }

    void theBarNamesEveryItemInListOrder()
    {
        QFETCH(int, jobs);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = jobs;
        const QStringList names = {QStringLiteral("first.heic"), QStringLiteral("b/IMG_0002.HEIC"),
                                   QStringLiteral("c/third.heic"), QStringLiteral("last.heic")};
        for (const QString &name : names)
            fixture.addInput(name);
        // The first takes longest: the others end before it.
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_FOR", "first.heic=400;IMG_0002=200");
        fixture.run->start();

        QStringList texts;
        for (const QString &name : names)
            texts.append(QStringLiteral("Processing: ") + QFileInfo(name).fileName());
        texts.append(QStringLiteral("Progress Bar"));
        QCOMPARE(withoutCounts(fixture.bar.texts), texts);
        QCOMPARE(fixture.bar.positions, (QList<double>{25, 50, 75, 100, 0}));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // Each item reads the options when its converter starts: a quality moved while the first converts
    // reaches the items that had not started then.
    void eachItemReadsTheOptionsWhenItsConverterStarts_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QList<int>>("received");
        QTest::newRow("one at a time") << 1 << QList<int>{85, 40, 40};
        QTest::newRow("two at once") << 2 << QList<int>{85, 85, 40};
        QTest::newRow("three at once") << 3 << QList<int>{85, 85, 85};
    }

    void eachItemReadsTheOptionsWhenItsConverterStarts()
    {
        QFETCH(int, jobs);
        QFETCH(QList<int>, received);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = jobs;
        fixture.run->pollIntervalMs = 5;
        for (const char *name : {"1.heic", "2.heic", "3.heic"})
            fixture.addInput(QLatin1String(name));
        const QString log = fixture.path(QStringLiteral("calls.log"));
        const QString release = fixture.path(QStringLiteral("release"));
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        EnvironmentGuard wait("FAKECONVERTER_WAIT_FOR", release.toLocal8Bit());
        // Once the first item has waited long enough for the bar to say so, the slider moves, and the
        // converters that run may end.
        fixture.bar.onText = [&](const QString &text) {
            if (text.startsWith(QLatin1String("Processing: 1.heic, Please wait.. ")) &&
                fixture.quality == 85) {
                fixture.quality = 40;
                TestFiles::writeFile(release, "go");
            }
        };
        fixture.run->start();

        const QMap<QString, int> byName = qualities(log);
        QCOMPARE((QList<int>{byName.value(QStringLiteral("1.heic")), byName.value(QStringLiteral("2.heic")),
                             byName.value(QStringLiteral("3.heic"))}),
                 received);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // The quality is read when an item's converter starts, not when its decoder does: the second item's
    // decoder holds its header back until the first converter has started and the slider has moved.
    void anItemWhoseDecoderStartedEarlierGetsTheQualityOfItsConvertersStart()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = 2;
        fixture.run->decoderProgram = QStringLiteral(FAKEDECODER_PATH);
        const QString release = fixture.path(QStringLiteral("release"));
        fixture.addInput(QStringLiteral("1.heic"));
        fixture.addInput(QStringLiteral("2.heic"), "hold " + QFile::encodeName(release));
        const QString log = fixture.path(QStringLiteral("calls.log"));
        EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
        fixture.onCommand = [&](const ProcessCommand &) {
            if (fixture.quality != 85)
                return;
            QTRY_VERIFY(QFile::exists(release + QStringLiteral(".waiting")));
            fixture.quality = 40;
            QVERIFY(TestFiles::writeFile(release, "go"));
        };
        fixture.run->start();

        const QMap<QString, int> byName = qualities(log);
        QCOMPARE(byName.value(QStringLiteral("1.heic")), 85);
        QCOMPARE(byName.value(QStringLiteral("2.heic")), 40);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // Failures are named in list order, also when their converters end in the reverse order.
    void failuresAreNamedInListOrder()
    {
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = 2;
        for (const char *name : {"a.heic", "b.heic", "c.heic", "d.heic", "e.heic"})
            fixture.addInput(QLatin1String(name));
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_FOR", "a.heic=900;c.heic=300");
        EnvironmentGuard exit("FAKECONVERTER_EXIT", "3");
        fixture.run->start();

        const QHash<QString, ConverterSpan> spans = converterSpans(record);
        QVERIFY(spans.value(QStringLiteral("d.heic")).end < spans.value(QStringLiteral("a.heic")).end);
        QVERIFY(spans.value(QStringLiteral("b.heic")).end < spans.value(QStringLiteral("a.heic")).end);
        QStringList lines;
        for (const char *name : {"a.heic", "b.heic", "c.heic", "d.heic", "e.heic"})
            lines.append(QLatin1String(name) + QStringLiteral(": the converter failed (exit code 3)"));
        QCOMPARE(failureLines(fixture.shell.messageTexts().value(0)), lines);
    }

    // An item shown late (its converter started beside the one before it) gets the creep its wait has
    // earned, as it would have shown it from its start: three items of 300, 300 and 0 polls, where the bar
    // creeps after 200 polls and again after 350.
    void anItemShownLateKeepsItsCreep_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("two at once") << 2;
    }

    void anItemShownLateKeepsItsCreep()
    {
        QFETCH(int, jobs);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = jobs;
        fixture.run->pollIntervalMs = 20;
        for (const char *name : {"a.heic", "b.heic", "c.heic"})
            fixture.addInput(QLatin1String(name));
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_FOR", "a.heic=6000;b.heic=6000");
        fixture.run->start();

        // Each item's share is a third: its start, a tenth of a third (3) after 200 polls, ...
        QCOMPARE(shownPositions(fixture.bar.positions), (QList<int>{33, 33, 36, 67, 67, 70, 100, 0}));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    // Later items finish first, one fails, two have the same name, two take long enough for the bar to count
    // their wait: the window, the converters' arguments, the names and the summary come out as they do with
    // one converter at a time.
    void whatTheRunShowsDoesNotDependOnHowManyRunAtOnce()
    {
        QList<RunRecord> records;
        for (int jobs : {1, 2, 3}) {
            ConversionRunFixture fixture(FakeConverter);
            fixture.jobs = jobs;
            fixture.run->pollIntervalMs = 10;
            for (const char *name :
                 {"one/slow.heic", "two/slow.heic", "bad.heic", "c.heic", "d.heic", "long.heic"})
                QVERIFY(!fixture.addInput(QLatin1String(name)).isEmpty());
            fixture.option1 = true;
            fixture.option2 = false;
            fixture.text1 = fixture.folder(QStringLiteral("out"));
            const QString record = fixture.path(QStringLiteral("times.log"));
            const QString log = fixture.path(QStringLiteral("calls.log"));
            EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
            EnvironmentGuard calls("FAKECONVERTER_LOG", log.toLocal8Bit());
            // The first and the last end once the bar has counted their wait; the last is shown late when
            // several run at once.
            const QString slowDone = fixture.path(QStringLiteral("slow.done"));
            const QString longDone = fixture.path(QStringLiteral("long.done"));
            EnvironmentGuard release(
                "FAKECONVERTER_RELEASE_FOR",
                (QStringLiteral("one/slow.heic=") + slowDone + QStringLiteral(";long.heic=") + longDone)
                    .toLocal8Bit());
            fixture.bar.onText = [&](const QString &text) {
                if (text.startsWith(QLatin1String("Processing: slow.heic, Please wait.. ")))
                    TestFiles::writeFile(slowDone, "go");
                if (text.startsWith(QLatin1String("Processing: long.heic, Please wait.. ")))
                    TestFiles::writeFile(longDone, "go");
            };
            EnvironmentGuard failing("FAKECONVERTER_FAIL_FOR", "bad.heic");
            fixture.run->start();

            const QHash<QString, ConverterSpan> spans = converterSpans(record);
            if (jobs > 1)
                QVERIFY(spans.value(QStringLiteral("c.heic")).end <
                        spans.value(QStringLiteral("slow.heic")).end);
            RunRecord run{
                withoutCounts(fixture.bar.texts), shownPositions(fixture.bar.positions), {}, {}, {}};
            for (const QString &message : fixture.shell.messageTexts())
                run.messages.append(withFileNames(message));
            run.calls = callLines(log, fixture.sandbox.path());
            for (const QString &name : QDir(fixture.text1).entryList(QDir::Files | QDir::Hidden))
                run.outputs.append(name + QLatin1Char('=') +
                                   QString::fromLatin1(
                                       TestFiles::readFile(fixture.text1 + QLatin1Char('/') + name).toHex()));
            records.append(run);
        }
        const RunRecord &first = records.at(0);
        QCOMPARE(first.barTexts,
                 (QStringList{QStringLiteral("Processing: slow.heic"),
                              QStringLiteral("Processing: slow.heic, Please wait.. "),
                              QStringLiteral("Processing: slow.heic"), QStringLiteral("Processing: bad.heic"),
                              QStringLiteral("Processing: c.heic"), QStringLiteral("Processing: d.heic"),
                              QStringLiteral("Processing: long.heic"),
                              QStringLiteral("Processing: long.heic, Please wait.. "),
                              QStringLiteral("Processing: long.heic"), QStringLiteral("Progress Bar")}));
        QCOMPARE(first.positions, (QList<int>{17, 17, 33, 50, 67, 83, 100, 100, 0}));
        for (const RunRecord &record : records.mid(1)) {
            QCOMPARE(record.barTexts, first.barTexts);
            QCOMPARE(record.positions, first.positions);
            QCOMPARE(record.messages, first.messages);
            QCOMPARE(record.calls, first.calls);
            QCOMPARE(record.outputs, first.outputs);
        }
        QCOMPARE(first.messages,
                 QStringList{QStringLiteral(
                     "Done.\r\n\r\n1 of 6 files could not be converted:\r\nbad.heic: cannot read this "
                     "picture\r\n\r\n1 file was saved under a numbered name, as another photo of this run "
                     "had the same name.")});
        QCOMPARE(first.calls.size(), 6);
        QCOMPARE(first.outputs.size(), 5);
        QVERIFY(first.outputs.at(3).startsWith(QStringLiteral("slow (2).jpg=")));
    }
};

QTEST_MAIN(TestConversionAtOnce)
#include "tst_conversionatonce.moc"
