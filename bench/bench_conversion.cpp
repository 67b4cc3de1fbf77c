// Measures what the conversion run adds to the converter's own time: the same batch is converted once
// through the run (headless, dialogs answered by a script) and once by a bare loop of the same converter
// commands, for many small pictures and for a few photo-sized ones. It also reports the longest stretch of
// the run in which the event loop processed nothing.
//
// Usage: bench_conversion [small count] [photo count]     (defaults: 40 small of 64x64, 8 photos of
// 4032x3024) Each way runs a few times, alternating, and the best time of each counts.

#include "app/errortrap.h"
#include "app/windowpointer.h"
#include "conversion/conversionrun.h"
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/progresssink.h"
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "filelist/filelist.h"
#include "scriptedshell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/resource.h>

namespace {

class QuietBar : public ProgressSink
{
public:
    int barPosition() const override { return m_position; }
    void setPosition(double position) override { m_position = int(position); }
    QString barText() const override { return m_text; }
    void setBarText(const QString &text) override { m_text = text; }

private:
    int m_position = 0;
    QString m_text;
};

// Watches the event loop as a window would feel it: another thread posts an event to this one every 5 ms,
// and the longest time such an event waited before it was handled is the longest stretch in which the
// window processed no events (less at most 5 ms).
class EventDelayMeter
{
public:
    void start()
    {
        m_longestNs = 0;
        m_running = true;
        m_clock.start();
        m_poster = std::thread([this] {
            while (m_running) {
                const qint64 posted = m_clock.nsecsElapsed();
                QMetaObject::invokeMethod(
                    &m_receiver,
                    [this, posted] { m_longestNs = qMax(m_longestNs, m_clock.nsecsElapsed() - posted); },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    double stopMs()
    {
        m_running = false;
        m_poster.join();
        QCoreApplication::processEvents();
        return m_longestNs / 1e6;
    }

private:
    QObject m_receiver;
    QElapsedTimer m_clock;
    std::atomic<bool> m_running{false};
    std::thread m_poster;
    qint64 m_longestNs = 0;
};

bool makePicture(const QString &path, int width, int height)
{
    QProcess convert;
    convert.start(ConversionSupport::RealConverter,
                  {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
                   QStringLiteral("plasma:fractal"), QStringLiteral("-blur"), QStringLiteral("0x1"), path});
    return convert.waitForFinished(-1) && convert.exitCode() == 0;
}

QStringList makeBatch(const QString &folder, int count, int width, int height)
{
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/pic1.heic");
    if (!makePicture(first, width, height))
        return {};
    QStringList files = {first};
    for (int i = 2; i <= count; ++i) {
        files.append(folder + QStringLiteral("/pic%1.heic").arg(i));
        QFile::copy(first, files.last());
    }
    return files;
}

// CPU time of this process and of its finished children, in ms.
double cpuMs(int who)
{
    struct rusage usage = {};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Measure
{
    double runMs = 0;
    double bareMs = 0;
    double runCpuMs = 0;
    double longestDelayMs = 0;
    bool failed = false;
};

// One headless conversion run of the files; records the converter commands it ran.
// With metered, it measures how long the window's events wait instead of the time.
void runPass(const QStringList &files, Measure &result, QList<ProcessCommand> &commands, bool metered)
{
    FileList fileList;
    for (const QString &file : files)
        fileList.Add(file);
    ConversionOptions options{[] { return false; }, [] { return true; }, [] { return QString(); },
                              [] { return 85; }, [] { return 1; }};
    QuietBar bar;
    WindowPointer pointer;
    ScriptedShell shell; // records the messages, answers nothing
    ErrorReport report(shell);
    const EmbeddedConverterResources resources;
    ConversionRun run({fileList, options, bar, pointer, shell, report, resources});
    commands.clear();
    run.onCommand = [&](const ProcessCommand &command) { commands.append(command); };

    EventDelayMeter delays;
    const double selfBefore = cpuMs(RUSAGE_SELF);
    if (metered)
        delays.start();
    QElapsedTimer clock;
    clock.start();
    run.start();
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (metered) {
        result.longestDelayMs = qMax(result.longestDelayMs, delays.stopMs());
        return;
    }
    result.runCpuMs = cpuMs(RUSAGE_SELF) - selfBefore;
    result.runMs = result.runMs > 0 ? qMin(result.runMs, elapsed) : elapsed;
    result.failed = result.failed || shell.messageTexts().value(0) != QLatin1String("Done.");
}

// The same converter commands, with the converter placed once and each JPEG written straight to its name,
// run one after the other.
void barePass(const QList<ProcessCommand> &commands, Measure &result)
{
    using namespace ConverterProvisioning;
    const EmbeddedConverterResources resources;
    RunFolder folder;
    folder.create();
    folder.writeFile(ConverterFileName, resources.LoadResData(Converter64), true);
    folder.writeFile(DelegatesFileName, resources.LoadResData(Delegates64), false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), folder.path());
    QElapsedTimer clock;
    clock.start();
    for (const ProcessCommand &command : commands) {
        QStringList arguments = command.arguments;
        arguments.last() = QFileInfo(arguments.at(2)).absolutePath() + QStringLiteral("/bare.jpg");
        QProcess process;
        process.setProgram(folder.filePath(ConverterFileName));
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.start();
        process.waitForFinished(-1);
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    result.bareMs = result.bareMs > 0 ? qMin(result.bareMs, elapsed) : elapsed;
}

// Alternates the two ways a few times and keeps the best time of each: the machine is shared.
Measure measure(const QStringList &files, int rounds)
{
    Measure result;
    QList<ProcessCommand> commands;
    runPass(files, result, commands, false); // warms the files and the converter's libraries
    result = Measure();
    for (int round = 0; round < rounds; ++round) {
        barePass(commands, result);
        runPass(files, result, commands, false);
    }
    runPass(files, result, commands, true);
    return result;
}

void report(const char *label, int count, const Measure &m)
{
    std::printf("%s: %d files\n", label, count);
    std::printf("  conversion run  %9.1f ms\n", m.runMs);
    std::printf("  bare loop       %9.1f ms\n", m.bareMs);
    std::printf("  ratio           %9.3f  (%+.1f%% added)\n", m.runMs / m.bareMs,
                (m.runMs / m.bareMs - 1) * 100);
    std::printf("  added per file  %9.2f ms\n", (m.runMs - m.bareMs) / count);
    std::printf("  CPU time of the run itself (one round): %.1f ms\n", m.runCpuMs);
    std::printf("  longest stretch without event processing: %.1f ms\n", m.longestDelayMs);
    if (m.failed)
        std::printf("  WARNING: the run reported failures\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const int smallCount = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 40;
    const int photoCount = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 8;
    QTemporaryDir sandbox;
    QDir(sandbox.path()).mkpath(QStringLiteral("temp"));
    qputenv("TEMP", sandbox.filePath(QStringLiteral("temp")).toLocal8Bit());

    std::printf("Making the pictures...\n");
    std::fflush(stdout);
    const QStringList small = makeBatch(sandbox.filePath(QStringLiteral("small")), smallCount, 64, 64);
    const QStringList photos = makeBatch(sandbox.filePath(QStringLiteral("photos")), photoCount, 4032, 3024);
    if (small.size() != smallCount || photos.size() != photoCount) {
        std::fprintf(stderr, "Could not make the pictures\n");
        return 1;
    }
    report("Small pictures (64x64)", smallCount, measure(small, 3));
    report("Photos (4032x3024)", photoCount, measure(photos, 2));
    return 0;
}
