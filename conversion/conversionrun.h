#pragma once

#include "conversion/processrunner.h"

#include <QString>

#include <functional>

class ConverterResources;
class ErrorReport;
class FileList;
class ProgressSink;
class Shell;
class WindowPointer;

// The output choices, read afresh for every item as the window shows them at that moment.
struct ConversionOptions
{
    std::function<bool()> option1Selected; // "Save results to this folder:"
    std::function<bool()> option2Selected; // "Save results in folder of original file"
    std::function<QString()> outputFolder; // Text1
    std::function<int()> quality;          // Slider1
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

// "Start Converting": runs the converter once for every listed file, one after the other, while the
// window stays responsive, and tells at the end which files could not be converted.
class ConversionRun
{
public:
    explicit ConversionRun(ConversionContext context);

    void PushButton2_Click();
    // True from the start of a run to its end; a second start in between does nothing.
    bool IsConverting() const { return m_isConverting; }

    // "64" selects the 64-bit converter resources, anything else the 32-bit ones.
    QString systemBitness;
    // Told of every converter command just before it runs.
    std::function<void(const ProcessCommand &)> onCommand;

    // The output path of one input: the chosen folder (option 1) or the input's own folder, the input's
    // name without its last extension, ".jpg".
    static QString OutputPath(const QString &inputPath, bool option1, const QString &outputFolder);
    // Everything of the command line after the converter: the quoted input, the quality, the quoted output.
    static QString ArgumentText(const QString &inputPath, int quality, const QString &outputPath);
    // The converter's path in double quotes, as the command line begins.
    static QString ConverterCommand();

private:
    struct Job;
    void convertAll(Job &job);
    void provideConverter(Job &job);
    void convertItem(Job &job, int i);
    void runConverter(Job &job);
    ProcessCommand commandFor(const Job &job) const;

    ConversionContext m_context;
    bool m_isConverting = false;
};
