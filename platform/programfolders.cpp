/*
 * Finds the program's files from the executable's location. executableFolder() resolves
 * /proc/self/exe, and installedOrBeside() tries a folder given relative to it by a build-time
 * macro, falling back to the executable's own folder.
 */
#include "platform/programfolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The installed folder, relative to the executable's, where it exists; else the executable's own.
QString installedOrBeside(const QString &fromExecutable, const QString &file = QString())
{
    const QString beside = ProgramFolders::executableFolder();
    if (beside.isEmpty())
        return QString();
    const QString installed = QDir::cleanPath(beside + QLatin1Char('/') + fromExecutable);
    const QString wanted = file.isEmpty() ? installed : installed + QLatin1Char('/') + file;
    // With a file name, the installed copy itself must exist. Otherwise the path beside the
    // executable is returned, whether or not that file exists.
    if (QFileInfo::exists(wanted))
        return wanted;
    return file.isEmpty() ? beside : beside + QLatin1Char('/') + file;
}

} // namespace

namespace ProgramFolders {

QString executableFolder()
{
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return executable.isEmpty() ? QString() : QFileInfo(executable).absolutePath();
}

QString applicationFolder()
{
    return installedOrBeside(QStringLiteral(QUILLMOOR_DATA_FROM_BIN));
}

QString decoderProgram()
{
    return installedOrBeside(QStringLiteral(QUILLMOOR_LIBEXEC_FROM_BIN), QStringLiteral("quillmoor-decoder"));
}

} // namespace ProgramFolders
