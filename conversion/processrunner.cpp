#include "conversion/processrunner.h"

#include "conversion/conversiontexts.h"
#include "conversion/progresssink.h"
#include "conversion/runningprocess.h"
#include "platform/eventpump.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cmath>

namespace {

// The wait counts polls from the start; from this poll on the bar says that the work goes on.
constexpr int PatiencePolls = 50;
// Every this many polls after that the bar creeps forward.
constexpr int AdvancePolls = 150;

// Whole numbers, halves to the even neighbour.
double roundEven(double value)
{
    return std::nearbyint(value);
}

} // namespace

struct ProcessRunner::Wait
{
    const std::function<bool()> &ended;
    const ProcessRunner::WaitHooks &hooks;
    ProgressSink *bar;
    QString barText;
    int startValue;
    int itemCount;
    int polls = 0;

    void showPatience();
    void catchUp();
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
    RunningProcess process;
    if (!process.start(command))
        return StartFailureBase + StartErrorNumber(command.program);
    WaitUntil([&process] { return process.hasEnded(); }, bar, barText, startValue, itemCount, WaitHooks());
    m_outcome = process.outcome();
    return m_outcome.exitCode;
}

void ProcessRunner::WaitUntil(const std::function<bool()> &ended, ProgressSink *bar, const QString &barText,
                              int startValue, int itemCount, const WaitHooks &hooks)
{
    Wait wait{ended, hooks, bar, barText, startValue, itemCount, hooks.polls};
    wait.catchUp();
    waitForEnd(wait);
    if (bar)
        bar->setBarText(barText.isEmpty() ? ConversionTexts::IdleBarText : barText);
}

void ProcessRunner::waitForEnd(Wait &wait)
{
    while (!wait.ended()) {
        EventPump::yield();
        sleepOnePoll(wait);
        // The end is noticed as it happens, not at the next tick.
        if (wait.ended())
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

void ProcessRunner::sleepOnePoll(Wait &wait)
{
    // Sleeps one poll interval at most, handling the window's events as they come; wakes when the process
    // ends, and serves what else woke it without losing the rest of the interval.
    QElapsedTimer clock;
    clock.start();
    while (!wait.ended()) {
        if (wait.hooks.woken && wait.hooks.woken()) {
            wait.hooks.serve();
            continue;
        }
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

void ProcessRunner::Wait::catchUp()
{
    // A wait that starts late (its program started before its turn) gives the bar every advance its
    // polls have passed, as a wait from the program's start would have.
    if (!bar)
        return;
    for (int count = 0; count <= polls - PatiencePolls; count += AdvancePolls)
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
