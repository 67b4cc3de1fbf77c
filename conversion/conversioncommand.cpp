#include "conversion/conversioncommand.h"

#include "conversion/childenvironment.h"
#include "conversion/conversionitem.h"
#include "conversion/convertercapacity.h"
#include "conversion/converterlimits.h"
#include "conversion/converterprovisioning.h"
#include "conversion/runfolder.h"
#include "foundation/pathhelpers.h"

#include <unistd.h>

using ConverterProvisioning::ConverterFileName;

namespace ConversionCommand {

ProcessCommand forItem(const RunSetup &run, const ConversionItem &item, const QStringList &metadataArguments)
{
    ProcessCommand command;
    // The converter and its configuration are reached through the run folder's descriptor, which the
    // converter inherits under the same number.
    command.program = run.folder.descriptorPath(ConverterFileName);
    if (item.isDirect()) {
        // A file that is no HEIF picture is read by the converter itself: the very file the program opened
        // and checked, on its standard input, its format found from its content. No name of it reaches
        // the converter, and "-" is read as a file, never as an instruction.
        command.arguments = QStringList{QStringLiteral("-define"), QStringLiteral("filename:literal=true"),
                                        QStringLiteral("-")};
        command.descriptors.push_back({STDIN_FILENO, item.photo});
    } else {
        // The decoder's pixels come on the standard input.
        command.arguments = QStringList{QStringLiteral("ppm:-")};
        command.descriptors.push_back({STDIN_FILENO, item.decoder->pixelsDescriptor()});
    }
    // The JPEG goes to the standard output: a new file of the program's own, put in place once complete.
    command.arguments << metadataArguments
                      << QStringList{QStringLiteral("-quality"), QString::number(item.quality),
                                     QStringLiteral("jpg:-")};
    command.descriptors.push_back({STDOUT_FILENO, item.output->descriptor()});
    command.descriptors.push_back({run.folder.descriptor(), run.folder.descriptor()});
    command.commandLine = run.converterCommand + item.argumentText;
    command.environment = ChildEnvironment::withHugePageMalloc(run.environment);
    // Several converters at once share the cores between them, one each.
    if (run.maxRunning > 1)
        command.environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    const int threads = run.maxRunning > 1 ? 1 : ConverterCapacity::usableCores();
    command.limits =
        run.limits.forPicture(item.isDirect() ? 0 : item.decoder->header().pixelCount(), threads);
    return command;
}

} // namespace ConversionCommand
