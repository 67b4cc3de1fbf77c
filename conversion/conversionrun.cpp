#include "conversion/conversionrun.h"

#include "app/errortrap.h"
#include "app/texts.h"
#include "app/windowpointer.h"
#include "conversion/conversionfailures.h"
#include "conversion/conversiontexts.h"
#include "conversion/converterprovisioning.h"
#include "conversion/converterresources.h"
#include "conversion/pathhelpers.h"
#include "conversion/progresssink.h"
#include "filelist/filelist.h"
#include "platform/eventpump.h"
#include "platform/shell.h"

#include <QDateTime>
#include <QFileInfo>

using namespace ConverterProvisioning;

namespace {

const QChar Quote = QLatin1Char('"');

// What an output file looked like before its converter ran, to tell whether the converter wrote it.
struct OutputStamp
{
    bool exists = false;
    QDateTime modified;
    qint64 size = 0;

    static OutputStamp of(const QString &path)
    {
        const QFileInfo file(path);
        return {file.isFile(), file.lastModified(), file.size()};
    }

    bool isRewrittenIn(const QString &path) const
    {
        const OutputStamp after = of(path);
        return after.exists && (!exists || after.modified != modified || after.size != size);
    }
};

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

// Loads one resource and places it as a file; false when either step failed (and was reported).
bool provideFile(ErrorTrap &trap, const ConverterResources &resources, int label, int number,
                 const QString &path, bool executable)
{
    QByteArray bytes;
    if (!trap.step(label, [&] { bytes = resources.LoadResData(number); }))
        return false;
    return trap.step(label + 2, [&] { PlaceFile(bytes, path, executable); });
}

} // namespace

struct ConversionRun::Job
{
    explicit Job(ErrorTrap &runTrap) : trap(runTrap) {}

    ErrorTrap &trap;
    QString converterCommand;
    int itemCount = 0;
    QString inputPath;
    QString outputPath;
    QString argumentText;
    int quality = 0;
    bool toolReady = false;
    ConversionFailures failures;
};

ConversionRun::ConversionRun(ConversionContext context)
    : systemBitness(SystemBitness()), m_context(std::move(context))
{
}

void ConversionRun::PushButton2_Click()
{
    if (m_isConverting)
        return;
    ErrorTrap trap(m_context.errorReport, Texts::Location::StartConverting);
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
    trap.step(130, [&] { job.converterCommand = ConverterCommand(); });
    trap.step(132, [&] { job.itemCount = m_context.fileList.Count(); });
    for (int i = 1; i <= job.itemCount; ++i)
        convertItem(job, i);
    trap.step(158, [] { DeleteFileQuietly(ConverterPath()); });
    trap.step(160, [] { DeleteFileQuietly(DelegatesPath()); });
    trap.step(162, [this] { m_context.pointer.set(MousePointer::Default); });
    trap.step(164, [&] { bar.setPosition(0); });
    trap.step(166, [&] { bar.setBarText(ConversionTexts::IdleBarText); });
    trap.step(168, [&] { m_context.shell.message(job.failures.doneMessage(job.itemCount)); });
}

void ConversionRun::provideConverter(Job &job)
{
    const bool is64 = job.trap.test(112, [this] { return systemBitness == QLatin1String("64"); });
    const int label = is64 ? 114 : 122;
    const bool converterPlaced = provideFile(job.trap, m_context.resources, label,
                                             is64 ? Converter64 : Converter32, ConverterPath(), true);
    const bool delegatesPlaced = provideFile(job.trap, m_context.resources, label + 4,
                                             is64 ? Delegates64 : Delegates32, DelegatesPath(), false);
    // A converter folder whose files could not be made ours holds nothing that may be run.
    job.toolReady = converterPlaced && delegatesPlaced;
}

void ConversionRun::convertItem(Job &job, int i)
{
    ErrorTrap &trap = job.trap;
    ProgressSink &bar = m_context.progressBar;
    const ConversionOptions &options = m_context.options;
    job.inputPath.clear();
    job.outputPath.clear();
    // An entry that cannot be read is skipped, not mistaken for the item before it.
    if (!trap.step(134, [&] { job.inputPath = m_context.fileList.Text(i); }))
        return;
    trap.step(136, [&] { bar.setPosition(double(i) / m_context.fileList.Count() * 100.0); });
    trap.step(138, [&] { bar.setBarText(ConversionTexts::ProcessingPrefix + GetFileName(job.inputPath)); });
    trap.step(140, [] { EventPump::yield(); });
    trap.step(142, [this] { m_context.pointer.set(MousePointer::Wait); });
    const bool option1 = trap.test(144, [&] { return options.option1Selected(); });
    // With option 2, and also with neither option selected, the JPEG goes beside its original.
    trap.step(option1 ? 146 : 150, [&] {
        job.outputPath = OutputPath(job.inputPath, option1, option1 ? options.outputFolder() : QString());
    });
    trap.step(152, [&] {
        job.quality = options.quality();
        job.argumentText = ArgumentText(job.inputPath, job.quality, job.outputPath);
    });
    trap.step(154, [&] { runConverter(job); });
}

void ConversionRun::runConverter(Job &job)
{
    const QString fileName = GetFileName(job.inputPath);
    if (!job.toolReady) {
        job.failures.add(fileName, QString());
        return;
    }
    // A listed JPEG would be written over itself: re-encoded at the slider's quality, its original lost.
    if (isSameFile(job.inputPath, job.outputPath)) {
        job.failures.add(fileName, ConversionTexts::OutputIsOriginal);
        return;
    }
    const ProcessCommand command = commandFor(job);
    const QString output = absolute(job.outputPath);
    const OutputStamp before = OutputStamp::of(output);
    if (onCommand)
        onCommand(command);
    ProgressSink &bar = m_context.progressBar;
    ProcessRunner runner;
    runner.RunAndWait(command, 0, &bar, bar.barText(), bar.barPosition(), m_context.fileList.Count());
    const ProcessOutcome &outcome = runner.outcome();
    const bool converted =
        outcome.started && !outcome.crashed && outcome.exitCode == 0 && before.isRewrittenIn(output);
    if (!converted)
        job.failures.add(fileName, ConversionFailures::ReasonFrom(outcome.errorOutput));
}

ProcessCommand ConversionRun::commandFor(const Job &job) const
{
    ProcessCommand command;
    command.program = ConverterPath();
    // Absolute paths and literal file names: a name like "50%d.heic", "a[1].heic", "-x.heic" or
    // "|x.heic" is a file, never an instruction to the converter.
    command.arguments = {QStringLiteral("-define"),    QStringLiteral("filename:literal=true"),
                         absolute(job.inputPath),      QStringLiteral("-quality"),
                         QString::number(job.quality), absolute(job.outputPath)};
    command.commandLine = job.converterCommand + job.argumentText;
    command.environment = QProcessEnvironment::systemEnvironment();
    // The converter reads its delegate file from the folder it was written to.
    command.environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), ConverterFolder());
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

QString ConversionRun::ConverterCommand()
{
    return Quote + ConverterPath() + Quote;
}
