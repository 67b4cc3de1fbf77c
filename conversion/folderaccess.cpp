/*
 * Opens a folder by walking its path through descriptors, refusing it when anyone but this user or
 * root could rename entries in it or in a folder above it, and offers descriptor-relative helpers
 * for emptying, removing, naming and closing. FolderWalk holds one descriptor at a time and hands
 * the last one to the caller, who owns it from then on.
 */
#include "conversion/folderaccess.h"

#include "conversion/conversiontexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxLinks = 40;
// Folder levels removeContentsAt enters below the one being emptied; deeper folders and their
// contents stay.
constexpr int MaxDepth = 32;

// Why a folder lets others rename its entries; empty when only this user or root can.
QString openToOthers(const struct stat &status, const QString &shown)
{
    // The sticky bit lets only an entry's owner rename it, so a root-owned 1777 folder passes both
    // checks, while a 0775 folder of this user is refused for its group write bit.
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return ConversionTexts::FolderOfAnotherUser.arg(shown);
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
        return ConversionTexts::FolderOpenToOthers.arg(shown);
    return QString();
}

// Walks a path one component at a time from the root, checking every folder it enters; a link is read
// and its target walked the same way.
class FolderWalk
{
public:
    explicit FolderWalk(QString *reason) : m_reason(reason) {}
    ~FolderWalk()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The folder open as an O_PATH descriptor; -1 when it cannot be reached or is not fit.
    int open(const QString &folder)
    {
        // A relative folder is made absolute, so every walk starts at the root; the leading "/"
        // leaves an empty first part, which is skipped below.
        QStringList pending = absolute(folder).split(QLatin1Char('/'));
        if (!enterRoot())
            return -1;
        int links = 0;
        while (!pending.isEmpty()) {
            const QString part = pending.takeFirst();
            if (part.isEmpty() || part == QLatin1String("."))
                continue;
            const QByteArray name = QFile::encodeName(part);
            struct stat status = {};
            if (::fstatat(m_fd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                return refuse(errno == ENOENT ? ConversionTexts::FolderMissing.arg(below(part))
                                              : failed(below(part), errno));
            if (S_ISLNK(status.st_mode)) {
                if (++links > MaxLinks)
                    return refuse(failed(below(part), ELOOP));
                const QString target = linkTarget(name);
                // The target's parts go before the remaining ones: a link "b" pointing to "c/d"
                // while walking "/a/b/e" leaves "c", "d", "e" to walk on from "/a".
                pending = target.split(QLatin1Char('/')) + pending;
                if (target.startsWith(QLatin1Char('/')) && !enterRoot())
                    return -1;
                continue;
            }
            if (!S_ISDIR(status.st_mode))
                return refuse(ConversionTexts::NotAFolder.arg(below(part)));
            // ".." moves up from the folder held, so "/home/a" is shown as "/home".
            const QString shown = part == QLatin1String("..") ? QFileInfo(m_shown).path() : below(part);
            // O_NOFOLLOW makes the open fail if the entry was replaced by a link after fstatat
            // looked at it.
            if (!enter(::openat(m_fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                       shown))
                return -1;
        }
        // The caller takes the descriptor; leaving -1 behind keeps the destructor from closing it.
        return std::exchange(m_fd, -1);
    }

private:
    static QString absolute(const QString &folder)
    {
        return folder.startsWith(QLatin1Char('/')) ? folder : QDir::currentPath() + QLatin1Char('/') + folder;
    }

    static QString failed(const QString &shown, int error)
    {
        return shown + QStringLiteral(": ") + FolderAccess::systemError(error);
    }

    QString below(const QString &part) const
    {
        return m_shown.endsWith(QLatin1Char('/')) ? m_shown + part : m_shown + QLatin1Char('/') + part;
    }

    QString linkTarget(const QByteArray &name) const
    {
        QByteArray target(4096, '\0');
        const ssize_t length = ::readlinkat(m_fd, name.constData(), target.data(), size_t(target.size()));
        return QFile::decodeName(target.left(length > 0 ? length : 0));
    }

    bool enterRoot() { return enter(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC), QStringLiteral("/")); }

    // Moves into the folder open as `fd` when nobody else can rename entries in it.
    bool enter(int fd, const QString &shown)
    {
        if (fd < 0)
            return deny(failed(shown, errno));
        // The previous folder is let go before the new one is checked; on a refusal the new
        // descriptor stays in m_fd and the destructor closes it.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        m_shown = shown;
        struct stat status = {};
        if (::fstat(fd, &status) != 0)
            return deny(failed(shown, errno));
        const QString why = openToOthers(status, shown);
        return why.isEmpty() || deny(why);
    }

    // Always -1, with the reason kept.
    int refuse(const QString &why)
    {
        if (m_reason)
            *m_reason = why;
        return -1;
    }

    bool deny(const QString &why)
    {
        refuse(why);
        return false;
    }

    QString *m_reason;
    int m_fd = -1;
    QString m_shown;
};

} // namespace

namespace FolderAccess {

int openFitFolder(const QString &folder, QString *reason)
{
    if (folder.isEmpty()) {
        if (reason)
            *reason = ConversionTexts::FolderMissing.arg(folder);
        return -1;
    }
    FolderWalk walk(reason);
    return walk.open(folder);
}

namespace {

void removeContentsAt(int folderFd, int depth)
{
    // An O_PATH descriptor cannot be listed, so the folder is reopened readable here; fdopendir
    // takes that descriptor and closedir closes it.
    DIR *listing = ::fdopendir(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return;
    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // unlinkat without AT_REMOVEDIR removes a link itself, never what it points at, and refuses a folder.
        if (::unlinkat(folderFd, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth >= MaxDepth)
            continue;
        // Reached only for an entry unlinkat refused as a folder (EISDIR or EPERM) above the depth
        // bound; O_NOFOLLOW keeps a link put in its place from being entered.
        const int inner = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            continue;
        // Emptied first because AT_REMOVEDIR removes only an empty folder; any failure just leaves
        // that entry.
        removeContentsAt(inner, depth + 1);
        ::close(inner);
        ::unlinkat(folderFd, name, AT_REMOVEDIR);
    }
    ::closedir(listing);
}

} // namespace

void removeContents(int folderFd)
{
    removeContentsAt(folderFd, 0);
}

bool removeFolderIfSame(int baseFd, const QByteArray &name, const struct stat &folder)
{
    struct stat named = {};
    // Same device and inode shows the entry is still that folder: a folder or link renamed into
    // its place since `folder` was taken is left alone.
    if (::fstatat(baseFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
        named.st_dev != folder.st_dev || named.st_ino != folder.st_ino)
        return false;
    return ::unlinkat(baseFd, name.constData(), AT_REMOVEDIR) == 0;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QByteArray randomName(const QByteArray &prefix, const QByteArray &suffix)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = prefix;
    // sizeof counts the terminating zero, so the bound is 62 and only listed characters come out;
    // six give 62^6, about 5.7e10, names.
    for (int i = 0; i < 6; ++i)
        name += Letters[QRandomGenerator::system()->bounded(int(sizeof(Letters) - 1))];
    return name + suffix;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace FolderAccess
