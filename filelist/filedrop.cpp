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

} // namespace FileDrop
