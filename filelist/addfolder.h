#pragma once

#include <QString>
#include <QStringList>

class ErrorReport;
class ErrorTrap;
class FileList;
class Shell;

// Turning folders into list items: the folder-tree scan, the per-folder file listing and their tests, and
// the folder picker that both the folder import and the output-folder button use.
namespace AddFolder {

// The longest folder path (with its trailing separator) and subfolder name the scan accepts, plus one.
constexpr int PathLimit = 260;

// Appends to the list every file matching the wildcard pattern in the folder and in every accepted folder
// below it, level by level: the folder's own files, then its children's, then its grandchildren's.
// Names beginning with "~" and hidden side files are left out. A failed step is reported with the folder
// import command's location; the scan reports its own.
void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorReport &report);
// The same, reporting a failed step through the caller's trap.
void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorTrap &trap);

// Appends to the folder list (each entry ending with a separator) every accepted folder below its
// entries, level by level, each level in listing order; with recurse false only the next level. An entry
// whose subfolders cannot be listed (no permission, gone) is removed. Each folder is visited once, however
// many links lead to it. Lets the window process its events once per folder it looks at.
void GetSubDirectories2016(QStringList &folders, bool recurse, ErrorReport &report);

// The bare names of the files in one folder that match a wildcard pattern (case-insensitive, "*" and "?",
// "*.*" matching every name), in listing order (by name upper-cased, as NTFS sorts); hidden files included;
// only names for which FileExists holds.
QStringList GetFilesInFolder(const QString &folder, const QString &pattern);

// True when the path names a regular file that can be looked at (stat'ed), links followed; not a folder,
// pipe, socket or device, nor a name in a folder that can be listed but not searched. Never fails.
bool FileExists(const QString &path);

// True when a folder name holds a control character, "?", a character from 127 to 159, or bytes that
// are not valid text (U+FFFD); such folders are passed over.
bool HasOddChars(const QString &name);

// The modal folder chooser: the chosen folder's full path, the root as itself and any other folder
// without a trailing separator; empty text when the user cancels.
QString BrowseForFolder(Shell &shell, const QString &title, const QString &initialFolder);

} // namespace AddFolder
