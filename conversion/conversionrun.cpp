#include "conversion/conversionrun.h"

#include "conversion/conversionfailures.h"
#include "conversion/conversionitem.h"
#include "conversion/conversiontexts.h"
#include "conversion/convertercapacity.h"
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
#include "platform/shell.h"

#include <QFileInfo>

#include <sys/stat.h>

using namespace ConverterProvisioning;

namespace {

const QChar Quote = QLatin1Char('"');

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// True when both paths name one existing file, also through links.
bool isSameFile(const QString &path, const QString &other)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

// A path that exists but is no regular file (a pipe would block the converter for ever).
bool isOtherThanRegularFile(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace

struct ConversionRun::Job
{
    explicit Job(ErrorTrap &runTrap) : trap(runTrap), folder(std::make_shared<RunFolder>()) {}
    ~Job();

    ErrorTrap &trap;
    std::shared_ptr<RunFolder> folder;
    bool toolReady = true;
    QString converterCommand;
    QProcessEnvironment environment;
    int itemCount = 0;
    int maxRunning = 1;
    // The next list position to read; every position before it was read (or found unreadable).
    int nextToRead = 1;
    // The items read and not yet shown and finished, by list position.
    std::map<int, ItemPointer> items;
    bool somethingEnded = false;
    OutputNames names;
    ConversionFailures failures;
};

ConversionRun::Job::~Job()
{
    // Only when closing the window cut the run off: converters still at work are not stopped, and their
    // JPEGs are finished as they end.
    for (auto &[position, item] : items) {
        if (item->process && item->output && !item->finished)
            UnfinishedConversions::adopt(std::move(item->process), std::move(item->output), folder);
    }
}

ConversionRun::ConversionRun(ConversionContext context)
    : systemBitness(SystemBitness()), m_context(std::move(context))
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
    job.failures.setRenamedCount(job.names.renamedCount());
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
    // The policy goes with the delegate file's steps; a folder that already failed is not told again.
    if (job.toolReady)
        provideFile(job, label + 4, ConverterPolicy, PolicyFileName, false);
    job.environment = QProcessEnvironment::systemEnvironment();
    // The converter reads its configuration from its own folder, and from nowhere that others can write.
    job.environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), job.folder->path());
}

void ConversionRun::provideFile(Job &job, int label, int number, const QString &name, bool executable)
{
    QByteArray bytes;
    // A converter folder without all of its files runs nothing.
    const bool placed = job.trap.step(label, [&] { bytes = m_context.resources.LoadResData(number); }) &&
                        job.trap.step(label + 2, [&] {
                            if (!job.folder->exists())
                                job.folder->create();
                            job.folder->writeFile(name, bytes, executable);
                        });
    job.toolReady = job.toolReady && placed;
}

void ConversionRun::convertItem(Job &job, int i)
{
    const bool readBefore = i < job.nextToRead;
    if (!readBefore && !job.items.count(i)) {
        ItemPointer item = readItem(job, i);
        if (item)
            job.items.emplace(i, std::move(item));
    }
    const auto found = job.items.find(i);
    // An entry that could not be read is skipped, not mistaken for the item before it.
    if (found == job.items.end())
        return;
    ConversionItem &item = *found->second;
    showItem(job, i, item);
    if (!readBefore)
        chooseOutput(job, item);
    job.trap.step(154, [&] {
        if (!item.process && !item.refused)
            launch(job, item);
        startMore(job);
        waitFor(job, item);
    });
    finish(job, item);
    job.items.erase(found);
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

void ConversionRun::chooseOutput(Job &job, ConversionItem &item)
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
        if (isOtherThanRegularFile(item.inputPath)) {
            item.refused = true;
            item.refusal = ConversionTexts::NotARegularFile;
        } else if (isSameFile(item.inputPath, item.outputPath)) {
            // A listed JPEG would be written over itself: re-encoded at the slider's quality, its original
            // lost.
            item.refused = true;
            item.refusal = ConversionTexts::OutputIsOriginal;
        } else {
            item.outputPath = job.names.claim(item.outputPath);
        }
        item.argumentText = ArgumentText(item.inputPath, item.quality, item.outputPath);
        if (!item.refused)
            item.photo = HeifPhoto::readMetadata(item.inputPath);
        item.memoryNeed = ConverterCapacity::memoryFor(item.photo.pixelCount);
    });
}

void ConversionRun::launch(Job &job, ConversionItem &item)
{
    if (item.refused)
        return;
    if (!job.toolReady) {
        item.refused = true;
        return;
    }
    item.output = std::make_unique<PendingOutput>();
    // The converter still writes its JPEG by name: the new file gets a hidden one.
    if (!item.output->create(absolute(item.outputPath), PendingOutput::FileKind::HiddenName)) {
        item.refused = true;
        item.refusal = item.output->error();
        return;
    }
    QStringList metadataArguments;
    try {
        metadataArguments = item.writeMetadata(*job.folder);
    } catch (const StepFailure &failure) {
        item.refused = true;
        item.refusal = failure.description();
        return;
    }
    const ProcessCommand command = commandFor(job, item, metadataArguments);
    if (onCommand)
        onCommand(command);
    item.process = std::make_unique<RunningProcess>();
    item.process->onEnded = [&job] { job.somethingEnded = true; };
    item.process->start(command);
}

void ConversionRun::startMore(Job &job)
{
    // Items read earlier go first, in list order; a new one is read only when none waits for room.
    for (auto &[position, item] : job.items) {
        if (!item->process && !item->refused) {
            if (!hasRoomFor(job, *item))
                return;
            launch(job, *item);
        }
    }
    while (job.nextToRead <= job.itemCount && job.maxRunning > 1) {
        ItemPointer item = readItem(job, job.nextToRead);
        if (!item)
            continue;
        chooseOutput(job, *item);
        ConversionItem &added = *item;
        job.items.emplace(added.index, std::move(item));
        if (!hasRoomFor(job, added))
            break;
        launch(job, added);
    }
}

bool ConversionRun::hasRoomFor(const Job &job, const ConversionItem &item) const
{
    int running = 0;
    qint64 need = item.memoryNeed;
    for (const auto &[position, other] : job.items) {
        if (other->isRunning()) {
            ++running;
            need += other->memoryNeed;
        }
    }
    if (running == 0)
        return true;
    if (running >= job.maxRunning)
        return false;
    const qint64 available = ConverterCapacity::availableMemory();
    return available < 0 || need <= available;
}

void ConversionRun::waitFor(Job &job, ConversionItem &item)
{
    if (!item.process)
        return;
    ProgressSink &bar = m_context.progressBar;
    ProcessRunner runner;
    ProcessRunner::WaitHooks hooks;
    hooks.woken = [&job] { return job.somethingEnded; };
    hooks.serve = [this, &job] { serve(job); };
    // An item that started before its turn has had its polls already.
    hooks.polls = int(item.process->elapsed() / runner.pollIntervalMs);
    runner.WaitFor(*item.process, &bar, bar.barText(), bar.barPosition(), m_context.fileList.Count(), hooks);
    serve(job);
}

void ConversionRun::serve(Job &job)
{
    job.somethingEnded = false;
    for (auto &[position, item] : job.items) {
        if (item->process && !item->isRunning())
            finish(job, *item);
    }
    startMore(job);
}

void ConversionRun::finish(Job &job, ConversionItem &item)
{
    if (item.finished)
        return;
    item.finished = true;
    const QString fileName = GetFileName(item.inputPath);
    if (!item.process) {
        job.failures.add(item.index, fileName, item.refusal);
        return;
    }
    item.removeMetadata(*job.folder);
    const ProcessOutcome outcome = item.process->outcome();
    const bool exited = outcome.succeeded();
    if (exited && item.output->commit())
        return;
    item.output->discard();
    // The converter names the output when it could not read the photo; libheif says why it could not.
    QString reason = exited ? QString() : item.unreadableReason();
    if (reason.isEmpty())
        reason = ConversionFailures::ReasonFrom(outcome.errorOutput);
    job.failures.add(item.index, fileName, exited && reason.isEmpty() ? item.output->error() : reason);
}

ProcessCommand ConversionRun::commandFor(const Job &job, const ConversionItem &item,
                                         const QStringList &metadataArguments) const
{
    ProcessCommand command;
    command.program = job.folder->filePath(ConverterFileName);
    // Absolute paths and literal file names: a name like "50%d.heic", "a[1].heic", "-x.heic" or
    // "|x.heic" is a file, never an instruction to the converter. It writes a new file of the run's own,
    // which becomes the JPEG only once it is complete.
    command.arguments = QStringList{QStringLiteral("-define"), QStringLiteral("filename:literal=true"),
                                    absolute(item.inputPath)}
                        << metadataArguments
                        << QStringList{QStringLiteral("-quality"), QString::number(item.quality),
                                       item.output->temporaryPath()};
    command.commandLine = job.converterCommand + item.argumentText;
    command.environment = job.environment;
    // Several converters at once share the cores between them, one each.
    if (job.maxRunning > 1)
        command.environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    return command;
}

QString ConversionRun::OutputPath(const QString &inputPath, bool option1, const QString &outputFolder)
{
    const QString folder = option1 ? outputFolder : GetFolderPath(inputPath);
    return CollapseBackslashes(folder + PathStyle::native().separator +
                               RemoveExtension(GetFileName(inputPath)) + QStringLiteral(".jpg"));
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
