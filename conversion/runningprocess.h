#pragma once

#include "conversion/processrunner.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QProcess;
class QTimer;

// One program started and not yet waited for: several can run at once while the window waits for the
// earliest of them. Its end is noticed through the process's own signal, as it happens. A program is never
// stopped but by its own wall-clock limit: when this object goes first, the program goes on and finishes
// its work on its own. Its error output goes to an unnamed file in memory that holds 64 KiB at most: no
// name anybody could swap, and a program that outlives the window never blocks or dies writing to it.
class RunningProcess
{
public:
    RunningProcess();
    ~RunningProcess();
    RunningProcess(const RunningProcess &) = delete;
    RunningProcess &operator=(const RunningProcess &) = delete;

    // Starts the command; false when it could not be started.
    bool start(const ProcessCommand &command);
    bool hasEnded() const { return m_ended; }
    // Milliseconds since the start.
    qint64 elapsed() const { return m_clock.elapsed(); }
    // Runs when the program ends.
    std::function<void()> onEnded;

    // What became of the program; complete once it has ended.
    ProcessOutcome outcome() const;

    // Ends the program at once (a decoder past its time).
    void kill();
    // Ends the program once that many milliseconds have passed from now (replacing any earlier time);
    // 0 lifts the limit. The command's wall-clock limit is set so at the start.
    void stopAfter(int milliseconds);

    // Blocks until the program has ended (for the program's last moments, when no window waits any more);
    // a program with a wall-clock limit is ended when it runs past it meanwhile.
    void waitUntilEnded();

private:
    void abandon();
    void stopForTime();

    std::unique_ptr<QProcess> m_process;
    // The unnamed file of its error output; -1 when none could be made (it goes to the null device then).
    int m_errorFd = -1;
    std::unique_ptr<QTimer> m_deadline;
    int m_wallClockMs = 0;
    QElapsedTimer m_deadlineClock; // since the wall-clock limit was last set
    bool m_timedOut = false;
    QObject m_watcher; // ends the connections with this object, also when the process outlives it
    QElapsedTimer m_clock;
    QString m_startError;
    bool m_started = false;
    bool m_ended = false;
};
