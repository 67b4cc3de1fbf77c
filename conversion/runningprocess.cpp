#include "conversion/runningprocess.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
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

// An unnamed file in memory that holds exactly MaxErrorOutput bytes and can never grow or shrink: a program
// writing more gets an error on its write, never a signal and never a wait. -1 when it cannot be made.
int makeErrorFile()
{
    const int fd = ::memfd_create("quillmoor-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, MaxErrorOutput) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the program wrote there: the program and this process share the file's offset, which tells how far
// it got.
QByteArray readErrorFile(int fd)
{
    if (fd < 0)
        return QByteArray();
    const off_t written = qBound(off_t(0), ::lseek(fd, 0, SEEK_CUR), off_t(MaxErrorOutput));
    QByteArray bytes(qsizetype(written), '\0');
    const ssize_t count = ::pread(fd, bytes.data(), size_t(written), 0);
    bytes.truncate(count > 0 ? qsizetype(count) : 0);
    return bytes;
}

} // namespace

RunningProcess::RunningProcess() : m_process(std::make_unique<QProcess>()) {}

RunningProcess::~RunningProcess()
{
    abandon();
    if (m_errorFd >= 0)
        ::close(m_errorFd);
}

bool RunningProcess::start(const ProcessCommand &command)
{
    QProcess &process = *m_process;
    process.setProgram(command.program);
    process.setArguments(command.arguments);
    if (!command.environment.isEmpty())
        process.setProcessEnvironment(command.environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    ChildSetup setup;
    setup.limits = command.limits;
    m_errorFd = makeErrorFile();
    std::vector<std::pair<int, int>> descriptors = command.descriptors;
    if (m_errorFd >= 0)
        descriptors.push_back({STDERR_FILENO, m_errorFd});
    Q_ASSERT(descriptors.size() <= size_t(MaxHandedDescriptors));
    for (const auto &descriptor : descriptors) {
        if (setup.descriptorCount < MaxHandedDescriptors)
            setup.descriptors[setup.descriptorCount++] = descriptor;
    }
    process.setChildProcessModifier(setup);
    QObject::connect(&process, &QProcess::finished, &m_watcher, [this] {
        m_ended = true;
        if (m_deadline)
            m_deadline->stop();
        if (onEnded)
            onEnded();
    });
    m_clock.start();
    process.start();
    m_started = process.waitForStarted(-1);
    if (!m_started)
        m_startError = process.errorString();
    m_ended = !m_started;
    stopAfter(command.limits.wallClockMs);
    return m_started;
}

void RunningProcess::stopAfter(int milliseconds)
{
    if (!m_started || m_ended)
        return;
    m_wallClockMs = std::max(milliseconds, 0);
    if (m_wallClockMs == 0) {
        if (m_deadline)
            m_deadline->stop();
        return;
    }
    if (!m_deadline) {
        m_deadline = std::make_unique<QTimer>();
        m_deadline->setSingleShot(true);
        QObject::connect(m_deadline.get(), &QTimer::timeout, &m_watcher, [this] { stopForTime(); });
    }
    m_deadlineClock.start();
    m_deadline->start(m_wallClockMs);
}

void RunningProcess::stopForTime()
{
    if (!m_started || m_ended)
        return;
    m_timedOut = true;
    m_process->kill();
}

ProcessOutcome RunningProcess::outcome() const
{
    ProcessOutcome outcome;
    outcome.started = m_started;
    outcome.startError = m_startError;
    if (!m_started || !m_ended)
        return outcome;
    outcome.crashed = m_process->exitStatus() == QProcess::CrashExit;
    outcome.timedOut = m_timedOut;
    outcome.exitCode = m_process->exitCode();
    outcome.errorOutput = readErrorFile(m_errorFd);
    return outcome;
}

void RunningProcess::kill()
{
    if (m_started && !m_ended)
        m_process->kill();
}

void RunningProcess::waitUntilEnded()
{
    if (!m_process || m_ended)
        return;
    // No event loop runs any more to end it on time: the wait itself keeps to its limit.
    if (m_wallClockMs > 0) {
        const qint64 left = m_wallClockMs - m_deadlineClock.elapsed();
        if (left <= 0 || !m_process->waitForFinished(int(left)))
            stopForTime();
    }
    if (m_process->waitForFinished(-1))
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
