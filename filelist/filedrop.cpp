#include "filelist/filedrop.h"

#include "filelist/addfolder.h"
#include "filelist/fileattributes.h"
#include "filelist/filelist.h"
#include "filelist/filelisttexts.h"
#include "foundation/pathhelpers.h"

namespace FileDrop {

void AddDroppedPaths(const QStringList &paths, FileList &list, ErrorReport &report)
{
    for (const QString &path : paths) {
        // Each folder is scanned on its own, so two dropped folders add each one's files once.
        if (FolderExists(path))
            AddFolder::AddFilesInFolderTree(path, FileListTexts::EveryFile, list, report);
        else if (!FileAttributes::isSpecialFile(path))
            list.Add(path);
    }
}

int AddOpenedPaths(const QStringList &paths, FileList &list, ErrorReport &report)
{
    int passedOver = 0;
    for (const QString &path : paths) {
        if (!FolderExists(path)) {
            AddDroppedPaths({path}, list, report);
            continue;
        }
        // The folder's tree as a drop would add it, then its photos alone, in that order.
        FileList found;
        AddFolder::AddFilesInFolderTree(path, FileListTexts::EveryFile, found, report);
        QStringList photos;
        for (const QString &file : found.items()) {
            if (IsPhotoName(file))
                photos.append(file);
            else
                ++passedOver;
        }
        list.Add(photos);
    }
    return passedOver;
}

bool IsPhotoName(const QString &path)
{
    const QString name = GetFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && FileListTexts::PhotoExtensions.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

} // namespace FileDrop
