#pragma once

#include "conversion/converterlimits.h"
#include "conversion/photodecoder.h"
#include "conversion/processrunner.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class ConverterResources;
class ErrorReport;
class ErrorTrap;
class FileList;
class ProgressSink;
class RunFolder;
class Shell;
class WindowPointer;
struct ConversionItem;

// The output choices, read afresh for every item as the window shows them at that moment.
struct ConversionOptions
{
    std::function<bool()> option1Selected; // "Save results to this folder:"
    std::function<bool()> option2Selected; // "Save results in folder of original file"
    std::function<QString()> outputFolder; // Text1
    std::function<int()> quality;          // Slider1
    // How many converters may run at once; 0 (or none given) lets the run choose one per core.
    std::function<int()> jobs;
    // Whether each JPEG keeps its photo's modification time (the KeepFileDate setting); yes when none given.
    std::function<bool()> keepFileDate;
    // Whether a photo with a gain map becomes an Ultra HDR JPEG (the KeepHdr setting); yes when none given.
    std::function<bool()> keepHdr;
};

// What a conversion run reaches of the window.
struct ConversionContext
{
    FileList &fileList;
    ConversionOptions options;
    ProgressSink &progressBar;
    WindowPointer &pointer;
    Shell &shell;
    ErrorReport &errorReport;
    const ConverterResources &resources;
};

// "Start Converting": runs the converter for every listed file while the window stays responsive, several
// files at once where the machine has the cores and the memory for it, and tells at the end which files
// could not be converted. What the window shows goes item by item in list order, whichever converter
// ends first.
class ConversionRun
{
public:
    explicit ConversionRun(ConversionContext context);
    ~ConversionRun();

    void start();
    // True from the start of a run to its end; a second start in between does nothing.
    bool IsConverting() const { return m_isConverting; }
    // During a run, asks whether to stop it (Escape in the window); on Yes the items under way are finished
    // and put in place, no further item starts, and the closing message names the items not converted.
    void askToStop();
    // Stops the run as askToStop's Yes does; nothing when no run is going on.
    void requestStop();

    // "64" selects the 64-bit converter resources, anything else the 32-bit ones.
    QString systemBitness;
    // Told of every converter command just before it runs.
    std::function<void(const ProcessCommand &)> onCommand;
    // The photo decoder: the program's own, beside its executable.
    QString decoderProgram;
    DecoderLimits decoderLimits;
    ConverterLimits converterLimits;
    // Told of every photo whose decoder has just started, by its path (for tests that act at that moment).
    std::function<void(const QString &)> onDecoderStarted;
    // How long the wait for an item sleeps at most between looks at the window's events; the bar's count
    // and creep go by these polls.
    int pollIntervalMs = 100;

    // The output path of one input: the chosen folder (option 1) or the input's own folder, the input's
    // name without its last extension and without leading dots, ".jpg".
    static QString OutputPath(const QString &inputPath, bool option1, const QString &outputFolder);
    // Everything of the command line after the converter: the quoted input, the quality, the quoted output.
    static QString ArgumentText(const QString &inputPath, int quality, const QString &outputPath);
    // The converter's path in a run's converter folder, in double quotes, as the command line begins.
    static QString ConverterCommand(const QString &converterFolder);

private:
    struct Job;
    using ItemPointer = std::unique_ptr<ConversionItem>;

    void convertAll(Job &job);
    void provideConverter(Job &job);
    void provideFile(Job &job, int label, int number, const QString &name, bool executable);
    void provideCoders(Job &job, int label);
    void convertItem(Job &job, int i);
    bool skipIfStopped(Job &job, const ConversionItem &item);
    void showItem(Job &job, int i, const ConversionItem &item);
    ItemPointer readItem(Job &job, int i);
    void begin(Job &job, ConversionItem &item);
    // Reads the output options into the item; true when its JPEG goes beside its original.
    bool chooseOutput(Job &job, ConversionItem &item);
    void launch(Job &job, ConversionItem &item);
    void waitFor(Job &job, ConversionItem &item);
    void serve(Job &job);
    void launchReady(Job &job);
    void startMore(Job &job);
    bool hasRoomFor(const Job &job, const ConversionItem &item) const;
    bool keepsHdr() const;
    void finish(Job &job, ConversionItem &item);

    ConversionContext m_context;
    bool m_isConverting = false;
    bool m_stopRequested = false;
};
