#include "conversion/pendingoutput.h"

#include "conversion/conversiontexts.h"
#include "conversion/folderaccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The leading dot keeps an unfinished file out of sight; the extension tells a converter that writes by
// name to write JPEG.
const QByteArray HiddenPrefix = ".quillmoor-";
const QByteArray HiddenSuffix = ".jpg";
constexpr int Attempts = 100;
// What the disk must still have room for, at least, not to count as full.
constexpr off_t RoomNeeded = 64 * 1024;

// The permissions a new file gets from this user's umask, as the converter's own files would.
mode_t newFileMode()
{
    // Read as it is now, without changing it: another thread may be making a file at this moment.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            bool ok = false;
            const uint mask = line.startsWith("Umask:") ? line.mid(6).trimmed().toUInt(&ok, 8) : 0;
            if (ok)
                return mode_t(0666 & ~mask);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mode_t(0666 & ~mask);
}

bool readAt(int fd, unsigned char *bytes, size_t count, off_t offset)
{
    return ::pread(fd, bytes, count, offset) == ssize_t(count);
}

bool isFullDiskError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// The file system cannot give a file a second name (FAT, exFAT).
bool isNoLinkError(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK;
}

bool sameFile(const struct stat &one, const struct stat &other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

} // namespace

PendingOutput::~PendingOutput()
{
    discard();
}

bool PendingOutput::create(const QString &outputPath, FileKind kind)
{
    beginFor(outputPath);
    const QByteArray folder = QFile::encodeName(QFileInfo(outputPath).absolutePath());
    m_folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0)
        return fail(errno);
    return makeFile(kind);
}

bool PendingOutput::create(int folderFd, const QString &outputPath, FileKind kind)
{
    beginFor(outputPath);
    m_folderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (m_folderFd < 0)
        return fail(errno);
    return makeFile(kind);
}

void PendingOutput::beginFor(const QString &outputPath)
{
    discard();
    m_outputPath = outputPath;
    m_error.clear();
    m_nameTaken = false;
}

bool PendingOutput::makeFile(FileKind kind)
{
    if (kind == FileKind::Unnamed && makeUnnamed())
        return true;
    return m_error.isEmpty() && makeHidden();
}

bool PendingOutput::makeUnnamed()
{
    // An unnamed file is given its name through /proc (or AT_EMPTY_PATH, which only root may use).
    if (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0)
        return false;
    m_fd = ::openat(m_folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_fd >= 0)
        return true;
    // File systems without O_TMPFILE say so in several ways; they get a hidden name instead.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
        return false;
    return fail(errno);
}

bool PendingOutput::makeHidden()
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QByteArray name = FolderAccess::randomName(HiddenPrefix, HiddenSuffix);
        m_fd =
            ::openat(m_folderFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_hiddenName = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

QString PendingOutput::temporaryPath() const
{
    if (m_hiddenName.isEmpty())
        return QString();
    return QFileInfo(m_outputPath).absolutePath() + QLatin1Char('/') + QFile::decodeName(m_hiddenName);
}

bool PendingOutput::setFileTimes(const struct timespec times[2])
{
    return m_fd >= 0 && ::futimens(m_fd, times) == 0;
}

bool PendingOutput::commit(const QString &name, bool replace)
{
    return place(QFile::encodeName(name), replace ? Replace : NoReplace, 0, 0);
}

bool PendingOutput::commitReplacing(const QString &name, dev_t device, ino_t inode)
{
    return place(QFile::encodeName(name), ReplaceExpected, device, inode);
}

bool PendingOutput::place(const QByteArray &name, Mode mode, dev_t device, ino_t inode)
{
    m_nameTaken = false;
    if (m_fd < 0)
        return false;
    if (!FolderAccess::isPlainName(QFile::decodeName(name)))
        return fail(EINVAL);
    if (!holdsCompleteJpeg())
        return false;
    // Written to the disk first: a full disk that shows only now is told as such.
    if (::fsync(m_fd) != 0 || ::fchmod(m_fd, newFileMode()) != 0)
        return fail(errno);
    int error = 0;
    Outcome outcome = placeByLink(name, mode, device, inode, &error);
    // No second name on this file system (FAT, exFAT): the hidden name itself is moved, while it is ours.
    if (outcome == Failed && isNoLinkError(error) && isNamed()) {
        if (!isStillOurs(m_hiddenName))
            return fail(ConversionTexts::OutputReplaced);
        outcome = move(m_hiddenName, name, mode, device, inode, &error);
        if (outcome == Placed)
            m_hiddenName.clear();
    }
    m_nameTaken = outcome == Taken;
    if (outcome == Failed)
        return fail(error);
    if (outcome == Placed)
        discard();
    return outcome == Placed;
}

PendingOutput::Outcome PendingOutput::placeByLink(const QByteArray &name, Mode mode, dev_t device,
                                                  ino_t inode, int *error)
{
    // The file is named through its own descriptor, whatever its hidden name holds by now.
    if (mode == NoReplace) {
        *error = linkTo(name);
        return *error == 0 ? Placed : *error == EEXIST ? Taken : Failed;
    }
    // A second name of the file's own, then moved over the name: a rename never writes through a link.
    QByteArray second;
    *error = linkToNewName(&second);
    if (*error != 0)
        return Failed;
    const Outcome outcome = move(second, name, mode, device, inode, error);
    // Given back, the second name is the file's one from now on: a file whose last name went cannot be
    // given a name again.
    if (outcome == Taken)
        adoptName(second);
    else if (outcome == Failed)
        ::unlinkat(m_folderFd, second.constData(), 0);
    return outcome;
}

bool PendingOutput::testWithoutLinks = false;

int PendingOutput::linkTo(const QByteArray &name) const
{
    if (testWithoutLinks)
        return EPERM; // as FAT says
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (::linkat(AT_FDCWD, own.constData(), m_folderFd, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    // Without /proc, root may still name the file through its descriptor.
    if (error == ENOENT && ::linkat(m_fd, "", m_folderFd, name.constData(), AT_EMPTY_PATH) == 0)
        return 0;
    return error;
}

int PendingOutput::linkToNewName(QByteArray *name) const
{
    int error = EEXIST;
    for (int attempt = 0; attempt < Attempts && error == EEXIST; ++attempt) {
        *name = FolderAccess::randomName(HiddenPrefix, HiddenSuffix);
        error = linkTo(*name);
    }
    return error;
}

PendingOutput::Outcome PendingOutput::move(const QByteArray &from, const QByteArray &name, Mode mode,
                                           dev_t device, ino_t inode, int *error) const
{
    const char *source = from.constData();
    const char *target = name.constData();
    struct stat there = {};
    if (mode == NoReplace) {
        if (::renameat2(m_folderFd, source, m_folderFd, target, RENAME_NOREPLACE) == 0)
            return Placed;
        if (errno == EEXIST || (errno != EINVAL && errno != ENOSYS))
            return (*error = errno) == EEXIST ? Taken : Failed;
        // A file system without RENAME_NOREPLACE: looked at just before.
        if (::fstatat(m_folderFd, target, &there, AT_SYMLINK_NOFOLLOW) == 0)
            return Taken;
    } else if (mode == ReplaceExpected) {
        if (::renameat2(m_folderFd, source, m_folderFd, target, RENAME_EXCHANGE) == 0)
            return takeBack(from, name, device, inode);
        if (errno == ENOENT)
            return move(from, name, NoReplace, device, inode, error);
        if (errno != EINVAL && errno != ENOSYS) {
            *error = errno;
            return Failed;
        }
        // A file system without RENAME_EXCHANGE: looked at just before.
        if (::fstatat(m_folderFd, target, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            (there.st_dev != device || there.st_ino != inode))
            return Taken;
    }
    if (::renameat(m_folderFd, source, m_folderFd, target) == 0)
        return Placed;
    *error = errno;
    return Failed;
}

PendingOutput::Outcome PendingOutput::takeBack(const QByteArray &from, const QByteArray &name, dev_t device,
                                               ino_t inode) const
{
    // `from` now holds what was under the name: the file meant to be replaced goes; a file that took its
    // place meanwhile (another run's new JPEG) gets its name back.
    struct stat previous = {};
    if (::fstatat(m_folderFd, from.constData(), &previous, AT_SYMLINK_NOFOLLOW) == 0 &&
        previous.st_dev == device && previous.st_ino == inode) {
        ::unlinkat(m_folderFd, from.constData(), 0);
        return Placed;
    }
    // Should that fail, the JPEG stays in place and the other file under the second name: never removed.
    return ::renameat2(m_folderFd, from.constData(), m_folderFd, name.constData(), RENAME_EXCHANGE) == 0
               ? Taken
               : Placed;
}

bool PendingOutput::holdsCompleteJpeg()
{
    struct stat own = {};
    if (::fstat(m_fd, &own) != 0)
        return fail(errno);
    // A JPEG starts with its start-of-image marker and ends with its end-of-image marker: a file cut
    // short (a full disk, a converter stopped half-way) lacks the end.
    unsigned char start[3] = {};
    unsigned char end[2] = {};
    const bool complete = own.st_size >= 5 && readAt(m_fd, start, 3, 0) &&
                          readAt(m_fd, end, 2, own.st_size - 2) && start[0] == 0xFF && start[1] == 0xD8 &&
                          start[2] == 0xFF && end[0] == 0xFF && end[1] == 0xD9;
    if (complete)
        return true;
    if (diskFull())
        return fail(ConversionTexts::DiskFull);
    return fail(own.st_size == 0 ? ConversionTexts::OutputEmpty : ConversionTexts::OutputIncomplete);
}

bool PendingOutput::diskFull() const
{
    if (m_fd < 0)
        return false;
    struct stat own = {};
    if (::fstat(m_fd, &own) != 0)
        return false;
    // Room asked for beyond the file's end and given back at once; the file's size stays.
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, own.st_size, RoomNeeded) == 0) {
        ::fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, own.st_size, RoomNeeded);
        return false;
    }
    if (isFullDiskError(errno))
        return true;
    struct statvfs disk = {};
    if (::fstatvfs(m_fd, &disk) != 0)
        return false;
    const auto blocks = ::geteuid() == 0 ? disk.f_bfree : disk.f_bavail;
    return off_t(blocks) * off_t(disk.f_frsize) < RoomNeeded;
}

void PendingOutput::adoptName(const QByteArray &name)
{
    if (isNamed() && isStillOurs(m_hiddenName))
        ::unlinkat(m_folderFd, m_hiddenName.constData(), 0);
    m_hiddenName = name;
}

bool PendingOutput::isStillOurs(const QByteArray &name) const
{
    struct stat own = {};
    struct stat named = {};
    return ::fstat(m_fd, &own) == 0 &&
           ::fstatat(m_folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(own, named);
}

bool PendingOutput::fail(int error)
{
    return fail(isFullDiskError(error) ? ConversionTexts::DiskFull : FolderAccess::systemError(error));
}

bool PendingOutput::fail(const QString &reason)
{
    m_error = reason;
    discard();
    return false;
}

void PendingOutput::discard()
{
    // A hidden name goes only while it still names this file (once the JPEG is in place, it is a second
    // name of it): nothing of anybody else is removed.
    if (m_fd >= 0 && isNamed() && isStillOurs(m_hiddenName))
        ::unlinkat(m_folderFd, m_hiddenName.constData(), 0);
    for (int *fd : {&m_fd, &m_folderFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_hiddenName.clear();
}
