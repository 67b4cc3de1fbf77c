#pragma once

#include "conversion/processrunner.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class RunFolder;
struct ConversionItem;
struct ConverterLimits;

// The converter's command for one item: what runs (the converter in the run folder), its arguments, the
// descriptors it is handed, its environment and its limits, and the same command as one line of text.
namespace ConversionCommand {

// What the converters of one run share.
struct RunSetup
{
    const RunFolder &folder;
    // The converter's path as the command line begins (see ConversionRun::ConverterCommand).
    const QString &converterCommand;
    const QProcessEnvironment &environment;
    // How many converters may run at once.
    int maxRunning;
    const ConverterLimits &limits;
};

// The command that converts the item once its JPEG file is made and its decoder has read the photo's header;
// metadataArguments embed the photo's profile, XMP and Exif (see MetadataArguments).
ProcessCommand forItem(const RunSetup &run, const ConversionItem &item, const QStringList &metadataArguments);

} // namespace ConversionCommand
