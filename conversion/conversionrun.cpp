#include "conversion/conversionrun.h"

#include "conversion/conversioncommand.h"
#include "conversion/conversionfailures.h"
#include "conversion/conversionitem.h"
#include "conversion/conversiontexts.h"
#include "conversion/convertercapacity.h"
#include "conversion/converterfolder.h"
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/outputnames.h"
#include "conversion/progresssink.h"
#include "conversion/runfolder.h"
#include "conversion/unfinishedconversions.h"
#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/texts.h"
#include "foundation/windowpointer.h"
#include "platform/eventpump.h"
#include "platform/programfolders.h"
#include "platform/shell.h"

#include <QFileInfo>

#include <unistd.h>

using namespace ConverterProvisioning;

namespace {

const QChar Quote = QLatin1Char('"');

} // namespace

namespace {

// How far past the item the window shows the run may go on starting items, each with a JPEG waiting for
// its turn to be put in place.
constexpr int MaxItemsAhead = 64;

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// An item has begun once its photo was handed to a decoder, or it was refused: its outcome is on its way.
bool hasBegun(const ConversionItem &item)
{
    return item.decoder || item.process || !item.refusal.isEmpty();
}

// What is written of a resource: the policy names the run folder as the converter's temporary folder.
QByteArray written(const RunFolder &folder, int number, const QByteArray &bytes)
{
    return number == ConverterPolicy ? ConverterFolder::policyFor(folder, bytes) : bytes;
}

} // namespace

struct ConversionRun::Job
{
    explicit Job(ErrorTrap &runTrap)
        : trap(runTrap), folder(std::make_shared<RunFolder>()), names(std::make_shared<OutputNames>())
    {
    }
    ~Job();

    ErrorTrap &trap;
    std::shared_ptr<RunFolder> folder;
    bool toolReady = true;
    // Why the converter folder could not be made ready: every item's reason then.
    QString toolFailure;
    QString converterCommand;
    QProcessEnvironment environment;
    int itemCount = 0;
    int maxRunning = 1;
    // The next list position to read; every position before it was read (or found unreadable).
    int nextToRead = 1;
    // The item the window shows and waits for.
    int shown = 0;
    // The items read and not yet shown and finished, by list position.
    std::map<int, ItemPointer> items;
    bool woken = false;
    std::shared_ptr<OutputNames> names;
    ConversionFailures failures;
};

ConversionRun::Job::~Job()
{
    // Only when closing the window cut the run off: decoders and converters still at work are not
    // stopped, and their JPEGs are put in place as they end; items that had not started converting go.
    for (auto &[position, item] : items) {
        if (item->process || item->stage == ConversionItem::Stage::Converting)
            UnfinishedConversions::adopt(std::move(item), folder, names);
        else if (item->decoder)
            item->decoder->cancel();
    }
}

ConversionRun::ConversionRun(ConversionContext context)
    : systemBitness(SystemBitness()), decoderProgram(ProgramFolders::decoderProgram()),
      m_context(std::move(context))
{
}

ConversionRun::~ConversionRun() = default;

void ConversionRun::start()
{
    if (m_isConverting)
        return;
    ErrorTrap trap(m_context.errorReport, ConversionTexts::StartConvertingLocation);
    // The flag also drops when closing the window cuts the run off.
    struct ClearFlag
    {
        bool &flag;
        ~ClearFlag() { flag = false; }
    } clearFlag{m_isConverting};
    m_stopRequested = false;
    trap.step(102, [this] { m_isConverting = true; });
    const ConversionOptions &options = m_context.options;
    if (!trap.test(104, [this] { return m_context.fileList.Count() > 0; }))
        trap.step(172, [this] { m_context.shell.message(ConversionTexts::NoFilesAdded); });
    else if (!trap.test(106,
                        [&] { return FolderExists(options.outputFolder()) || options.option2Selected(); }))
        trap.step(170, [this] { m_context.shell.message(ConversionTexts::FolderDoesNotExist); });
    else {
        Job job(trap);
        convertAll(job);
    }
    trap.step(174, [this] { m_isConverting = false; });
}

void ConversionRun::askToStop()
{
    if (!m_isConverting || m_stopRequested)
        return;
    // No caption of its own: the question shows the application title.
    if (m_context.shell.askYesNo(ConversionTexts::StopQuestion, QString()))
        requestStop();
}

void ConversionRun::requestStop()
{
    m_stopRequested = m_isConverting;
}

void ConversionRun::convertAll(Job &job)
{
    ErrorTrap &trap = job.trap;
    ProgressSink &bar = m_context.progressBar;
    trap.step(108, [] { EventPump::yield(); });
    trap.step(110, [this] { m_context.pointer.set(MousePointer::Wait); });
    provideConverter(job);
    trap.step(130, [&] { job.converterCommand = ConverterCommand(job.folder->path()); });
    trap.step(132, [&] {
        job.itemCount = m_context.fileList.Count();
        job.maxRunning =
            ConverterCapacity::converterSlots(m_context.options.jobs ? m_context.options.jobs() : 0);
    });
    for (int i = 1; i <= job.itemCount; ++i)
        convertItem(job, i);
    // The converter folder goes with everything in it.
    trap.step(158, [&] { job.folder->remove(); });
    trap.step(162, [this] { m_context.pointer.set(MousePointer::Default); });
    trap.step(164, [&] { bar.setPosition(0); });
    trap.step(166, [&] { bar.setBarText(ConversionTexts::IdleBarText); });
    trap.step(168, [&] {
        m_context.shell.message(job.failures.doneMessage(job.itemCount), job.failures.details());
    });
}

void ConversionRun::provideConverter(Job &job)
{
    const bool is64 = job.trap.test(112, [this] { return systemBitness == QLatin1String("64"); });
    const int label = is64 ? 114 : 122;
    provideFile(job, label, is64 ? Converter64 : Converter32, ConverterFileName, true);
    provideFile(job, label + 4, is64 ? Delegates64 : Delegates32, DelegatesFileName, false);
    // The policy and the coder modules go with the delegate file's steps.
    provideFile(job, label + 4, ConverterPolicy, PolicyFileName, false);
    provideCoders(job, label + 6);
    job.environment = QProcessEnvironment::systemEnvironment();
    if (job.folder->exists())
        ConverterFolder::setEnvironment(*job.folder, job.environment);
}

void ConversionRun::provideCoders(Job &job, int label)
{
    if (!job.toolReady)
        return;
    job.toolReady = job.trap.step(label, [&] {
        try {
            ConverterFolder::provideCoders(*job.folder);
        } catch (const StepFailure &failure) {
            job.toolFailure = failure.description();
            throw;
        }
    });
}

void ConversionRun::provideFile(Job &job, int label, int number, const QString &name, bool executable)
{
    QByteArray bytes;
    // A converter folder without all of its files runs nothing. A folder that could not be made was
    // reported once: the later files are not reported again.
    const bool placed = job.trap.step(label, [&] { bytes = m_context.resources.LoadResData(number); }) &&
                        job.trap.step(label + 2, [&] {
                            if (!job.toolFailure.isEmpty() && !job.folder->exists())
                                return;
                            try {
                                if (!job.folder->exists())
                                    job.folder->create();
                                job.folder->writeFile(name, written(*job.folder, number, bytes), executable);
                            } catch (const StepFailure &failure) {
                                job.toolFailure = failure.description();
                                throw;
                            }
                        });
    if (!placed && job.toolFailure.isEmpty())
        job.toolFailure = ConversionTexts::ResourceNotFound.arg(number);
    job.toolReady = job.toolReady && placed && job.folder->exists();
}

void ConversionRun::convertItem(Job &job, int i)
{
    job.shown = i;
    if (!job.items.count(i)) {
        // An entry that could not be read is skipped, not mistaken for the item before it.
        if (i < job.nextToRead)
            return;
        ItemPointer item = readItem(job, i);
        if (!item)
            return;
        job.items.emplace(i, std::move(item));
    }
    const auto found = job.items.find(i);
    ConversionItem &item = *found->second;
    if (!skipIfStopped(job, item)) {
        showItem(job, i, item);
        job.trap.step(154, [&] {
            if (!hasBegun(item) && !m_stopRequested)
                begin(job, item);
            serve(job);
            waitFor(job, item);
        });
        // The run may have been stopped while the item was shown, before it began.
        if (!skipIfStopped(job, item))
            finish(job, item);
    }
    job.items.erase(found);
}

bool ConversionRun::skipIfStopped(Job &job, const ConversionItem &item)
{
    // A stopped run starts no further item; those under way are finished.
    if (!m_stopRequested || hasBegun(item))
        return false;
    job.failures.addNotStarted(item.index, item.inputPath);
    return true;
}

ConversionRun::ItemPointer ConversionRun::readItem(Job &job, int i)
{
    job.nextToRead = i + 1;
    auto item = std::make_unique<ConversionItem>();
    item->index = i;
    if (!job.trap.step(134, [&] { item->inputPath = m_context.fileList.Text(i); }))
        return nullptr;
    return item;
}

void ConversionRun::showItem(Job &job, int i, const ConversionItem &item)
{
    ErrorTrap &trap = job.trap;
    ProgressSink &bar = m_context.progressBar;
    trap.step(136, [&] { bar.setPosition(double(i) / m_context.fileList.Count() * 100.0); });
    trap.step(138, [&] { bar.setBarText(ConversionTexts::ProcessingPrefix + GetFileName(item.inputPath)); });
    trap.step(140, [] { EventPump::yield(); });
    trap.step(142, [this] { m_context.pointer.set(MousePointer::Wait); });
}

void ConversionRun::begin(Job &job, ConversionItem &item)
{
    if (!job.toolReady) {
        item.refuse(job.toolFailure);
        return;
    }
    // The photo is opened here and read by the decoder alone: what it names cannot change in between.
    if (!item.openPhoto())
        return;
    item.decoder = std::make_unique<PhotoDecoder>();
    item.decoder->onChange = [&job] { job.woken = true; };
    // The photo stays open: a file that is no HEIF picture reaches the converter as this very file.
    if (!item.decoder->start(decoderProgram, item.photo, decoderLimits))
        item.refuse(item.decoder->failureReason());
    else if (onDecoderStarted)
        onDecoderStarted(item.inputPath);
}

bool ConversionRun::chooseOutput(Job &job, ConversionItem &item)
{
    ErrorTrap &trap = job.trap;
    const ConversionOptions &options = m_context.options;
    const bool option1 = trap.test(144, [&] { return options.option1Selected(); });
    // With option 2, and also with neither option selected, the JPEG goes beside its original.
    trap.step(option1 ? 146 : 150, [&] {
        item.outputPath = OutputPath(item.inputPath, option1, option1 ? options.outputFolder() : QString());
    });
    trap.step(152, [&] {
        item.quality = options.quality();
        item.keepFileDate = !options.keepFileDate || options.keepFileDate();
        item.keepHdr = keepsHdr();
        item.argumentText = ArgumentText(item.inputPath, item.quality, item.outputPath);
    });
    return !option1;
}

void ConversionRun::launch(Job &job, ConversionItem &item)
{
    // The options are read as the item's converter starts, as the window shows them at that moment.
    const bool besideOriginal = chooseOutput(job, item);
    if (item.stage == ConversionItem::Stage::Ended || !item.createOutput(besideOriginal))
        return;
    if (item.isDirect() && !item.rewindPhoto())
        return;
    QStringList metadataArguments;
    try {
        metadataArguments = item.writeMetadata(*job.folder);
    } catch (const StepFailure &failure) {
        item.refuse(failure.description());
        return;
    }
    const ProcessCommand command = ConversionCommand::forItem(
        {*job.folder, job.converterCommand, job.environment, job.maxRunning, converterLimits}, item,
        metadataArguments);
    if (onCommand)
        onCommand(command);
    if (item.keepHdr && !item.isDirect())
        item.hdr = std::make_unique<HdrAttachment>(command, job.folder->descriptor(), item.quality);
    item.process = std::make_unique<RunningProcess>();
    item.process->onEnded = [&job] { job.woken = true; };
    const bool started = item.process->start(command);
    // The converter has its own copies of the photo and of the pixel pipe's end now.
    item.closePhoto();
    const int pixels = item.decoder->takePixels();
    if (pixels >= 0)
        ::close(pixels);
    item.stage = ConversionItem::Stage::Converting;
    if (started && !item.isDirect())
        item.decoder->go(item.keepHdr);
    else
        item.decoder->cancel();
}

void ConversionRun::serve(Job &job)
{
    job.woken = false;
    for (auto &[position, item] : job.items) {
        if (!item->update())
            continue;
        if (item->stage == ConversionItem::Stage::Ready) {
            const qint64 pixels = item->decoder->header().pixelCount();
            item->memoryNeed = ConverterCapacity::memoryFor(pixels) +
                               ConverterCapacity::decoderMemoryFor(pixels) +
                               (keepsHdr() ? ConverterCapacity::gainMapMemoryFor(pixels) : 0);
        } else if (item->stage == ConversionItem::Stage::Ended && item->process) {
            item->removeMetadata(*job.folder);
        }
    }
    launchReady(job);
    startMore(job);
}

void ConversionRun::launchReady(Job &job)
{
    // Items whose headers are in start converting in list order, as the memory allows.
    for (auto &[position, item] : job.items) {
        if (item->stage != ConversionItem::Stage::Ready)
            continue;
        if (!hasRoomFor(job, *item))
            return;
        launch(job, *item);
    }
}

void ConversionRun::startMore(Job &job)
{
    // One converter at a time keeps the items strictly one after the other; a stopped run starts none.
    if (job.maxRunning <= 1 || m_stopRequested)
        return;
    for (;;) {
        int running = 0;
        for (const auto &[position, item] : job.items) {
            // An item waiting for memory to convert keeps the next one from starting.
            if (item->stage == ConversionItem::Stage::Ready)
                return;
            running += item->isRunning() ? 1 : 0;
        }
        if (running >= job.maxRunning || job.nextToRead > job.itemCount ||
            job.nextToRead - job.shown > MaxItemsAhead)
            return;
        ItemPointer read = readItem(job, job.nextToRead);
        if (!read)
            continue;
        ConversionItem &item = *read;
        job.items.emplace(item.index, std::move(read));
        begin(job, item);
    }
}

bool ConversionRun::keepsHdr() const
{
    return !m_context.options.keepHdr || m_context.options.keepHdr();
}

bool ConversionRun::hasRoomFor(const Job &job, const ConversionItem &item) const
{
    int converting = 0;
    qint64 need = item.memoryNeed;
    for (const auto &[position, other] : job.items) {
        if (other->stage == ConversionItem::Stage::Converting) {
            ++converting;
            need += other->memoryNeed;
        }
    }
    if (converting == 0)
        return true;
    const qint64 available = ConverterCapacity::availableMemory();
    return available < 0 || need <= available;
}

void ConversionRun::waitFor(Job &job, ConversionItem &item)
{
    // An item refused before it began has nothing to wait for.
    if (!item.decoder && !item.process)
        return;
    ProgressSink &bar = m_context.progressBar;
    ProcessRunner runner;
    runner.pollIntervalMs = pollIntervalMs;
    ProcessRunner::WaitHooks hooks;
    hooks.woken = [&job] { return job.woken; };
    hooks.serve = [this, &job] { serve(job); };
    // An item that started before its turn has had its polls already, up to its end when it has ended.
    hooks.polls = int(item.elapsed() / runner.pollIntervalMs);
    runner.WaitUntil([&item] { return item.stage == ConversionItem::Stage::Ended; }, &bar, bar.barText(),
                     bar.barPosition(), m_context.fileList.Count(), hooks);
    serve(job);
}

void ConversionRun::finish(Job &job, ConversionItem &item)
{
    QString reason = item.failureReason();
    if (reason.isEmpty() && item.output) {
        QString placed;
        OutputNames::TakenBy takenBy = OutputNames::TakenBy::ThisRun;
        if (item.putInPlace(*job.names, &placed, &takenBy)) {
            if (placed != absolute(item.outputPath))
                job.failures.addNumbered(item.index, item.inputPath, placed, takenBy);
            if (item.decoder && item.decoder->header().pictureCount > 1)
                job.failures.addSeveralPictures(item.index, item.inputPath,
                                                int(item.decoder->header().pictureCount));
            if (item.hdr && !item.hdr->note().isEmpty())
                job.failures.addNote(item.index, item.inputPath, item.hdr->note());
            return;
        }
        reason = item.output->error();
    }
    if (item.output)
        item.output->discard();
    job.failures.add(item.index, item.inputPath, reason);
}

QString ConversionRun::OutputPath(const QString &inputPath, bool option1, const QString &outputFolder)
{
    const QString folder = option1 ? outputFolder : GetFolderPath(inputPath);
    // A JPEG nobody sees converted nothing: a name that would begin with a dot (".heic", a hidden photo)
    // loses its leading dots.
    QString name = RemoveExtension(GetFileName(inputPath));
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    if (dots < name.size())
        name.remove(0, dots);
    return CollapseBackslashes(folder + PathStyle::native().separator + name + QStringLiteral(".jpg"));
}

QString ConversionRun::ArgumentText(const QString &inputPath, int quality, const QString &outputPath)
{
    return QStringLiteral(" ") + Quote + inputPath + Quote + QStringLiteral(" -quality ") +
           QString::number(quality) + QStringLiteral(" ") + Quote + outputPath + Quote;
}

QString ConversionRun::ConverterCommand(const QString &converterFolder)
{
    return Quote + converterFolder + PathStyle::native().separator + ConverterFileName + Quote;
}
