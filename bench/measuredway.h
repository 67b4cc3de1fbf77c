#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// The conversion benchmark's measuring: ways of converting run round after round, their wall times and
// the CPU seconds of the processes they start.

double median(QList<double> values);

// The CPU seconds (user and system) of this process's children that have ended and been waited for.
double childrenCpuSeconds();

// Runs a program to its end, the input given on its standard input; its time in ms, or -1 when it failed.
double timed(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
             const QByteArray &input = QByteArray());

// One way of converting, measured round after round: its wall times and its children's CPU seconds.
class MeasuredWay
{
public:
    MeasuredWay(const char *name, std::function<double()> work);

    // Runs the work once (unless skipped), adding its time and CPU seconds.
    void measure();
    double value() const { return median(m_times); }
    double cpuSeconds() const { return median(m_cpu); }
    bool failed() const { return m_failed; }
    // A way that has nothing to measure on this photo (a program that writes no JPEG of it).
    bool skipped() const { return m_skipped; }
    void skip() { m_skipped = true; }
    void print() const;

private:
    const char *m_name;
    std::function<double()> m_work;
    QList<double> m_times;
    QList<double> m_cpu;
    bool m_failed = false;
    bool m_skipped = false;
};

// Every way once a round, each round in another order, for the rounds given.
void measureRounds(const QList<MeasuredWay *> &ways, int rounds);

// The files through the program one per usable core, as "xargs -0 -n N -P cores program": N the number
// of arguments each file gets.
MeasuredWay perCore(const char *name, const QString &program, const QStringList &files,
                    const std::function<QStringList(const QString &)> &arguments,
                    const QProcessEnvironment &environment);
