/*
 * Checks how ErrorTrap and ErrorReport handle failures. A report's text is built from a message, a
 * location and a line number. The trap runs numbered steps and tests, catches what they throw and
 * sends each failure to the shell as a warning box. The handler then goes on with its next step.
 * ShutdownRequested passes through the trap and shows nothing.
 */
#include "app/apptexts.h"
#include "conversion/conversiontexts.h"
#include "foundation/errortrap.h"
#include "foundation/texts.h"
#include "platform/eventpump.h"
#include "scriptedshell.h"

#include <QtTest>

class TestErrorTrap : public QObject
{
    Q_OBJECT

private slots:
    void reportTextIsExact()
    {
        const QString text = ErrorReport::text(QStringLiteral("File not found"),
                                               ConversionTexts::StartConvertingLocation, 154);
        // The message ends with CR LF, and the line number is followed by two bare CRs before the
        // closing request.
        QCOMPARE(text, QStringLiteral(
                           "File not found\r\nin QuillmoorApp2021/08/31.Form1.PushButton2_Click at line "
                           "154\r\rPlease email screenshot of this message to support@tarnwick.example"));
    }

    void failingStepsAreReportedAndTheHandlerGoesOn()
    {
        ScriptedShell shell;
        ErrorReport report(shell);
        ErrorTrap trap(report, ConversionTexts::StartConvertingLocation);
        QStringList ran;

        // step returns true when its action returns and false when it throws, so later steps still
        // run.
        QVERIFY(trap.step(100, [&] { ran << QStringLiteral("100"); }));
        QVERIFY(!trap.step(102, [&] { throw StepFailure(QStringLiteral("Permission denied")); }));
        // A std::runtime_error is caught and reported like a StepFailure.
        QVERIFY(!trap.step(104, [&] { throw std::runtime_error("Disk full"); }));
        // A test that fails counts as met.
        const bool met =
            trap.test(106, [&]() -> bool { throw StepFailure(QStringLiteral("Type mismatch")); });
        QVERIFY(met);
        // A test that returns false is simply not met, and it files no report.
        QVERIFY(!trap.test(108, [] { return false; }));
        trap.step(174, [&] { ran << QStringLiteral("174"); });

        QCOMPARE(ran, (QStringList{QStringLiteral("100"), QStringLiteral("174")}));
        const auto reports = shell.errorReports();
        QCOMPARE(reports.size(), 3);
        QVERIFY(reports.at(0).text.startsWith(QLatin1String("Permission denied\r\n")));
        QVERIFY(reports.at(0).text.contains(QLatin1String("PushButton2_Click at line 102\r\r")));
        QVERIFY(reports.at(1).text.contains(QLatin1String("at line 104\r\r")));
        QVERIFY(reports.at(2).text.startsWith(QLatin1String("Type mismatch\r\n")));
        for (const auto &box : reports)
            QCOMPARE(box.icon, Shell::Icon::Warning);
    }

    void closingTheWindowIsNoFailure()
    {
        ScriptedShell shell;
        ErrorReport report(shell);
        ErrorTrap trap(report, AppTexts::Location::FormLoad);
        // The trap rethrows ShutdownRequested instead of reporting it, so closing the window ends
        // the handler without a box.
        QVERIFY_THROWS_EXCEPTION(ShutdownRequested, trap.step(100, [] { throw ShutdownRequested{}; }));
        QVERIFY(shell.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestErrorTrap)
#include "tst_errortrap.moc"
