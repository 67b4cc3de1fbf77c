#include "filelist/addfolder.h"

#include "filelist/filelist.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

// First version: a plain recursive listing, to be replaced by the level-order scan with its exclusions.
namespace AddFolder {

void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorReport &)
{
    QDirIterator it(folder, {pattern}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.Add(it.next());
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace AddFolder
