#include "conversion/runningprocess.h"

#include <QProcess>
#include <QTemporaryFile>

namespace {

// What is kept of a program's error output.
constexpr qint64 MaxErrorOutput = 64 * 1024;

} // namespace

RunningProcess::RunningProcess()
    : m_process(std::make_unique<QProcess>()), m_errorFile(std::make_unique<QTemporaryFile>())
{
}

RunningProcess::~RunningProcess()
{
    abandon();
}

bool RunningProcess::start(const ProcessCommand &command)
{
    m_errorFile->open();
    QProcess &process = *m_process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty())
        process.setProcessEnvironment(command.environment);
    // Files, not pipes: a program that outlives the window must not die writing to a pipe nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(m_errorFile->isOpen() ? m_errorFile->fileName() : QProcess::nullDevice());
    QObject::connect(&process, &QProcess::finished, &m_watcher, [this] {
        m_ended = true;
        if (onEnded)
            onEnded();
    });
    m_clock.start();
    process.start();
    m_started = process.waitForStarted(-1);
    m_ended = !m_started;
    return m_started;
}

ProcessOutcome RunningProcess::outcome() const
{
    ProcessOutcome outcome;
    outcome.started = m_started;
    if (!m_started || !m_ended)
        return outcome;
    outcome.crashed = m_process->exitStatus() == QProcess::CrashExit;
    outcome.exitCode = m_process->exitCode();
    m_errorFile->seek(0);
    outcome.errorOutput = m_errorFile->read(MaxErrorOutput);
    return outcome;
}

void RunningProcess::waitUntilEnded()
{
    if (m_process && !m_ended && m_process->waitForFinished(-1))
        m_ended = true;
}

void RunningProcess::abandon()
{
    if (!m_started || m_ended || !m_process)
        return;
    // Destroying the process object would kill the program: it is let go instead, and it deletes itself
    // once the program has ended.
    QProcess *process = m_process.release();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}
