// Measures the conversion run against bare loops of the same converter: what the run adds to the
// converter's own time on many small pictures (one converter at a time), and how several converters at
// once compare on photo-sized pictures with a loop of one converter at a time and a loop of one converter
// per core (xargs -P). It also reports the longest stretch of the run in which the event loop processed
// nothing, and what writing each JPEG whole (a new file, checked and renamed) and the run's private
// converter folder cost.
//
// Usage: bench_conversion [small count] [photo count]     (defaults: 40 small of 64x64, 8 photos of
// 4032x3024) Each way runs a few times, alternating, and the best time of each counts.

#include "conversion/conversionrun.h"
#include "conversion/convertercapacity.h"
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/pendingoutput.h"
#include "conversion/progresssink.h"
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "foundation/windowpointer.h"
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
    double perCoreMs = 0;
    double runCpuMs = 0;
    double longestDelayMs = 0;
    bool failed = false;
};

void keepBest(double &best, double ms)
{
    best = best > 0 ? qMin(best, ms) : ms;
}

// One headless conversion run of the files with the given number of converters (0: the run chooses).
// With metered, it measures how long the window's events wait instead of the time.
void runPass(const QStringList &files, int jobs, Measure &result, bool metered)
{
    FileList fileList;
    for (const QString &file : files)
        fileList.Add(file);
    ConversionOptions options{[] { return false; }, [] { return true; }, [] { return QString(); },
                              [] { return 85; }, [jobs] { return jobs; }};
    QuietBar bar;
    WindowPointer pointer;
    ScriptedShell shell; // records the messages, answers nothing
    ErrorReport report(shell);
    const EmbeddedConverterResources resources;
    ConversionRun run({fileList, options, bar, pointer, shell, report, resources});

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
    keepBest(result.runMs, elapsed);
    result.failed = result.failed || shell.messageTexts().value(0) != QLatin1String("Done.");
}

// Writes the converter files into a new converter folder, as a run does.
void provision(RunFolder &folder)
{
    using namespace ConverterProvisioning;
    const EmbeddedConverterResources resources;
    folder.create();
    folder.writeFile(ConverterFileName, resources.LoadResData(Converter64), true);
    folder.writeFile(DelegatesFileName, resources.LoadResData(Delegates64), false);
    folder.writeFile(PolicyFileName, resources.LoadResData(ConverterPolicy), false);
}

// The converter placed once in a folder of its own, as the run places it.
struct BareConverter
{
    RunFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    BareConverter()
    {
        provision(folder);
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), folder.path());
    }
    QString program() const { return folder.filePath(ConverterProvisioning::ConverterFileName); }
    // The converter's arguments for one file: its JPEG written straight to its name.
    static QStringList arguments(const QString &file)
    {
        return {QStringLiteral("-define"),
                QStringLiteral("filename:literal=true"),
                file,
                QStringLiteral("-quality"),
                QStringLiteral("85"),
                QFileInfo(file).absolutePath() + QStringLiteral("/bare-") + QFileInfo(file).baseName() +
                    QStringLiteral(".jpg")};
    }
};

// The same conversions, one converter after the other.
void barePass(const QStringList &files, Measure &result)
{
    const BareConverter converter;
    QElapsedTimer clock;
    clock.start();
    for (const QString &file : files) {
        QProcess process;
        process.setProcessEnvironment(converter.environment);
        process.start(converter.program(), BareConverter::arguments(file));
        process.waitForFinished(-1);
    }
    keepBest(result.bareMs, clock.nsecsElapsed() / 1e6);
}

// The same conversions, one converter per core at a time (xargs -P), each on one thread as the run's are.
void perCorePass(const QStringList &files, Measure &result)
{
    BareConverter converter;
    converter.environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    QByteArray input;
    qsizetype argumentCount = 0;
    for (const QString &file : files) {
        const QStringList arguments = BareConverter::arguments(file);
        argumentCount = arguments.size();
        for (const QString &argument : arguments)
            input += QFile::encodeName(argument) + '\0';
    }
    QProcess xargs;
    xargs.setProcessEnvironment(converter.environment);
    QElapsedTimer clock;
    clock.start();
    xargs.start(QStringLiteral("xargs"),
                {QStringLiteral("-0"), QStringLiteral("-n"), QString::number(argumentCount),
                 QStringLiteral("-P"), QString::number(ConverterCapacity::usableCores()),
                 converter.program()});
    xargs.write(input);
    xargs.closeWriteChannel();
    xargs.waitForFinished(-1);
    keepBest(result.perCoreMs, clock.nsecsElapsed() / 1e6);
}

// Alternates the ways a few times and keeps the best time of each: the machine is shared.
Measure measure(const QStringList &files, int jobs, int rounds, bool perCore)
{
    Measure result;
    runPass(files, jobs, result, false); // warms the files and the converter's libraries
    result = Measure();
    for (int round = 0; round < rounds; ++round) {
        barePass(files, result);
        if (perCore)
            perCorePass(files, result);
        runPass(files, jobs, result, false);
    }
    runPass(files, jobs, result, true);
    return result;
}

void reportOverhead(int count, const Measure &m)
{
    std::printf("Small pictures (64x64), one converter at a time: %d files\n", count);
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

void reportParallel(int count, const Measure &m)
{
    std::printf("Photos (4032x3024), converters chosen by the run (%d usable cores): %d files\n",
                ConverterCapacity::usableCores(), count);
    std::printf("  conversion run                 %9.1f ms\n", m.runMs);
    std::printf("  bare loop, one at a time       %9.1f ms   run/loop     %.3f (target at most 0.80)\n",
                m.bareMs, m.runMs / m.bareMs);
    std::printf("  bare loop, one per core        %9.1f ms   run/per-core %.3f (target at most 1.10)\n",
                m.perCoreMs, m.runMs / m.perCoreMs);
    std::printf("  CPU time of the run itself (one round): %.1f ms\n", m.runCpuMs);
    std::printf("  longest stretch without event processing: %.1f ms\n", m.longestDelayMs);
    if (m.failed)
        std::printf("  WARNING: the run reported failures\n");
}

// What writing each JPEG whole and the run's own converter folder cost, without any converter.
void reportSafetyCosts(const QString &folder)
{
    constexpr int Files = 1000;
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF") + QByteArray(200 * 1024, 'x') + QByteArray("\xFF\xD9");
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Files; ++i) {
        PendingOutput output;
        output.create(folder + QStringLiteral("/photo%1.jpg").arg(i));
        QFile file;
        file.open(output.descriptor(), QIODevice::WriteOnly); // as the converter writes to it
        file.write(jpeg);
        file.close();
        output.commit(QStringLiteral("photo%1.jpg").arg(i), true);
    }
    const double commitMs = clock.nsecsElapsed() / 1e6 / Files;
    clock.restart();
    constexpr int Folders = 200;
    for (int i = 0; i < Folders; ++i) {
        RunFolder runFolder;
        provision(runFolder);
        runFolder.remove();
    }
    std::printf("Writing each JPEG whole (new file, check, write to disk, name), 200 KB: %.3f ms a file\n",
                commitMs);
    std::printf("The run's private converter folder (make, write, remove): %.3f ms a run\n",
                clock.nsecsElapsed() / 1e6 / Folders);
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
    reportSafetyCosts(sandbox.filePath(QStringLiteral("small")));
    std::fflush(stdout);
    reportOverhead(smallCount, measure(small, 1, 3, false));
    std::fflush(stdout);
    reportParallel(photoCount, measure(photos, 0, 2, true));
    return 0;
}
