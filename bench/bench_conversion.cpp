// Measures the conversion the way a user runs it: the fixture iPhone photo (Display P3 profile, Exif, tiles,
// a rotation) through the real conversion run, started with the program's own arguments as the window starts
// it (the decoder, quality 85, the number of converters left to the run), against bare baselines measured in
// the same rounds:
//   - one photo: today's converter reading the HEIC itself ("convert in.heic -quality 85 out.jpg"), libheif's
//     own "heif-dec -q 85 in.heic out.jpg", and the run's decoder and converter without the run (decodepipe);
//   - a batch of photos: the run with one converter per core against the same decoder and converter
//     commands run one per core by xargs -P;
// and what writing each JPEG whole and the run's private converter folder cost without any converter.
// Each way runs in every round, alternating; the median of the rounds counts.
//
// Usage: bench_conversion [rounds] [batch size]     (defaults: 7 rounds, a batch of 8)

#include "conversion/conversionrun.h"
#include "conversion/convertercapacity.h"
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/pendingoutput.h"
#include "conversion/progresssink.h"
#include "conversion/runfolder.h"
#include "conversionsupport.h"
#include "decoderpipeline.h"
#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "foundation/windowpointer.h"
#include "heicsupport.h"
#include "scriptedshell.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const QString Decoder = QStringLiteral(QUILLMOOR_DECODER_PATH);
const QString DecodePipe = QStringLiteral(DECODEPIPE_PATH);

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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// The embedded converter with its delegate file and policy in a folder of the benchmark's own, and the
// environment that makes it read its configuration from there, as a run places and starts it.
struct BareConverter
{
    QString folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    explicit BareConverter(const QString &where) : folder(where)
    {
        using namespace ConverterProvisioning;
        const EmbeddedConverterResources resources;
        QDir().mkpath(folder);
        const QString program = folder + QLatin1Char('/') + ConverterFileName;
        QFile converter(program);
        converter.open(QIODevice::WriteOnly);
        converter.write(resources.LoadResData(Converter64));
        converter.close();
        converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto &[number, name] :
             {std::pair{Delegates64, DelegatesFileName}, {ConverterPolicy, PolicyFileName}}) {
            QFile file(folder + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
            file.write(resources.LoadResData(number));
        }
        environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), folder);
    }
    QString program() const { return folder + QLatin1Char('/') + ConverterProvisioning::ConverterFileName; }
};

// Runs a program to its end; its time in ms, or -1 when it failed.
double timed(const QString &program, const QStringList &arguments,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
             const QByteArray &input = QByteArray())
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

// One conversion run of the files as the window starts it; its time in ms, or -1 when something failed.
double runPass(const QStringList &files, double *longestDelayMs = nullptr, bool keepHdr = true)
{
    FileList fileList;
    for (const QString &file : files)
        fileList.Add(file);
    ConversionOptions options;
    options.option1Selected = [] { return false; };
    options.option2Selected = [] { return true; };
    options.outputFolder = [] { return QString(); };
    options.quality = [] { return 85; };
    // No --jobs and no Jobs setting: the run takes one converter per core.
    options.jobs = [] { return 0; };
    options.keepFileDate = [] { return true; };
    options.keepHdr = [keepHdr] { return keepHdr; };
    QuietBar bar;
    WindowPointer pointer;
    ScriptedShell shell;
    ErrorReport report(shell);
    const EmbeddedConverterResources resources;
    ConversionRun run({fileList, options, bar, pointer, shell, report, resources});
    run.decoderProgram = Decoder;
    EventDelayMeter delays;
    if (longestDelayMs)
        delays.start();
    QElapsedTimer clock;
    clock.start();
    run.start();
    const double ms = clock.nsecsElapsed() / 1e6;
    if (longestDelayMs)
        *longestDelayMs = delays.stopMs();
    if (shell.messageTexts().value(0) != QLatin1String("Done.")) {
        std::fprintf(stderr, "the run said: %s\n", qPrintable(shell.messageTexts().value(0)));
        return -1;
    }
    return ms;
}

QStringList copies(const QString &photo, const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 1; i <= count; ++i) {
        files.append(folder + QStringLiteral("/IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')));
        QFile::copy(photo, files.last());
    }
    return files;
}

// The JPEG the run writes for the photo: beside it, of the same name.
QString jpegOf(const QString &photo)
{
    return photo.left(photo.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".jpg");
}

QString jpegBeside(const QString &photo, const QString &tag)
{
    return photo.left(photo.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('-') + tag + QStringLiteral(".jpg");
}

struct Way
{
    explicit Way(const char *wayName) : name(wayName) {}
    const char *name;
    QList<double> times;
    bool failed = false;
    void add(double ms)
    {
        failed = failed || ms < 0;
        times.append(ms);
    }
    double value() const { return median(times); }
};

void onePhoto(const QString &photo, const BareConverter &converter, int rounds)
{
    Way run("conversion run (decoder + converter)");
    Way sdr("the run with KeepHdr=False");
    Way pipe("decoder + converter without the run");
    Way convert("convert in.heic -quality 85 out.jpg");
    Way heifDec("heif-dec -q 85 in.heic out.jpg");
    Way decoder("the decoder alone, its pixels read");
    const QStringList single = {photo};
    qint64 hdrBytes = 0;
    qint64 sdrBytes = 0;
    runPass(single); // warms the files and the libraries
    for (int round = 0; round < rounds; ++round) {
        run.add(runPass(single));
        hdrBytes = QFileInfo(jpegOf(photo)).size();
        sdr.add(runPass(single, nullptr, false));
        sdrBytes = QFileInfo(jpegOf(photo)).size();
        pipe.add(timed(DecodePipe,
                       {Decoder, converter.program(), photo, jpegBeside(photo, QStringLiteral("pipe"))},
                       converter.environment));
        convert.add(
            timed(ConversionSupport::RealConverter, {photo, QStringLiteral("-quality"), QStringLiteral("85"),
                                                     jpegBeside(photo, QStringLiteral("convert"))}));
        heifDec.add(timed(QStringLiteral("heif-dec"), {QStringLiteral("-q"), QStringLiteral("85"), photo,
                                                       jpegBeside(photo, QStringLiteral("heifdec"))}));
        QElapsedTimer clock;
        clock.start();
        if (DecoderPipeline::decode(photo).exitStatus != 0)
            decoder.failed = true;
        decoder.add(clock.nsecsElapsed() / 1e6);
    }
    std::printf("One iPhone photo (4032x3024, Display P3, Exif), median of %d rounds:\n", rounds);
    for (const Way *way : {&run, &sdr, &pipe, &convert, &heifDec, &decoder})
        std::printf("  %-40s %8.1f ms%s\n", way->name, way->value(), way->failed ? "  (FAILED)" : "");
    std::printf("  Ultra HDR / SDR alone: time %6.3f (target at most 1.25), size %6.3f (%lld / %lld bytes)\n",
                run.value() / sdr.value(), double(hdrBytes) / double(sdrBytes), hdrBytes, sdrBytes);
    std::printf("  run / convert in.heic   %6.3f  (target at most 0.75)\n", run.value() / convert.value());
    std::printf("  run / heif-dec          %6.3f  (target at most 1.30)\n", run.value() / heifDec.value());
    std::printf("  without the run / convert in.heic %6.3f, / heif-dec %6.3f\n",
                pipe.value() / convert.value(), pipe.value() / heifDec.value());
}

void batch(const QStringList &files, const BareConverter &converter, int rounds)
{
    const int cores = ConverterCapacity::usableCores();
    QProcessEnvironment environment = converter.environment;
    // As the run starts several converters at once: one thread each.
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    QByteArray input;
    for (const QString &file : files) {
        for (const QString &argument :
             {Decoder, converter.program(), file, jpegBeside(file, QStringLiteral("pipe"))})
            input += QFile::encodeName(argument) + '\0';
    }
    // The bare loop writes SDR JPEGs: the run is compared with it writing them too, and shown with HDR.
    Way run("conversion run, one converter per core");
    Way hdr("the same with KeepHdr (Ultra HDR JPEGs)");
    Way perCore("xargs -P cores: decoder + converter");
    for (int round = 0; round < rounds; ++round) {
        run.add(runPass(files, nullptr, false));
        hdr.add(runPass(files));
        perCore.add(timed(QStringLiteral("xargs"),
                          {QStringLiteral("-0"), QStringLiteral("-n"), QStringLiteral("4"),
                           QStringLiteral("-P"), QString::number(cores), DecodePipe},
                          environment, input));
    }
    double longestDelayMs = 0;
    runPass(files, &longestDelayMs);
    std::printf("A batch of %lld iPhone photos, %d usable cores, median of %d rounds:\n",
                qlonglong(files.size()), cores, rounds);
    for (const Way *way : {&run, &hdr, &perCore})
        std::printf("  %-40s %8.1f ms%s\n", way->name, way->value(), way->failed ? "  (FAILED)" : "");
    std::printf("  run / per-core loop     %6.3f  (target at most 1.10)\n", run.value() / perCore.value());
    std::printf("  Ultra HDR / SDR alone   %6.3f  (target at most 1.25)\n", hdr.value() / run.value());
    std::printf("  longest stretch without event processing during the run: %.1f ms\n", longestDelayMs);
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

// What writing each JPEG whole and the run's own converter folder cost, without any converter.
void reportSafetyCosts(const QString &folder)
{
    constexpr int Files = 1000;
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF") + QByteArray(200 * 1024, 'x') + QByteArray("\xFF\xD9");
    QDir().mkpath(folder);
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
    const int rounds = qMax(5, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7);
    const int batchSize = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 8;
    QTemporaryDir sandbox;
    QDir(sandbox.path()).mkpath(QStringLiteral("temp"));
    qputenv("TEMP", sandbox.filePath(QStringLiteral("temp")).toLocal8Bit());
    const QString photo = HeicSupport::copyIphonePhoto(sandbox.path());
    if (photo.isEmpty()) {
        std::fprintf(stderr, "Could not copy the fixture photo\n");
        return 1;
    }
    if (ConversionSupport::outputOf(Decoder, {QStringLiteral("--version")}).trimmed().isEmpty())
        std::printf("WARNING: %s is a stand-in that reads no photo: the converter reads the HEIC itself\n",
                    qPrintable(Decoder));
    reportSafetyCosts(sandbox.filePath(QStringLiteral("safety")));
    std::fflush(stdout);
    const BareConverter converter(sandbox.filePath(QStringLiteral("converter")));
    onePhoto(copies(photo, sandbox.filePath(QStringLiteral("one")), 1).first(), converter, rounds);
    std::fflush(stdout);
    batch(copies(photo, sandbox.filePath(QStringLiteral("batch")), batchSize), converter, rounds);
    return 0;
}
