/*
 * Prepares a run folder so that every converter stays inside it. provideCoders links the allowed
 * system coder modules into a private subfolder. policyFor puts the run folder first in the policy
 * as the temporary path. setEnvironment points the converter's configuration, temporary and module
 * paths at the folder, reached through its descriptor. A failing system call throws StepFailure
 * naming the path and the system's error text.
 */
#include "conversion/converterfolder.h"

#include "conversion/folderaccess.h"
#include "conversion/runfolder.h"
#include "foundation/errortrap.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ConverterFolder {

namespace {

// Where the system's ImageMagick keeps its coder modules (found when the program was built).
const QString SystemCoderPath = QStringLiteral(QUILLMOOR_CONVERTER_CODER_PATH);

// Never returns: the StepFailure it throws names the file by its path within the folder.
void fail(const RunFolder &folder, const QString &name, int error)
{
    throw StepFailure(QStringLiteral("%1: %2").arg(folder.filePath(name), FolderAccess::systemError(error)));
}

} // namespace

QStringList coderModules()
{
    return {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("meta"),
            QStringLiteral("png"), QStringLiteral("pnm"), QStringLiteral("tiff"), QStringLiteral("webp")};
}

QByteArray policyFor(const RunFolder &folder, const QByteArray &policy)
{
    // A leading newline and two spaces of indentation keep the inserted rule on its own line
    // inside the map.
    const QByteArray rule = "\n  <policy domain=\"resource\" name=\"temporary-path\" value=\"" +
                            QFile::encodeName(folder.descriptorPath()) + "\"/>";
    QByteArray own = policy;
    const qsizetype start = own.indexOf("<policymap>");
    // The rule goes right after the opening tag; sizeof counts the terminating null, hence the
    // minus one (11 characters). With the tag at offset 40, the rule goes in at 51. A policy
    // without the tag comes back unchanged.
    return start < 0 ? own : own.insert(start + qsizetype(sizeof "<policymap>" - 1), rule);
}

void provideCoders(const RunFolder &folder)
{
    const QByteArray name = QFile::encodeName(CodersFolderName);
    // Mode 0700 leaves the subfolder to its owner alone. mkdirat fails when the name already
    // exists, so a folder gets its coder subfolder only once.
    if (::mkdirat(folder.descriptor(), name.constData(), 0700) != 0)
        fail(folder, CodersFolderName, errno);
    // O_NOFOLLOW with O_DIRECTORY opens the subfolder made just now, not a link put in its place.
    // The descriptor is only the base for the links below.
    const int coders =
        ::openat(folder.descriptor(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (coders < 0)
        fail(folder, CodersFolderName, errno);
    for (const QString &module : coderModules()) {
        // The module's description file; it names the module's own file beside it in the system's folder.
        const QString file = module + QStringLiteral(".la");
        const QByteArray target = QFile::encodeName(SystemCoderPath + QLatin1Char('/') + file);
        if (::symlinkat(target.constData(), coders, QFile::encodeName(file).constData()) != 0) {
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(coders);
            fail(folder, CodersFolderName + QLatin1Char('/') + file, error);
        }
    }
    ::close(coders);
}

void setEnvironment(const RunFolder &folder, QProcessEnvironment &environment)
{
    const QString own = folder.descriptorPath();
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), own);
    environment.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), own);
    // Anything else in it that makes a temporary file looks there too.
    environment.insert(QStringLiteral("TMPDIR"), own);
    // Only the modules linked into the subfolder can be found there.
    environment.insert(QStringLiteral("MAGICK_CODER_MODULE_PATH"), folder.descriptorPath(CodersFolderName));
}

} // namespace ConverterFolder
