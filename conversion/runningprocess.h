#pragma once

#include "conversion/processrunner.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryFile;

// One program started and not yet waited for: several can run at once while the window waits for the
// earliest of them. Its end is noticed through the process's own signal, as it happens. A program is never
// stopped: when this object goes first, the program goes on and finishes its work on its own.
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

    // Blocks until the program has ended (for the program's last moments, when no window waits any more).
    void waitUntilEnded();

private:
    void abandon();

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryFile> m_errorFile;
    QObject m_watcher; // ends the connections with this object, also when the process outlives it
    QElapsedTimer m_clock;
    QString m_startError;
    bool m_started = false;
    bool m_ended = false;
};
