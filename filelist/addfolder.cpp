#include "filelist/addfolder.h"

#include "filelist/fileattributes.h"
#include "filelist/filelist.h"
#include "filelist/filelisttexts.h"
#include "filelist/folderlisting.h"
#include "filelist/folderscan.h"
#include "filelist/scanpacer.h"
#include "filelist/wildcardpattern.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/texts.h"
#include "platform/shell.h"

#include <QDir>

namespace AddFolder {

namespace {

QChar separator()
{
    return PathStyle::native().separator;
}

// Adds a folder's files in the order of their names, but for names beginning with "~" and hidden side files.
void addFolderFiles(const QString &dir, const QStringList &names, FileList &list, ErrorTrap &trap)
{
    QStringList paths;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = dir + separator() + name;
        // The listing has found each name to be an existing file; only the hidden side files remain to be
        // left out.
        trap.step(136, [&] {
            if (!FileAttributes::isHiddenArchive(path))
                paths.append(CollapseBackslashes(path));
        });
    }
    // Nothing yields between a folder's files, so they join the list in one go: a shown list takes them
    // in far less time than one by one.
    trap.step(136, [&] { list.Add(paths); });
}

} // namespace

void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorReport &report)
{
    ErrorTrap trap(report, FileListTexts::Location::AddFolder);
    AddFilesInFolderTree(folder, pattern, list, trap);
}

void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorTrap &trap)
{
    // No folder is not the root: an empty path would otherwise become the whole file system.
    if (folder.isEmpty())
        return;
    ScanPacer pacer;
    const WildcardPattern wildcard(pattern);
    QStringList folders;
    trap.step(118, [&] { folders = QStringList{folder + separator()}; });
    // The scan reads each folder once, its matching files with its subfolders.
    FolderScan scan(trap.report(), pacer, folders, &wildcard);
    trap.step(120, [&] { scan.pass(folders, true); });
    for (const QString &entry : std::as_const(folders)) {
        // A folder beyond the length limit is not searched, for files neither.
        if (entry.size() >= PathLimit)
            continue;
        const QString dir = entry.chopped(1);
        QStringList names;
        trap.step(126, [&] {
            const std::optional<QStringList> read = scan.filesOf(entry);
            names = read ? *read : GetFilesInFolder(dir, pattern);
        });
        addFolderFiles(dir, names, list, trap);
        // A tree of many files takes a while to add, too.
        pacer.yieldPoint();
    }
}

void GetSubDirectories2016(QStringList &folders, bool recurse, ErrorReport &report)
{
    ScanPacer pacer;
    FolderScan(report, pacer, folders).pass(folders, recurse);
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern)
{
    const QString dir = folder.endsWith(separator()) ? folder : folder + separator();
    return FolderListing::files(dir, WildcardPattern(pattern));
}

bool FileExists(const QString &path)
{
    return FileAttributes::isRegularFile(path);
}

bool HasOddChars(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Characters outside the basic plane are fine; a lone half of a pair counts as undecodable.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t code = c.unicode();
        if (code < 32 || code == u'?' || (code >= 127 && code <= 159) || code == 0xFFFD || c.isSurrogate())
            return true;
    }
    return false;
}

QString BrowseForFolder(Shell &shell, const QString &title, const QString &initialFolder)
{
    QString chosen = shell.chooseFolder(title, initialFolder);
    while (chosen.size() > 1 && (chosen.endsWith(separator()) || chosen.endsWith(QLatin1Char('/'))) &&
           !QDir(chosen).isRoot())
        chosen.chop(1);
    return chosen;
}

} // namespace AddFolder
