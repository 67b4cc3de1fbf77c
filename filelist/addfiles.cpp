#include "filelist/addfiles.h"

#include "filelist/filelist.h"
#include "filelist/filelisttexts.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/texts.h"
#include "platform/shell.h"

namespace AddFiles {

namespace {

const QChar Nul(0);

// The folder, ending in its separator, that holds every one of the (absolute) paths.
QString sharedFolder(const QStringList &paths, PathStyle style)
{
    QString folder = GetFolderPath(paths.first(), style);
    for (const QString &path : paths) {
        while (!folder.isEmpty() && !path.startsWith(folder))
            folder = GetFolderPath(folder.chopped(1), style);
    }
    return folder;
}

// A root ("/", "C:\") keeps its separator; any other folder drops it.
QString withoutTrailingSeparator(const QString &folder, PathStyle style)
{
    if (folder.isEmpty())
        return folder;
    const QString trimmed = folder.chopped(1);
    return trimmed.contains(style.separator) ? trimmed : folder;
}

} // namespace

QString DialogResult(const QStringList &paths, PathStyle style)
{
    if (paths.size() <= 1)
        return paths.value(0);
    const QString folder = sharedFolder(paths, style);
    QStringList parts{withoutTrailingSeparator(folder, style)};
    for (const QString &path : paths)
        parts.append(path.mid(folder.size()));
    return parts.join(Nul);
}

bool FitsResultBuffer(const QString &result)
{
    // Every part ends in a NUL; a list of several parts ends in one more.
    const qsizetype terminators = result.contains(Nul) ? 2 : 1;
    return result.size() + terminators <= ResultBufferSize;
}

void AddHeicFiles(Shell &shell, FileList &list, ErrorReport &report)
{
    ErrorTrap trap(report, FileListTexts::Location::AddFiles);
    QString fileName;
    bool fits = true;
    trap.step(104, [&] { fileName.clear(); });
    // The dialog's title, file type and multiple selection (106 to 110) are fixed and go with the call.
    trap.step(112, [&] {
        fileName = DialogResult(shell.openFileNames(DialogTitle, FilterName, FilterPatterns));
        fits = FitsResultBuffer(fileName);
    });
    if (!fits) {
        shell.message(TooManyFiles);
        return;
    }
    if (trap.test(114, [&] { return fileName.isEmpty(); }))
        return;
    QStringList parts;
    trap.step(116, [&] { parts = fileName.split(Nul); });
    if (trap.test(118, [&] { return parts.size() == 1; })) {
        trap.step(120, [&] { list.Add(fileName); });
        return;
    }
    if (!trap.test(124, [&] { return parts.size() > 1; }))
        return;
    QString folder;
    trap.step(126, [&] { folder = parts.at(0); });
    const QChar separator = PathStyle::native().separator;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString path;
        trap.step(136, [&] { path = folder + separator + parts.at(i); });
        trap.step(138, [&] { path = CollapseBackslashes(path); });
        trap.step(140, [&] { list.Add(path); });
    }
}

} // namespace AddFiles
