/*
 * Drives the main window's conversion run from end to end through FormFixture. Each test adds
 * photos to the file list, sets Option2 and clicks PushButton2, and the click returns only once
 * the run has ended. Runs that use the fake converter steer it through environment variables
 * (sleep time, a file to wait for, a call log, a time record). The test then reads the files the
 * converter left to count conversions and how many ran at once. Hooks on conversionRun().onCommand
 * fire as each converter command is issued, and they are where a close or an Escape is injected in
 * the middle of a run.
 */
#include "app/textprogressbar.h"
#include "conversion/conversionrun.h"
#include "conversion/unfinishedconversions.h"
#include "conversionsupport.h"
#include "formfixture.h"
#include "platform/eventpump.h"
#include "testfiles.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

// Start Converting on the main window.
class TestConversionWindow : public QObject
{
    Q_OBJECT

private slots:
    void startConvertingConvertsTheListedFiles()
    {
        FormFixture fixture;
        // TEMP points at a fresh folder inside the fixture, so the run's converter folder is
        // created where the test can later check that it was removed.
        QVERIFY(QDir(fixture.path(QString())).mkpath(QStringLiteral("temp")));
        EnvironmentGuard temp("TEMP", fixture.path(QStringLiteral("temp")).toLocal8Bit());
        Form1 &form = fixture.load();
        const QString picture = fixture.path(QStringLiteral("IMG_0001.HEIC"));
        QVERIFY(ConversionSupport::makePicture(picture, QSize(48, 32)));
        // A fixed UTC modification time is put on the source, so the JPEG's timestamp can be
        // compared with it exactly after the run.
        const QDateTime taken(QDate(2019, 7, 14), QTime(9, 26, 53), Qt::UTC);
        QFile photo(picture);
        QVERIFY(photo.open(QIODevice::ReadWrite) &&
                photo.setFileTime(taken, QFileDevice::FileModificationTime));
        photo.close();
        form.fileList().Add(picture);
        form.setOptionValue(form.Option2, true);
        form.Slider1->setValue(60);
        // The click runs the whole conversion before it returns, so the checks below see the final
        // state without waiting.
        form.PushButton2->click();

        const QString jpeg = fixture.path(QStringLiteral("IMG_0001.jpg"));
        // The output takes the source's name with a .jpg extension, and it must decode to the same
        // 48×32 size as the source.
        QCOMPARE(ConversionSupport::decodedSize(jpeg), QSize(48, 32));
        // A new user's settings have no KeepFileDate line: the JPEG keeps its photo's date all the same.
        QVERIFY(!TestFiles::readFile(fixture.settingsFile()).contains("KeepFileDate"));
        QCOMPARE(QFileInfo(jpeg).lastModified().toUTC(), taken);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        // After the run the window must be back at rest: progress text and value reset, default
        // pointer, no run under way.
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(form.ProgressBar1->value(), 0);
        QCOMPARE(form.pointer().value(), MousePointer::Default);
        QVERIFY(!form.IsConverting());
        // The run's converter folder has gone with everything in it.
        QVERIFY(QDir(fixture.path(QStringLiteral("temp"))).isEmpty());
    }

    // --jobs (which the window gets as it starts) and the Jobs setting choose how many converters run at
    // once; --jobs wins, and neither lets the run take one per core.
    void theChosenNumberOfConvertersRunAtOnce_data()
    {
        QTest::addColumn<int>("commandLineJobs");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("atOnce");
        // Rows with 0 leave fixture.jobs at 0, and rows with a null setting write no Jobs line
        // (see the isNull check). Each source is therefore tried alone and then against the other.
        QTest::newRow("--jobs 1") << 1 << QString() << 1;
        QTest::newRow("--jobs 3") << 3 << QString() << 3;
        QTest::newRow("Jobs=1") << 0 << QStringLiteral("1") << 1;
        QTest::newRow("Jobs=3") << 0 << QStringLiteral("3") << 3;
        QTest::newRow("--jobs 1 over Jobs=3") << 1 << QStringLiteral("3") << 1;
        QTest::newRow("--jobs 3 over Jobs=1") << 3 << QStringLiteral("1") << 3;
    }

    void theChosenNumberOfConvertersRunAtOnce()
    {
        QFETCH(int, commandLineJobs);
        QFETCH(QString, setting);
        QFETCH(int, atOnce);
        FormFixture fixture;
        QVERIFY(QDir(fixture.path(QString())).mkpath(QStringLiteral("temp")));
        EnvironmentGuard temp("TEMP", fixture.path(QStringLiteral("temp")).toLocal8Bit());
        const QString record = fixture.path(QStringLiteral("times.log"));
        EnvironmentGuard times("FAKECONVERTER_TIMES", record.toLocal8Bit());
        // Each fake converter sleeps 300 ms, so converters that are allowed to overlap really do.
        // With five photos and a limit of 3, three spans in the times record should overlap.
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "300");
        FileConverterResources resources(QStringLiteral(FAKECONVERTER_PATH),
                                         QStringLiteral(EMBEDDED_DELEGATES_FILE));
        fixture.converterResources = &resources;
        fixture.jobs = commandLineJobs;
        if (!setting.isNull())
            fixture.settings->WriteSetting(SettingKey::Jobs, setting);
        Form1 &form = fixture.load();
        for (int i = 1; i <= 5; ++i) {
            const QString photo = fixture.path(QStringLiteral("%1.heic").arg(i));
            QVERIFY(TestFiles::writeFile(photo, "heic"));
            form.fileList().Add(photo);
        }
        form.setOptionValue(form.Option2, true);
        form.PushButton2->click();

        const QHash<QString, ConversionSupport::ConverterSpan> spans =
            ConversionSupport::converterSpans(record);
        // The record must hold exactly one span per photo before the overlap count is trusted.
        QCOMPARE(spans.size(), 5);
        QCOMPARE(ConversionSupport::mostAtOnce(spans), atOnce);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void closingTheWindowEndsTheRunButNotTheConverter_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("two at once") << 2;
    }

    void closingTheWindowEndsTheRunButNotTheConverter()
    {
        QFETCH(int, jobs);
        FormFixture fixture;
        QVERIFY(QDir(fixture.path(QString())).mkpath(QStringLiteral("temp")));
        EnvironmentGuard temp("TEMP", fixture.path(QStringLiteral("temp")).toLocal8Bit());
        // A 500 ms sleep keeps the first converters running well past the 50 ms close timer, so
        // the close always lands while they work.
        EnvironmentGuard slow("FAKECONVERTER_SLEEP_MS", "500");
        EnvironmentGuard log("FAKECONVERTER_LOG", fixture.path(QStringLiteral("calls.log")).toLocal8Bit());
        FileConverterResources resources(QStringLiteral(FAKECONVERTER_PATH),
                                         QStringLiteral(EMBEDDED_DELEGATES_FILE));
        fixture.converterResources = &resources;
        fixture.settings->WriteSetting(SettingKey::Jobs, QString::number(jobs));
        Form1 &form = fixture.load();
        for (const char *name : {"a.heic", "b.heic", "c.heic"}) {
            QVERIFY(TestFiles::writeFile(fixture.path(QLatin1String(name)), "heic"));
            form.fileList().Add(fixture.path(QLatin1String(name)));
        }
        form.setOptionValue(form.Option2, true);
        form.show();
        bool closedWhileConverting = false;
        // The window is closed while the first converter runs.
        form.conversionRun().onCommand = [&](const ProcessCommand &) {
            // Once the window is hidden, later commands schedule no further close.
            if (!form.isVisible())
                return;
            // The 50 ms delay lets the converter start first; closedWhileConverting captures
            // IsConverting at the moment of closing.
            QTimer::singleShot(50, &form, [&] {
                closedWhileConverting = form.IsConverting();
                form.close();
            });
        };
        form.PushButton2->click(); // returns once the close has cut the run off

        QVERIFY(closedWhileConverting);
        // Closing during a run asks the event pump to shut down, and no closing message is shown.
        QVERIFY(EventPump::shutdownRequested());
        QVERIFY(fixture.shell.messageTexts().isEmpty());
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("a.jpg"))));
        // The converters that were running finish their files; the next one is never started.
        const QStringList started =
            QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}.mid(0, jobs);
        for (const QString &name : started)
            QTRY_COMPARE_WITH_TIMEOUT(TestFiles::readFile(fixture.path(name)), ConversionSupport::FakeJpeg,
                                      10000);
        // Pending conversions must drain before the log, the folder listing and the temp folder
        // are checked, or they could still change.
        QTRY_VERIFY(!UnfinishedConversions::pending());
        // Each converter call appends a blank-line-separated entry, so the count of "\n\n" equals
        // the number of converters started.
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("calls.log"))).count("\n\n"), jobs);
        // QDir::Hidden is included, so a hidden .jpg left behind would also break the comparison.
        QCOMPARE(
            QDir(fixture.path(QString())).entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden),
            started);
        QVERIFY(QDir(fixture.path(QStringLiteral("temp"))).isEmpty());
    }

    // Escape during a run asks whether to stop it. Yes: no item starts after it, the items under way are
    // finished and saved, and the closing message names the others; No changes nothing.
    void escapeStopsTheRunBetweenItems_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("stop");
        for (const int jobs : {1, 2}) {
            // Row names come out like "Yes at K = 2".
            const QByteArray k = " at K = " + QByteArray::number(jobs);
            QTest::newRow("Yes" + k) << jobs << true;
            QTest::newRow("No" + k) << jobs << false;
        }
    }

    void escapeStopsTheRunBetweenItems()
    {
        QFETCH(int, jobs);
        QFETCH(bool, stop);
        FormFixture fixture;
        QVERIFY(QDir(fixture.path(QString())).mkpath(QStringLiteral("temp")));
        EnvironmentGuard temp("TEMP", fixture.path(QStringLiteral("temp")).toLocal8Bit());
        // Every converter waits until the question has been answered.
        const QString answered = fixture.path(QStringLiteral("answered"));
        // The converters cannot finish until this file exists, so none completes before Escape has
        // been handled.
        EnvironmentGuard wait("FAKECONVERTER_WAIT_FOR", answered.toLocal8Bit());
        EnvironmentGuard log("FAKECONVERTER_LOG", fixture.path(QStringLiteral("calls.log")).toLocal8Bit());
        FileConverterResources resources(QStringLiteral(FAKECONVERTER_PATH),
                                         QStringLiteral(EMBEDDED_DELEGATES_FILE));
        fixture.converterResources = &resources;
        fixture.jobs = jobs;
        Form1 &form = fixture.loadShown();
        // The window must be active for the key click to reach the focus widget.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QStringList names = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                   QStringLiteral("d"), QStringLiteral("e")};
        for (const QString &name : names) {
            QVERIFY(TestFiles::writeFile(fixture.path(name + QStringLiteral(".heic")), "heic"));
            form.fileList().Add(fixture.path(name + QStringLiteral(".heic")));
        }
        form.setOptionValue(form.Option2, true);
        // The scripted shell hands out this answer to the one yes/no question the run asks.
        fixture.shell.yesNoAnswers.enqueue(stop);
        // Once as many converters run as may, Escape is pressed where the focus is (the list).
        int started = 0;
        form.conversionRun().onCommand = [&](const ProcessCommand &) {
            // Escape is sent only on the jobs-th command, once the run is at capacity. With jobs
            // 2, that is when b's converter has been issued.
            if (++started != jobs)
                return;
            // A zero-delay timer leaves onCommand first, so the key is handled from the event loop
            // and not inside the issuing of the command.
            QTimer::singleShot(0, &form, [&] {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                // Writing the file after the key click releases the waiting converters once the
                // question has been answered.
                TestFiles::writeFile(answered, "yes or no");
            });
        };
        form.PushButton2->click();

        QCOMPARE(fixture.shell.questions,
                 QStringList{QStringLiteral("Stop converting? The photos under way are finished first.")});
        // With Yes and jobs 2, only a and b are converted and c, d and e are not. With No, all
        // five are converted.
        const int converted = stop ? jobs : int(names.size());
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("calls.log"))).count("\n\n"), converted);
        QStringList notConverted;
        for (int i = 0; i < names.size(); ++i) {
            const QString jpeg = fixture.path(names.at(i) + QStringLiteral(".jpg"));
            // Photos past the converted count must have no JPEG content, so they are compared with
            // an empty array.
            QCOMPARE(TestFiles::readFile(jpeg), i < converted ? ConversionSupport::FakeJpeg : QByteArray());
            if (i >= converted)
                notConverted.append(fixture.path(names.at(i) + QStringLiteral(".heic")));
        }
        const ScriptedShell::Message done = fixture.shell.messages.value(0);
        QCOMPARE(fixture.shell.messages.size(), 1);
        if (stop) {
            // With jobs 2, the text reads "3 files were not converted…", and the details list the
            // three .heic paths, one per line.
            QCOMPARE(done.text, QStringLiteral("Done.\r\n\r\n%1 files were not converted, as the run was "
                                               "stopped.")
                                    .arg(names.size() - jobs));
            QCOMPARE(done.details, QStringLiteral("Not converted, as the run was stopped:\n") +
                                       notConverted.join(QLatin1Char('\n')));
        } else {
            QCOMPARE(done.text, QStringLiteral("Done."));
        }
        QVERIFY(!form.IsConverting());
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
        QVERIFY(QDir(fixture.path(QStringLiteral("temp"))).isEmpty());
    }

    // Outside a run, Escape asks nothing.
    void escapeOutsideARunAsksNothing()
    {
        FormFixture fixture;
        Form1 &form = fixture.loadShown();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Escape goes to whatever holds focus, as a user's key press would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(fixture.shell.questions.isEmpty());
        // The window stays open, so Escape outside a run does not close it either.
        QVERIFY(form.isVisible());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets and key clicks in these tests need.
QTEST_MAIN(TestConversionWindow)
#include "tst_conversionwindow.moc"
