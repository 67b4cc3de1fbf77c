#pragma once

#include "filelist/fileattributes.h"

#include <QString>

#include <vector>

// One folder's entries as the file system lists them, read straight from the directory, so that a scan
// of a large tree does not pay for file information it never looks at: an entry that the directory calls
// a regular file is taken as one; folders, links and entries of unknown kind are looked at through the
// open folder, links followed.
namespace FolderListing {

enum class EntryType
{
    File,
    Folder,
    Other
};

struct Entry
{
    QString name;   // decoded from the file system's bytes; undecodable bytes become U+FFFD
    EntryType type; // what the entry leads to, links followed; Other for pipes, devices, dangling links
    FileAttributes::FolderId folderId; // for folders
};

// Why a folder could not be listed: no permission to read it, or no such folder (anymore).
enum class Failure
{
    None,
    PermissionDenied,
    PathNotFound,
    Other
};

// Appends the folder's entries in listing order, "." and ".." left out. Entries read before a failure
// are kept.
Failure list(const QString &folder, std::vector<Entry> &entries);

} // namespace FolderListing
