#include "conversion/runningprocess.h"

#include <QProcess>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What is kept of a program's error output.
constexpr qint64 MaxErrorOutput = 64 * 1024;
// Handed descriptors are first moved above the numbers they go to, so that none overwrites another.
constexpr int FirstSpareDescriptor = 64;
constexpr int MaxHandedDescriptors = 8;

// What the new process does between its fork and the program's start: only calls that are safe there.
struct ChildSetup
{
    std::pair<int, int> descriptors[MaxHandedDescriptors] = {};
    int descriptorCount = 0;
    ProcessLimits limits;

    void operator()() const
    {
        int spare[MaxHandedDescriptors] = {};
        for (int i = 0; i < descriptorCount; ++i) {
            spare[i] = ::fcntl(descriptors[i].second, F_DUPFD_CLOEXEC, FirstSpareDescriptor);
            if (spare[i] < 0)
                ::_exit(127);
        }
        // dup2 leaves the new descriptor open across the start.
        for (int i = 0; i < descriptorCount; ++i) {
            if (::dup2(spare[i], descriptors[i].first) < 0)
                ::_exit(127);
        }
        if (limits.addressSpaceBytes > 0)
            setLimit(RLIMIT_AS, rlim_t(limits.addressSpaceBytes));
        if (limits.processorSeconds > 0)
            setLimit(RLIMIT_CPU, rlim_t(limits.processorSeconds));
        if (limits.confined) {
            setLimit(RLIMIT_CORE, 0);
            if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
                ::_exit(127);
        }
    }

    static void setLimit(int resource, rlim_t value)
    {
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0)
            ::_exit(127);
    }
};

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
    ChildSetup setup;
    setup.limits = command.limits;
    Q_ASSERT(command.descriptors.size() <= size_t(MaxHandedDescriptors));
    for (const auto &descriptor : command.descriptors) {
        if (setup.descriptorCount < MaxHandedDescriptors)
            setup.descriptors[setup.descriptorCount++] = descriptor;
    }
    process.setChildProcessModifier(setup);
    QObject::connect(&process, &QProcess::finished, &m_watcher, [this] {
        m_ended = true;
        if (onEnded)
            onEnded();
    });
    m_clock.start();
    process.start();
    m_started = process.waitForStarted(-1);
    if (!m_started)
        m_startError = process.errorString();
    m_ended = !m_started;
    return m_started;
}

ProcessOutcome RunningProcess::outcome() const
{
    ProcessOutcome outcome;
    outcome.started = m_started;
    outcome.startError = m_startError;
    if (!m_started || !m_ended)
        return outcome;
    outcome.crashed = m_process->exitStatus() == QProcess::CrashExit;
    outcome.exitCode = m_process->exitCode();
    m_errorFile->seek(0);
    outcome.errorOutput = m_errorFile->read(MaxErrorOutput);
    return outcome;
}

void RunningProcess::kill()
{
    if (m_started && !m_ended)
        m_process->kill();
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
