/*
 * Tests a runner that starts an outside program, waits for it and drives a progress sink while it
 * waits. Each test steers the fake converter through FAKECONVERTER_* environment variables held by
 * EnvironmentGuard, then calls RunAndWait. It checks the returned code, the runner's outcome, and
 * the texts and positions that RecordingProgressSink recorded. init and cleanup reset EventPump's
 * shutdown request, so a shutdown asked for in one test cannot cut off the next. One test drives
 * RunningProcess directly, to show that its own wait keeps to the wall-clock limit.
 */
#include "conversion/processrunner.h"
#include "conversion/runningprocess.h"
#include "conversionsupport.h"
#include "platform/eventpump.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The fake converter's path, fixed at build time; what it does on each run depends only on the
// environment variables each test sets.
const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);
// The bar text used by most rows, compared afterwards to show that the runner puts the caller's
// text back when it ends.
const QString Processing = QStringLiteral("Processing: IMG_0001.HEIC");

// Fills only the program and its arguments; limits keep whatever a default ProcessCommand holds.
ProcessCommand command(const QString &program, const QStringList &arguments = {})
{
    ProcessCommand command;
    command.program = program;
    command.arguments = arguments;
    return command;
}

ProcessCommand fakeCommand(const QStringList &arguments = {})
{
    return command(FakeConverter, arguments);
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

private slots:
    // Needed on both sides because closingTheWindowCutsTheWaitButTheProgramFinishesItsWork
    // requests a shutdown, which would otherwise make later waits throw ShutdownRequested.
    void init() { EventPump::resetShutdown(); }
    void cleanup() { EventPump::resetShutdown(); }

    void returnsTheExitCodeAndRestoresTheBarText_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("barText");
        QTest::addColumn<QString>("finalText");
        QTest::newRow("success") << 0 << Processing << Processing;
        QTest::newRow("failure") << 1 << Processing << Processing;
        QTest::newRow("code 255") << 255 << Processing << Processing;
        // An empty bar text ends as "Progress Bar", not as an empty string.
        QTest::newRow("empty bar text") << 3 << QString() << QStringLiteral("Progress Bar");
    }

    void returnsTheExitCodeAndRestoresTheBarText()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, barText);
        QFETCH(QString, finalText);
        EnvironmentGuard exit("FAKECONVERTER_EXIT", QByteArray::number(exitCode));
        RecordingProgressSink bar;
        ProcessRunner runner;
        QCOMPARE(runner.RunAndWait(fakeCommand(), 0, &bar, barText, 25, 4), exitCode);
        QVERIFY(runner.outcome().started);
        // A short wait leaves the bar alone until the text is set back at the end.
        QCOMPARE(bar.texts, QStringList{finalText});
        // The program ends before the first position would be set at poll 50, so no position is
        // recorded.
        QVERIFY(bar.positions.isEmpty());
    }

    void aProgramThatCannotStartFailsAtOnceAndLeavesTheBarAlone_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/convert.exe") << ProcessRunner::FileNotFound;
        QTest::newRow("not executable")
            << QStringLiteral(QUILLMOOR_SOURCE_DIR "/CMakeLists.txt") << ProcessRunner::PermissionDenied;
    }

    void aProgramThatCannotStartFailsAtOnceAndLeavesTheBarAlone()
    {
        QFETCH(QString, program);
        QFETCH(int, errorNumber);
        RecordingProgressSink bar;
        ProcessRunner runner;
        const int result = runner.RunAndWait(command(program), 0, &bar, Processing, 25, 4);
        // A start failure returns a fixed negative base plus the runner's error number, so every
        // such result stays below zero.
        QCOMPARE(result, -2147221504 + errorNumber);
        QVERIFY(result < 0);
        // Because the program never started, the runner writes neither text nor position to the
        // bar.
        QVERIFY(!runner.outcome().started);
        QVERIFY(bar.texts.isEmpty());
        QVERIFY(bar.positions.isEmpty());
    }

    void theEndIsNoticedWithoutWaitingForTheNextPoll()
    {
        // With a poll of an hour, only waking on the program's end lets this return.
        ProcessRunner runner;
        // An hour's poll would hold the test far past any timeout if the runner only looked at the
        // program when polling.
        runner.pollIntervalMs = 3600 * 1000;
        RecordingProgressSink bar;
        QCOMPARE(runner.RunAndWait(fakeCommand(), 0, &bar, Processing, 50, 2), 0);
        QCOMPARE(bar.texts, QStringList{Processing});
    }

    void aLongWaitCountsOnTheBarAndCreepsWithinTheItemsShare_data()
    {
        QTest::addColumn<int>("itemCount");
        QTest::addColumn<int>("startValue");
        QTest::addColumn<QString>("barText");
        QTest::addColumn<QList<double>>("positions"); // set at polls 50, 200, 350 and 500
        // The rows follow a step of a tenth of the item's share of 100, rounded down: 4 items have
        // 25 each, giving a step of 2 (25, 27, 29, 31), while 20 items have 5 each, giving a step
        // of 0, so the bar stays.
        QTest::newRow("4 items") << 4 << 25 << Processing << QList<double>{25, 27, 29, 31};
        QTest::newRow("3 items") << 3 << 33 << Processing << QList<double>{33, 36, 39, 42};
        QTest::newRow("10 items") << 10 << 10 << Processing << QList<double>{10, 11, 12, 13};
        QTest::newRow("20 items: the bar stays") << 20 << 5 << Processing << QList<double>{5, 5, 5, 5};
        QTest::newRow("25 items: the bar stays") << 25 << 4 << Processing << QList<double>{4, 4, 4, 4};
        // Past the end of the bar: set without failing, shown at the end.
        QTest::newRow("1 item, beyond the end")
            << 1 << 100 << Processing << QList<double>{100, 110, 120, 130};
        QTest::newRow("empty bar text") << 4 << 50 << QString() << QList<double>{50, 52, 54, 56};
    }

    void aLongWaitCountsOnTheBarAndCreepsWithinTheItemsShare()
    {
        QFETCH(int, itemCount);
        QFETCH(int, startValue);
        QFETCH(QString, barText);
        QFETCH(QList<double>, positions);
        QTemporaryDir sandbox;
        const QString release = sandbox.filePath(QStringLiteral("release"));
        EnvironmentGuard wait("FAKECONVERTER_WAIT_FOR", release.toLocal8Bit());
        // The waiting text is the bar text plus ", Please wait.. " and a count, or the bare prefix
        // when the bar text is empty.
        const QString prefix = barText.isEmpty() ? QStringLiteral("Please wait.. ")
                                                 : barText + QStringLiteral(", Please wait.. ");
        RecordingProgressSink bar;
        // Let the program end once the count has passed the fourth advance.
        bar.onText = [&](const QString &text) {
            // Writing the release file from inside the text callback ends the program at a known
            // count, so the recorded positions come out the same on every run.
            if (text == prefix + QStringLiteral("460"))
                TestFiles::writeFile(release, "go");
        };
        ProcessRunner runner;
        // With 1 ms polls, the hundreds of polls needed to reach the fourth advance take about a
        // second.
        runner.pollIntervalMs = 1; // the polls of minutes in about a second
        QCOMPARE(runner.RunAndWait(fakeCommand(), 0, &bar, barText, startValue, itemCount), 0);

        QCOMPARE(bar.positions, positions);
        // barPosition is clamped at 100, so the row whose last position is 130 expects 100.
        QCOMPARE(bar.barPosition(), qMin(int(positions.last()), 100));
        // At least the counts 0 to 460, plus the restored text at the end.
        QVERIFY(bar.texts.size() > 461);
        // Each text but the last is the prefix plus its own index, so the count grows by exactly
        // one each time, with no gap and no repeat.
        for (qsizetype count = 0; count + 1 < bar.texts.size(); ++count)
            QCOMPARE(bar.texts.at(count), prefix + QString::number(count));
        QCOMPARE(bar.texts.last(), barText.isEmpty() ? QStringLiteral("Progress Bar") : barText);
    }

    void keepsWhatTheProgramWroteToItsErrorOutput_data()
    {
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray line("convert.exe: no decode delegate for this image format\n");
        QTest::newRow("a line") << line << line;
        // A program that writes on and on is neither stopped nor held up: its first 64 KiB are kept.
        const QByteArray flood = line + QByteArray(100'000, 'e');
        QTest::newRow("more than is kept") << flood << flood.left(64 * 1024);
    }

    void keepsWhatTheProgramWroteToItsErrorOutput()
    {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, kept);
        EnvironmentGuard exit("FAKECONVERTER_EXIT", "1");
        EnvironmentGuard error("FAKECONVERTER_STDERR", written);
        // The error output is kept in memory, under no name: nothing is made in the temporary folder.
        QTemporaryDir temporaryFolder;
        // TMPDIR points at an empty folder, so finding it still empty afterwards shows that no
        // file was made to hold the error output.
        EnvironmentGuard tmpdir("TMPDIR", temporaryFolder.path().toLocal8Bit());
        ProcessRunner runner;
        QCOMPARE(runner.RunAndWait(fakeCommand()), 1);
        QCOMPARE(runner.outcome().exitCode, 1);
        QCOMPARE(runner.outcome().errorOutput, kept);
        QVERIFY(QDir(temporaryFolder.path()).isEmpty());
    }

    void aProgramPastItsWallClockLimitIsEnded_data()
    {
        QTest::addColumn<bool>("windowWaits");
        QTest::newRow("while the window waits") << true;
        QTest::newRow("at the program's last moments") << false;
    }

    // Without a window to wait in, the wait itself keeps to the limit.
    void aProgramPastItsWallClockLimitIsEnded()
    {
        QFETCH(bool, windowWaits);
        EnvironmentGuard sleep("FAKECONVERTER_SLEEP_MS", "600000");
        ProcessCommand stuck = fakeCommand();
        // A 300 ms limit against a 600,000 ms sleep, so only the limit can end the program.
        stuck.limits.wallClockMs = 300;
        ProcessOutcome outcome;
        if (windowWaits) {
            ProcessRunner runner;
            runner.RunAndWait(stuck);
            outcome = runner.outcome();
        } else {
            RunningProcess process;
            QVERIFY(process.start(stuck));
            process.waitUntilEnded();
            QVERIFY(process.hasEnded());
            outcome = process.outcome();
        }
        QVERIFY(outcome.timedOut);
        // Ending a program at its limit sets both timedOut and crashed, and either one makes
        // succeeded() false.
        QVERIFY(outcome.crashed);
        QVERIFY(!outcome.succeeded());
    }

    void closingTheWindowCutsTheWaitButTheProgramFinishesItsWork()
    {
        QTemporaryDir sandbox;
        const QString output = sandbox.filePath(QStringLiteral("out.jpg"));
        EnvironmentGuard sleep("FAKECONVERTER_SLEEP_MS", "400");
        // It writes to both outputs after the wait was cut off: neither may end it.
        EnvironmentGuard out("FAKECONVERTER_STDOUT", QByteArray(100000, 'o'));
        EnvironmentGuard error("FAKECONVERTER_STDERR", QByteArray(100000, 'e'));
        QTemporaryDir temporaryFolder;
        EnvironmentGuard tmpdir("TMPDIR", temporaryFolder.path().toLocal8Bit());
        RecordingProgressSink bar;
        ProcessRunner runner;
        // Fires at 50 ms, while the program still sleeps for 400 ms, so RunAndWait throws
        // ShutdownRequested before the program ends.
        QTimer::singleShot(50, [] { EventPump::requestShutdown(); });
        bool cutOff = false;
        try {
            runner.RunAndWait(fakeCommand({output}), 0, &bar, Processing, 50, 2);
        } catch (const ShutdownRequested &) {
            cutOff = true;
        }
        QVERIFY(cutOff);
        // The output is not there yet when the wait is cut off; it appears later, which shows that
        // the program was left to run on.
        QVERIFY(!QFile::exists(output));
        QVERIFY(bar.texts.isEmpty());
        QVERIFY(QDir(temporaryFolder.path()).isEmpty());
        // Up to 10 s for the program to finish its sleep and write the JPEG after the test has
        // stopped waiting.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
        QTRY_COMPARE(TestFiles::readFile(output), ConversionSupport::FakeJpeg);
    }
};

QTEST_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
