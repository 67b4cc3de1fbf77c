#include "measuredway.h"

#include "conversion/convertercapacity.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>

#include <sys/resource.h>

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double timed(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
             const QByteArray &input)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
                    process.exitCode() == 0;
    const double ms = clock.nsecsElapsed() / 1e6;
    if (!ok)
        std::fprintf(stderr, "failed: %s %s\n%s", qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().constData());
    return ok ? ms : -1;
}

// Touches 256 MB and frees it, so that every way starts with the machine's memory in the same state. On
// the virtual machine, memory that has lain free for a while is given back to the host and costs whoever
// touches it first many times its usual price: without this, a conversion's system time (its children's
// huge pages most of all) varied by 0.3 s at random, whichever way it was.
namespace {

void settleMemory()
{
    const std::vector<char> memory(size_t(256) << 20, 1);
    // The memory must really be touched: nothing else reads it.
    asm volatile("" : : "r"(memory.data()) : "memory");
}

} // namespace

MeasuredWay::MeasuredWay(const char *name, std::function<double()> work)
    : m_name(name), m_work(std::move(work))
{
}

void MeasuredWay::measure()
{
    if (m_skipped)
        return;
    settleMemory();
    const double before = childrenCpuSeconds();
    const double ms = m_work();
    m_cpu.append(childrenCpuSeconds() - before);
    m_failed = m_failed || ms < 0;
    m_times.append(ms);
}

void MeasuredWay::print() const
{
    if (m_skipped)
        std::printf("  %-44s (writes no JPEG of this photo)\n", m_name);
    else
        std::printf("  %-44s %8.1f ms %7.2f CPU s%s\n", m_name, value(), cpuSeconds(),
                    m_failed ? "  (FAILED)" : "");
}

void measureRounds(const QList<MeasuredWay *> &ways, int rounds)
{
    // Each round in another order (the same from run to run), so that no way always follows the same one:
    // what one way leaves behind (freed memory that a virtual machine hands back to its host, and must
    // fetch again for the next) would otherwise always weigh on the same next way.
    std::mt19937 shuffler(2026);
    QList<MeasuredWay *> order = ways;
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (MeasuredWay *way : order)
            way->measure();
    }
}

// The NUL-separated arguments xargs hands out, a group per photo.
namespace {

QByteArray xargsInput(const QStringList &files, const std::function<QStringList(const QString &)> &arguments)
{
    QByteArray input;
    for (const QString &file : files) {
        for (const QString &argument : arguments(file))
            input += QFile::encodeName(argument) + '\0';
    }
    return input;
}

} // namespace

MeasuredWay perCore(const char *name, const QString &program, const QStringList &files,
                    const std::function<QStringList(const QString &)> &arguments,
                    const QProcessEnvironment &environment)
{
    const QByteArray input = xargsInput(files, arguments);
    const QString group = QString::number(arguments(files.first()).size());
    const QString cores = QString::number(ConverterCapacity::usableCores());
    return MeasuredWay(name, [=] {
        return timed(
            QStringLiteral("xargs"),
            {QStringLiteral("-0"), QStringLiteral("-n"), group, QStringLiteral("-P"), cores, program},
            environment, input);
    });
}
