#include "filelist/folderlisting.h"

#include <QFile>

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

// Looks at an entry through the open folder (no walk along the whole path), links followed.
Entry resolve(int folderHandle, const dirent *entry)
{
    Entry result{QFile::decodeName(entry->d_name), EntryType::Other, {0, 0}};
    if (entry->d_type == DT_REG) {
        result.type = EntryType::File;
        return result;
    }
    if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return result;
    struct stat info;
    if (::fstatat(folderHandle, entry->d_name, &info, 0) != 0)
        return result;
    if (S_ISDIR(info.st_mode)) {
        result.type = EntryType::Folder;
        result.folderId = {quint64(info.st_dev), quint64(info.st_ino)};
    } else if (S_ISREG(info.st_mode)) {
        result.type = EntryType::File;
    }
    return result;
}

} // namespace

Failure list(const QString &folder, std::vector<Entry> &entries)
{
    // Closed however the listing ends, also when storing an entry throws.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                   ::closedir);
    if (!dir)
        return failureOf(errno);
    const int handle = ::dirfd(dir.get());
    errno = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        if (!isDotOrDotDot(entry->d_name))
            entries.push_back(resolve(handle, entry));
        errno = 0;
    }
    return errno == 0 ? Failure::None : failureOf(errno);
}

} // namespace FolderListing
