#pragma once

#include "conversion/conversionrun.h"
#include "conversionsupport.h"
#include "filelist/filelist.h"
#include "foundation/errortrap.h"
#include "foundation/windowpointer.h"
#include "scriptedshell.h"

#include <QTemporaryDir>

#include <memory>

// A conversion run without a window: a real file list, options the test sets, a recording progress bar,
// scripted dialogs, and a converter folder (TEMP) of its own in a sandbox. The converter is the real one
// the build embeds unless the test names another.
struct ConversionRunFixture
{
    QTemporaryDir sandbox;
    std::unique_ptr<EnvironmentGuard> temp;
    FileList fileList;
    bool option1 = false;
    bool option2 = true;
    QString text1;
    int quality = 85;
    // Converters at once: one unless a test asks for more.
    int jobs = 1;
    bool keepFileDate = true;
    bool keepHdr = true;
    RecordingProgressSink bar;
    WindowPointer pointer;
    ScriptedShell shell;
    ErrorReport report{shell};
    std::unique_ptr<ConverterResources> resources;
    std::unique_ptr<ConversionRun> run;
    // Every converter command of the run, in order.
    QList<ProcessCommand> commands;
    // Runs after a command was recorded, just before the converter starts.
    std::function<void(const ProcessCommand &)> onCommand;

    // With no converter file, the build's embedded converter.
    explicit ConversionRunFixture(const QString &converterFile = QString());

    QString tempFolder() const { return sandbox.filePath(QStringLiteral("temp")); }
    QString path(const QString &relative) const { return sandbox.filePath(relative); }
    // Makes a folder in the sandbox and returns its path.
    QString folder(const QString &relative) const;
    // Makes a HEIC picture with the real converter and lists it; its path, or empty when it could not be
    // made (it is listed all the same).
    QString addPicture(const QString &relative, QSize size = QSize(64, 48));
    // Lists a small file that is no picture (the stand-in converter does not read it, and the photo decoder
    // hands it to the converter as it is); its path, or empty when it could not be made (it is listed all
    // the same).
    QString addInput(const QString &relative, const QByteArray &content = QByteArrayLiteral("heic"));
    // The names of everything in the converter base folder (TEMP).
    QStringList converterFolderFiles() const;
    // The names of the files in the run folders inside it, without the hidden ones.
    QStringList runFolderFiles() const;
    // The converter's test resources, when the test named a converter file.
    FileConverterResources *fileResources() const;
};
