#include "filelist/fileattributes.h"

#include "foundation/pathhelpers.h"

#include <QFile>

#include <sys/stat.h>

namespace FileAttributes {

namespace {

bool statPath(const QString &path, struct stat &info, bool followLinks)
{
    if (path.isEmpty())
        return false;
    // Without the trailing separator, so that lstat tells a link itself rather than what it leads to.
    const QByteArray encoded = QFile::encodeName(WithoutTrailingSeparators(path));
    return (followLinks ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info)) == 0;
}

bool hasHiddenName(const QString &path)
{
    const QString trimmed = WithoutTrailingSeparators(path);
    const qsizetype nameStart = trimmed.lastIndexOf(QLatin1Char('/')) + 1;
    return nameStart < trimmed.size() && trimmed.at(nameStart) == QLatin1Char('.');
}

int typeBits(const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        return Directory;
    return S_ISREG(info.st_mode) ? Archive : 0;
}

} // namespace

std::optional<int> value(const QString &path)
{
    struct stat info;
    if (!statPath(path, info, false))
        return std::nullopt;
    int attributes = hasHiddenName(path) ? Hidden : 0;
    if (S_ISLNK(info.st_mode)) {
        attributes |= ReparsePoint;
        // A link takes the kind of what it leads to; a dangling link is neither folder nor file.
        if (!statPath(path, info, true))
            return attributes;
    }
    return attributes | typeBits(info);
}

bool isHiddenArchive(const QString &path)
{
    // Only a hidden name can have the value; most files are spared the look at the disk.
    return hasHiddenName(path) && value(path) == HiddenArchiveFile;
}

std::optional<FolderId> folderId(const QString &path)
{
    struct stat info;
    if (!statPath(path, info, true) || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderId{quint64(info.st_dev), quint64(info.st_ino)};
}

bool isRegularFile(const QString &path)
{
    struct stat info;
    return statPath(path, info, true) && S_ISREG(info.st_mode);
}

bool isSpecialFile(const QString &path)
{
    struct stat info;
    return statPath(path, info, true) && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

} // namespace FileAttributes
