/*
 * Builds a windowless ConversionRun for tests. It gives the run a TEMP folder inside the sandbox
 * and converter resources, and its options read the fixture's fields through lambdas, so a test
 * can change them after construction. The helpers list inputs and read back what the run left in
 * that folder.
 */
#include "conversionrunfixture.h"

#include "conversion/converterresources.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

ConversionRunFixture::ConversionRunFixture(const QString &converterFile)
{
    QDir(sandbox.path()).mkpath(QStringLiteral("temp"));
    // The folder is made before TEMP points at it. The guard restores the earlier value, or unsets
    // TEMP, when the fixture is destroyed.
    temp = std::make_unique<EnvironmentGuard>("TEMP", tempFolder().toLocal8Bit());
    if (converterFile.isEmpty())
        resources = std::make_unique<EmbeddedConverterResources>();
    else
        resources =
            std::make_unique<FileConverterResources>(converterFile, QStringLiteral(EMBEDDED_DELEGATES_FILE));
    ConversionOptions options;
    // Each lambda captures this and reads the field when the run asks. This works because run is
    // declared after the fields and is destroyed before them.
    options.option1Selected = [this] { return option1; };
    options.option2Selected = [this] { return option2; };
    options.outputFolder = [this] { return text1; };
    options.quality = [this] { return quality; };
    options.jobs = [this] { return jobs; };
    options.keepFileDate = [this] { return keepFileDate; };
    options.keepHdr = [this] { return keepHdr; };
    run = std::make_unique<ConversionRun>(
        ConversionContext{fileList, options, bar, pointer, shell, report, *resources});
    run->decoderProgram = QStringLiteral(QUILLMOOR_DECODER_PATH);
    // The command is appended before the test's hook runs, so the hook already finds it in
    // commands.
    run->onCommand = [this](const ProcessCommand &command) {
        commands.append(command);
        if (onCommand)
            onCommand(command);
    };
}

QString ConversionRunFixture::folder(const QString &relative) const
{
    QDir(sandbox.path()).mkpath(relative);
    return path(relative);
}

QString ConversionRunFixture::addPicture(const QString &relative, QSize size)
{
    const QString picture = path(relative);
    QDir().mkpath(QFileInfo(picture).absolutePath());
    fileList.Add(picture);
    if (ConversionSupport::makePicture(picture, size))
        return picture;
    qWarning("Could not make %s", qPrintable(picture));
    return QString();
}

QString ConversionRunFixture::addInput(const QString &relative, const QByteArray &content)
{
    const QString input = path(relative);
    fileList.Add(input);
    if (TestFiles::writeFile(input, content))
        return input;
    qWarning("Could not make %s", qPrintable(input));
    return QString();
}

QStringList ConversionRunFixture::converterFolderFiles() const
{
    return QDir(tempFolder())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList ConversionRunFixture::runFolderFiles() const
{
    QStringList files;
    // Only folders named quillmoor-run-* count, one level deep. Names from several run folders are
    // joined, so the same name can appear twice.
    const QStringList folders = QDir(tempFolder()).entryList({QStringLiteral("quillmoor-run-*")}, QDir::Dirs);
    for (const QString &folder : folders)
        files += QDir(tempFolder() + QLatin1Char('/') + folder).entryList(QDir::Files);
    return files;
}

FileConverterResources *ConversionRunFixture::fileResources() const
{
    // Null when the embedded converter is used, because the cast fails.
    return dynamic_cast<FileConverterResources *>(resources.get());
}
