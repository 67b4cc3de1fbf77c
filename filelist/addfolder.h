#pragma once

#include <QString>
#include <QStringList>

class ErrorReport;
class FileList;
class Shell;

// Turning folders into list items: the folder-tree scan, the per-folder file listing and their tests.
namespace AddFolder {

// Appends to the list every file matching the wildcard pattern in the folder and in every accepted folder
// below it, level by level: the folder's own files, then its children's, then its grandchildren's.
void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorReport &report);

// The bare names of the files in one folder that match a wildcard pattern (case-insensitive, "*" and "?",
// "*.*" matching every name), in listing order; hidden files included, folders excluded.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern);

// True when the path names an existing file that is not a folder; never fails.
bool FileExists(const QString &path);

} // namespace AddFolder
