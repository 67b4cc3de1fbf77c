#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class ProgressSink;
class RunningProcess;

// What a program may use at most, set in its process before it starts; a zero means no limit.
struct ProcessLimits
{
    qint64 addressSpaceBytes = 0;
    int processorSeconds = 0;
    // Wall-clock time from its start; past it the program is ended and counts as having taken too long.
    int wallClockMs = 0;
    // It leaves no core file when it crashes, and can never gain privileges (set-user-ID programs).
    bool confined = false;
};

// One program to run: what is executed (a program and its arguments, never through a shell) and the same
// command as one line of text, for showing it and for the record.
struct ProcessCommand
{
    QString program;
    QStringList arguments;
    QString commandLine;
    // The environment of the new process; an empty one means this process's own.
    QProcessEnvironment environment;
    // Descriptors of this process handed to the program, as {number in the program, own descriptor}.
    // Standard input and output given here replace the null device; any other number is kept open
    // across the program's start. Nothing else of this process's descriptors reaches it.
    std::vector<std::pair<int, int>> descriptors;
    ProcessLimits limits;
};

// What became of the last program run, beyond its result code.
struct ProcessOutcome
{
    bool started = false;
    // Why it could not be started, in the system's words.
    QString startError;
    bool crashed = false;
    // It ran past its wall-clock time and was ended.
    bool timedOut = false;
    // The exit code, or the signal that ended a program that crashed.
    int exitCode = 0;
    // What the program wrote to its error output (its first 64 KiB).
    QByteArray errorOutput;

    // The program ran to its end and said it succeeded.
    bool succeeded() const { return started && !crashed && exitCode == 0; }
};

// Runs a program and waits for its end while the window goes on processing its events, counting the
// polls on a progress bar once the wait gets long.
class ProcessRunner
{
public:
    // The object-defined error base 0x80040000 as a signed 32-bit number; a failed start returns it plus
    // the start failure's error number.
    static constexpr int StartFailureBase = -2147221504;
    // Start failure error numbers.
    static constexpr int FileNotFound = 53;
    static constexpr int PermissionDenied = 70;
    static constexpr int InvalidCall = 5;

    // How long one poll sleeps at most; the window never waits longer for its events.
    int pollIntervalMs = 100;

    // Starts the command and waits for its end. The result is the program's exit code, or StartFailureBase
    // plus the error number when it could not be started (the bar is then left alone). With a bar, the bar
    // shows "Please wait.. N" from the 50th poll on, creeps forward every 150 polls within the item's share,
    // and carries barText (or "Progress Bar" when it is empty) again at the end. The window style is
    // ignored: a console program has no window to show here. The program is never stopped: when the
    // wait is cut off (the window closed), it goes on and finishes its work.
    int RunAndWait(const ProcessCommand &command, int windowStyle = -1, ProgressSink *bar = nullptr,
                   const QString &barText = QString(), int startValue = 0, int itemCount = 0);

    // What a wait for a program already started may do besides waiting: a program of its own that ended
    // wakes it at once, and so does anything for which woken() turns true (another program's end), which
    // it hands to serve() before it sleeps on. polls counts the polls the program has had before; the bar
    // gets the advances those polls have passed as soon as it shows the wait.
    struct WaitHooks
    {
        std::function<bool()> woken;
        std::function<void()> serve;
        int polls = 0;
    };

    // Waits until ended() turns true (a program or a pipeline of them started by the caller), with the bar
    // as RunAndWait shows it. When the wait is cut off (the window closed), what runs goes on.
    void WaitUntil(const std::function<bool()> &ended, ProgressSink *bar, const QString &barText,
                   int startValue, int itemCount, const WaitHooks &hooks);

    const ProcessOutcome &outcome() const { return m_outcome; }

    // The error number of a program that could not be started.
    static int StartErrorNumber(const QString &program);

private:
    struct Wait;
    void waitForEnd(Wait &wait);
    void sleepOnePoll(Wait &wait);

    ProcessOutcome m_outcome;
};
