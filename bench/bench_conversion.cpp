// Measures the conversion the way a user runs it: photos through the real conversion run, started with the
// program's own arguments as the window starts it (the decoder, quality 85, the number of converters left
// to the run), against bare commands measured in the same rounds. Three photos: the fixture iPhone photo
// (Display P3 profile, Exif, tiles, a rotation), and an 8-bit and a 10-bit photo that heif-enc makes here
// from its picture. For each:
//   - one photo: libheif's own "heif-dec -q 85 in.heic out.jpg", libvips' "vips copy in.heic out.jpg[Q=85]",
//     today's converter reading the HEIC itself, the run's decoder and converter without the run
//     (decodepipe), and the decoder alone;
//   - a batch of photos: the run with its automatic number of converters against heif-dec, vips and the
//     decoder and converter commands, each run one per core by xargs -P;
// with the wall time and the CPU seconds of each (the children's user and system time, from getrusage),
// and the size of each JPEG (with the first digits of the run's SHA-256, to compare builds). Each way runs
// in every round, alternating; the median of the rounds counts. Also: what writing each JPEG whole and the
// run's private converter folder cost without any converter.
//
// With "large", only a 200-megapixel photo (12240x16320, made with libheif's encoder), once: the run's time
// and its decoder's peak memory against heif-dec's (minutes and gigabytes).
//
// Usage: bench_conversion [rounds] [batch size]     (defaults: 7 rounds, a batch of 16)
//        bench_conversion large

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
#include "measuredway.h"
#include "scriptedshell.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

namespace {

const QString Decoder = QStringLiteral(QUILLMOOR_DECODER_PATH);
const QString DecodePipe = QStringLiteral(DECODEPIPE_PATH);
// Runs the program named by QUILLMOOR_PEAK_PROGRAM and writes its peak memory to QUILLMOOR_PEAK_RECORD.
const QString PeakMemory = QStringLiteral(PEAKMEMORY_PATH);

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

// One conversion run of the files as the window starts it; its time in ms, or -1 when something failed.
double runPass(const QStringList &files, double *longestDelayMs = nullptr, const QString &decoder = Decoder,
               bool keepHdr = true)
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
    run.decoderProgram = decoder;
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

QString jpegBeside(const QString &photo, const QString &tag)
{
    return photo.left(photo.lastIndexOf(QLatin1Char('.'))) + QLatin1Char('-') + tag + QStringLiteral(".jpg");
}

void printRatio(const char *what, const MeasuredWay &run, const MeasuredWay &other, const char *target)
{
    if (other.skipped() || other.failed() || run.failed())
        return;
    std::printf("  run / %-22s wall %6.3f, CPU %6.3f%s\n", what, run.value() / other.value(),
                run.cpuSeconds() / other.cpuSeconds(), target);
}

QString sizeOf(const QString &file)
{
    QFile jpeg(file);
    if (!jpeg.open(QIODevice::ReadOnly))
        return QStringLiteral("none");
    const QByteArray bytes = jpeg.readAll();
    return QStringLiteral("%L1 bytes").arg(bytes.size());
}

QString fingerprint(const QString &file)
{
    QFile jpeg(file);
    if (!jpeg.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(jpeg.readAll(), QCryptographicHash::Sha256).toHex().left(12));
}

// The run's JPEG and the bare commands' JPEGs of one photo, by size.
void printSizes(const QString &photo, bool heifDecWrites)
{
    const QString run = ConversionRun::OutputPath(photo, false, QString());
    std::printf("  JPEG sizes: run %s (SHA-256 %s...), heif-dec %s, vips %s\n", qPrintable(sizeOf(run)),
                qPrintable(fingerprint(run)),
                heifDecWrites ? qPrintable(sizeOf(jpegBeside(photo, QStringLiteral("heifdec")))) : "none",
                qPrintable(sizeOf(jpegBeside(photo, QStringLiteral("vips")))));
}

QStringList heifDecArguments(const QString &photo)
{
    return {QStringLiteral("--quiet"), QStringLiteral("-q"), QStringLiteral("85"), photo,
            jpegBeside(photo, QStringLiteral("heifdec"))};
}

// heif-dec writes JPEGs of 8-bit photos only; of a deeper one it writes an empty file, and succeeds.
bool heifDecWritesJpegOf(const QString &photo)
{
    return timed(HeicSupport::HeifDec, heifDecArguments(photo)) >= 0 &&
           QFileInfo(jpegBeside(photo, QStringLiteral("heifdec"))).size() > 0;
}

QStringList vipsArguments(const QString &photo)
{
    return {QStringLiteral("copy"), photo,
            jpegBeside(photo, QStringLiteral("vips")) + QStringLiteral("[Q=85]")};
}

void onePhoto(const QString &name, const QString &photo, const BareConverter &converter, int rounds)
{
    const QStringList single = {photo};
    const bool heifDecWrites = heifDecWritesJpegOf(photo);
    const QString jpeg = ConversionRun::OutputPath(photo, false, QString());
    qint64 hdrBytes = 0;
    qint64 sdrBytes = 0;
    MeasuredWay run("conversion run (decoder + converter)", [&] {
        const double ms = runPass(single);
        hdrBytes = QFileInfo(jpeg).size();
        return ms;
    });
    MeasuredWay sdr("the run with KeepHdr=False", [&] {
        const double ms = runPass(single, nullptr, Decoder, false);
        sdrBytes = QFileInfo(jpeg).size();
        return ms;
    });
    MeasuredWay heifDec("heif-dec -q 85 in.heic out.jpg",
                        [&] { return timed(HeicSupport::HeifDec, heifDecArguments(photo)); });
    MeasuredWay vips("vips copy in.heic out.jpg[Q=85]",
                     [&] { return timed(QStringLiteral("vips"), vipsArguments(photo)); });
    MeasuredWay pipe("decoder + converter without the run", [&] {
        return timed(DecodePipe,
                     {Decoder, converter.program(), photo, jpegBeside(photo, QStringLiteral("pipe"))},
                     converter.environment);
    });
    MeasuredWay convert("convert in.heic -quality 85 out.jpg", [&] {
        return timed(ConversionSupport::RealConverter,
                     {photo, QStringLiteral("-quality"), QStringLiteral("85"),
                      jpegBeside(photo, QStringLiteral("convert"))});
    });
    MeasuredWay decoder("the decoder alone, its pixels read", [&] {
        QElapsedTimer clock;
        clock.start();
        return DecoderPipeline::decode(photo).exitStatus == 0 ? clock.nsecsElapsed() / 1e6 : -1;
    });
    if (!heifDecWrites)
        heifDec.skip();
    runPass(single); // warms the files and the libraries
    measureRounds({&sdr, &run, &heifDec, &vips, &pipe, &convert, &decoder}, rounds);
    std::printf("%s, one photo, median of %d rounds:\n", qPrintable(name), rounds);
    for (const MeasuredWay *way : {&run, &sdr, &heifDec, &vips, &pipe, &convert, &decoder})
        way->print();
    if (hdrBytes != sdrBytes)
        std::printf(
            "  Ultra HDR / SDR alone: time %6.3f (target at most 1.25), size %6.3f (%lld / %lld bytes)\n",
            run.value() / sdr.value(), double(hdrBytes) / double(sdrBytes), hdrBytes, sdrBytes);
    printRatio("heif-dec", run, heifDec, "  (target: wall at most 1.30)");
    printRatio("vips", run, vips, "");
    printRatio("convert in.heic", run, convert, "");
    printSizes(photo, heifDecWrites);
}

void batch(const QString &name, const QStringList &files, const BareConverter &converter, int rounds)
{
    QProcessEnvironment environment = converter.environment;
    // As the run starts several converters at once: one thread each.
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    const bool heifDecWrites = heifDecWritesJpegOf(files.first());
    MeasuredWay run("conversion run, automatic converters", [&] { return runPass(files); });
    // heif-dec, vips and the bare commands write SDR JPEGs: the run writing them too, beside.
    MeasuredWay sdr("the same with KeepHdr=False", [&] { return runPass(files, nullptr, Decoder, false); });
    MeasuredWay heifDec =
        perCore("xargs -P cores: heif-dec -q 85", HeicSupport::HeifDec, files, heifDecArguments, system);
    MeasuredWay vips =
        perCore("xargs -P cores: vips copy", QStringLiteral("vips"), files, vipsArguments, system);
    MeasuredWay pipe = perCore(
        "xargs -P cores: decoder + converter", DecodePipe, files,
        [&](const QString &file) {
            return QStringList{Decoder, converter.program(), file, jpegBeside(file, QStringLiteral("pipe"))};
        },
        environment);
    if (!heifDecWrites)
        heifDec.skip();
    measureRounds({&run, &sdr, &heifDec, &vips, &pipe}, rounds);
    double longestDelayMs = 0;
    runPass(files, &longestDelayMs);
    std::printf("%s, a batch of %lld, %d usable cores, median of %d rounds:\n", qPrintable(name),
                qlonglong(files.size()), ConverterCapacity::usableCores(), rounds);
    for (const MeasuredWay *way : {&run, &sdr, &heifDec, &vips, &pipe})
        way->print();
    printRatio("KeepHdr=False", run, sdr, "  (the HDR's cost; target: at most 1.25)");
    printRatio("heif-dec per core", run, heifDec, "  (target: wall at most 1.15)");
    printRatio("heif-dec per core, SDR", sdr, heifDec, "");
    printRatio("vips per core", run, vips, "");
    printRatio("bare per core", run, pipe, "");
    std::printf("  longest stretch without event processing during the run: %.1f ms\n", longestDelayMs);
}

qint64 recordedPeak(const QString &record)
{
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

// The 200-megapixel photo through the run, its decoder's peak memory recorded, against heif-dec's; once.
void largePhoto(const QString &folder)
{
    QDir().mkpath(folder);
    const QString photo = folder + QStringLiteral("/IMG_LARGE.HEIC");
    const QSize size(12240, 16320);
    if (!HeicSupport::makeDetailedHeic(photo, size)) {
        std::fprintf(stderr, "Could not make the 200-megapixel photo\n");
        return;
    }
    const QString record = folder + QStringLiteral("/peak.txt");
    qputenv("QUILLMOOR_PEAK_PROGRAM", Decoder.toLocal8Bit());
    qputenv("QUILLMOOR_PEAK_RECORD", record.toLocal8Bit());
    const double runMs = runPass({photo}, nullptr, PeakMemory);
    const qint64 runPeak = recordedPeak(record);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMOOR_PEAK_PROGRAM"), HeicSupport::HeifDec);
    const double heifDecMs = timed(
        PeakMemory,
        {QStringLiteral("-q"), QStringLiteral("85"), photo, jpegBeside(photo, QStringLiteral("heifdec"))},
        environment);
    const qint64 heifDecPeak = recordedPeak(record);
    const qint64 pixels = qint64(size.width()) * size.height();
    std::printf("One 200-megapixel photo (12240x16320, 8-bit 4:2:0), once:\n");
    std::printf("  %-40s %8.1f ms, decoder's peak %lld MB%s\n", "conversion run (decoder + converter)", runMs,
                runPeak >> 20, runMs < 0 ? "  (FAILED)" : "");
    std::printf("  %-40s %8.1f ms, peak %lld MB%s\n", "heif-dec -q 85 in.heic out.jpg", heifDecMs,
                heifDecPeak >> 20, heifDecMs < 0 ? "  (FAILED)" : "");
    std::printf("  run / heif-dec %6.3f; the memory the run counts for the decoder: %lld MB\n",
                runMs / heifDecMs, ConverterCapacity::decoderMemoryFor(pixels) >> 20);
}

// The picture of the photo, written again by heif-enc as an 8-bit and as a 10-bit photo (one piece, no
// tiles): two more photos of the same size and content, coded as other phones and cameras code them.
QList<std::pair<QString, QString>> photosFrom(const QString &photo, const QString &folder)
{
    QList<std::pair<QString, QString>> photos = {
        {QStringLiteral("iPhone photo (4032x3024, Display P3, Exif, tiles)"), photo}};
    const QString png = folder + QStringLiteral("/picture.png");
    if (timed(HeicSupport::HeifDec, {QStringLiteral("--quiet"), photo, png}) < 0)
        return photos;
    const QImage picture(png);
    const QStringList options = {QStringLiteral("-q"), QStringLiteral("80"), QStringLiteral("-p"),
                                 QStringLiteral("preset=fast")};
    const QString eightBit = folder + QStringLiteral("/heif-enc-8bit.heic");
    const QString tenBit = folder + QStringLiteral("/heif-enc-10bit.heic");
    if (HeicSupport::encode(picture, eightBit, options))
        photos.append({QStringLiteral("8-bit heif-enc photo (4032x3024, 4:2:0)"), eightBit});
    if (HeicSupport::encode(picture.convertToFormat(QImage::Format_RGBX64), tenBit,
                            options + QStringList{QStringLiteral("-b"), QStringLiteral("10")}))
        photos.append({QStringLiteral("10-bit heif-enc photo (4032x3024, 4:2:0)"), tenBit});
    return photos;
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
    const bool large = argc > 1 && QByteArray(argv[1]) == "large";
    const int rounds = qMax(5, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7);
    const int batchSize = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 16;
    QTemporaryDir sandbox;
    QDir(sandbox.path()).mkpath(QStringLiteral("temp"));
    qputenv("TEMP", sandbox.filePath(QStringLiteral("temp")).toLocal8Bit());
    if (large) {
        largePhoto(sandbox.filePath(QStringLiteral("large")));
        return 0;
    }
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
    int number = 0;
    for (const auto &[name, file] : photosFrom(photo, sandbox.path())) {
        const QString folder = sandbox.filePath(QStringLiteral("photo%1").arg(++number));
        onePhoto(name, copies(file, folder + QStringLiteral("/one"), 1).first(), converter, rounds);
        std::fflush(stdout);
        batch(name, copies(file, folder + QStringLiteral("/batch"), batchSize), converter, rounds);
        std::fflush(stdout);
    }
    return 0;
}
