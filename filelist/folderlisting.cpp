#include "filelist/folderlisting.h"

#include "filelist/casefold.h"
#include "filelist/wildcardpattern.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace FolderListing {

namespace {

Failure failureOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Failure::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return Failure::PathNotFound;
    default:
        return Failure::Other;
    }
}

bool isDotOrDotDot(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

using OpenFolder = std::unique_ptr<DIR, int (*)(DIR *)>;

// Closed however the listing ends, also when storing an entry throws.
OpenFolder open(const QString &folder)
{
    return OpenFolder(::opendir(QFile::encodeName(folder).constData()), ::closedir);
}

// Reads every entry but "." and ".."; the error that ended the reading, 0 when it ran to the end.
template <typename Visit> int readEntries(DIR *dir, Visit visit)
{
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isDotOrDotDot(entry->d_name))
            visit(*entry);
        errno = 0;
    }
    return errno;
}

// Listing order: the names upper-cased, then exactly. Upper-casing character by character as the names are
// compared costs far less than upper-casing every name into a copy first, or than a locale's collation.
bool comesBefore(const QString &a, const QString &b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < shorter; ++i) {
        if (a.at(i) == b.at(i))
            continue;
        const char32_t x = upcasedNameUnit(a.at(i));
        const char32_t y = upcasedNameUnit(b.at(i));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

bool isRegularFile(int folderHandle, const char *name)
{
    struct stat info;
    return ::fstatat(folderHandle, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// An entry that may lead to a folder (a folder, a link, or of unknown kind) joins the subfolders when it
// does, looked at through the open folder; true when it did.
bool takeSubfolder(int folderHandle, const dirent &entry, std::vector<Subfolder> &subfolders)
{
    if (entry.d_type != DT_DIR && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    if (::fstatat(folderHandle, entry.d_name, &info, 0) != 0 || !S_ISDIR(info.st_mode))
        return false;
    subfolders.push_back({QFile::decodeName(entry.d_name), {quint64(info.st_dev), quint64(info.st_ino)}});
    return true;
}

// An entry whose name matches joins the files when it is a regular file, looked at as the list will spell
// its name.
void takeFile(int folderHandle, const dirent &entry, const WildcardPattern &pattern, QStringList &files)
{
    const QString name = QFile::decodeName(entry.d_name);
    if (!pattern.matches(name))
        return;
    const bool decoded = !name.contains(QChar::ReplacementCharacter);
    if (isRegularFile(folderHandle, decoded ? entry.d_name : QFile::encodeName(name).constData()))
        files.append(name);
}

} // namespace

Failure read(const QString &folder, const WildcardPattern *pattern, Listing &listing)
{
    const OpenFolder dir = open(folder);
    if (!dir)
        return failureOf(errno);
    const int handle = ::dirfd(dir.get());
    const int error = readEntries(dir.get(), [&](const dirent &entry) {
        if (!takeSubfolder(handle, entry, listing.subfolders) && pattern && entry.d_type != DT_DIR)
            takeFile(handle, entry, *pattern, listing.files);
    });
    std::sort(listing.subfolders.begin(), listing.subfolders.end(),
              [](const Subfolder &a, const Subfolder &b) { return comesBefore(a.name, b.name); });
    std::sort(listing.files.begin(), listing.files.end(), comesBefore);
    return error == 0 ? Failure::None : failureOf(error);
}

QStringList files(const QString &folder, const WildcardPattern &pattern)
{
    Listing listing;
    read(folder, &pattern, listing);
    return listing.files;
}

} // namespace FolderListing
