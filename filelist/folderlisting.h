#pragma once

#include "filelist/fileattributes.h"

#include <QString>
#include <QStringList>

#include <vector>

class WildcardPattern;

// One folder's entries, read straight from the directory so that a scan of a large tree does not pay for
// file information it never looks at, and given in listing order: the names sorted as NTFS sorts them,
// upper-cased (so "_" and "[" come after the letters), ties broken by the exact name (the order in which
// the photos' own file systems list them; a Linux folder lists its entries in an order that looks random).
namespace FolderListing {

struct Subfolder
{
    QString name; // decoded from the file system's bytes; undecodable bytes become U+FFFD
    FileAttributes::FolderId id;
};

// Why a folder could not be listed: no permission to read it, or no such folder (anymore).
enum class Failure
{
    None,
    PermissionDenied,
    PathNotFound,
    Other
};

// What one reading of a folder found, each part in listing order.
struct Listing
{
    std::vector<Subfolder> subfolders; // links followed; "." and ".." left out
    QStringList files;                 // the names of the files that match the pattern, as `files` gives them
};

// Reads the folder once: its subfolders and, when a pattern is given, its files that match it (a scan that
// is to add those files need not read each folder twice). What was read before a failure is kept.
Failure read(const QString &folder, const WildcardPattern *pattern, Listing &listing);

// The names of the folder's files that match the pattern, in listing order: the entries that can be
// looked at (stat'ed, links followed) and are regular files. Folders, pipes, sockets, devices and dangling
// links are left out, and so is every name of a folder that can be listed but not searched. A name is
// looked at as the list will spell it, so one whose bytes did not decode is left out too, unless a file
// of the decoded name exists.
QStringList files(const QString &folder, const WildcardPattern &pattern);

} // namespace FolderListing
