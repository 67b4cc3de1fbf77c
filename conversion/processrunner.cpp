#include "conversion/processrunner.h"

#include "conversion/conversiontexts.h"
#include "conversion/progresssink.h"
#include "platform/eventpump.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <cmath>
#include <memory>

namespace {

// The wait counts polls from the start; from this poll on the bar says that the work goes on.
constexpr int PatiencePolls = 50;
// Every this many polls after that the bar creeps forward.
constexpr int AdvancePolls = 150;
// What is kept of a program's error output.
constexpr qint64 MaxErrorOutput = 64 * 1024;

// Whole numbers, halves to the even neighbour.
double roundEven(double value)
{
    return std::nearbyint(value);
}

void configure(QProcess &process, const ProcessCommand &command, QTemporaryFile &errorFile)
{
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty())
        process.setProcessEnvironment(command.environment);
    // Files, not pipes: a program that outlives the window must not die writing to a pipe nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(errorFile.isOpen() ? errorFile.fileName() : QProcess::nullDevice());
}

} // namespace

struct ProcessRunner::Wait
{
    const bool &ended;
    ProgressSink *bar;
    QString barText;
    int startValue;
    int itemCount;
    int polls = 0;

    void showPatience();
    void advanceBar(int count);
};

int ProcessRunner::StartErrorNumber(const QString &program)
{
    const QFileInfo file(program);
    if (!file.exists())
        return FileNotFound;
    if (file.isDir() || !file.isExecutable())
        return PermissionDenied;
    return InvalidCall;
}

int ProcessRunner::RunAndWait(const ProcessCommand &command, [[maybe_unused]] int windowStyle,
                              ProgressSink *bar, const QString &barText, int startValue, int itemCount)
{
    m_outcome = ProcessOutcome();
    QTemporaryFile errorFile;
    errorFile.open();
    auto process = std::make_unique<QProcess>();
    configure(*process, command, errorFile);
    bool ended = false;
    QObject watcher; // ends the connection with this call, also when the process object outlives it
    QObject::connect(process.get(), &QProcess::finished, &watcher, [&ended] { ended = true; });
    process->start();
    if (!process->waitForStarted(-1))
        return StartFailureBase + StartErrorNumber(command.program);
    m_outcome.started = true;

    Wait wait{ended, bar, barText, startValue, itemCount};
    try {
        waitForEnd(wait);
    } catch (...) {
        // Destroying the process object would kill the program: let it finish its work on its own.
        static_cast<void>(process.release());
        throw;
    }
    m_outcome.crashed = process->exitStatus() == QProcess::CrashExit;
    m_outcome.exitCode = process->exitCode();
    m_outcome.errorOutput = errorFile.read(MaxErrorOutput);
    if (bar)
        bar->setBarText(barText.isEmpty() ? ConversionTexts::IdleBarText : barText);
    return m_outcome.exitCode;
}

void ProcessRunner::waitForEnd(Wait &wait)
{
    while (!wait.ended) {
        EventPump::yield();
        sleepUntilEnd(wait.ended);
        // The end is noticed as it happens, not at the next tick.
        if (wait.ended)
            break;
        if (wait.bar) {
            EventPump::yield();
            ++wait.polls;
            if (wait.polls >= PatiencePolls) {
                EventPump::yield();
                wait.showPatience();
                EventPump::yield();
            }
            EventPump::yield();
        }
        EventPump::yield();
    }
}

void ProcessRunner::sleepUntilEnd(const bool &ended)
{
    // Sleeps one poll interval at most, handling the window's events as they come, and wakes when the
    // process ends.
    QElapsedTimer clock;
    clock.start();
    while (!ended) {
        const qint64 left = pollIntervalMs - clock.elapsed();
        if (left <= 0)
            break;
        EventPump::yieldAndWait(int(left));
    }
}

void ProcessRunner::Wait::showPatience()
{
    const int count = polls - PatiencePolls;
    const QString separator = barText.isEmpty() ? QString() : QStringLiteral(", ");
    bar->setBarText(barText + separator + ConversionTexts::PleaseWait + QString::number(count));
    if (count % AdvancePolls == 0)
        advanceBar(count);
}

void ProcessRunner::Wait::advanceBar(int count)
{
    // An item count of 0 (the list emptied during a run) gives no share of the bar: it stays where it is.
    if (itemCount <= 0)
        return;
    // A tenth of one item's share per advance, never past the start of the next item's share less a step.
    const double step = roundEven(100.0 / itemCount / 10.0);
    const double limit = roundEven(100.0 / itemCount + startValue - step);
    const double position = double(count / AdvancePolls) * step + startValue;
    bar->setPosition(position >= limit ? limit : position);
}
