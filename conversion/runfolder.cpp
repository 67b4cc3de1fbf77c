/*
 * Makes a private scratch folder for one run under the first fit base among several candidates,
 * and removes folders that ended runs left behind. create() tries each base in turn, makes a
 * randomly named folder, forces its mode to 0700 and takes an exclusive flock on a new file
 * inside, held until remove() or close(). Files are then written and removed relative to the
 * folder's descriptor. removeLeftovers() empties only private folders of this user whose lock it
 * can take, so one still locked by a running instance stays.
 */
#include "conversion/runfolder.h"

#include "conversion/conversiontexts.h"
#include "conversion/folderaccess.h"
#include "foundation/errortrap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::function<void(const char *, const QString &)> RunFolder::testHook;

namespace {

const QByteArray Prefix = "quillmoor-run-";
const char *const LockName = ".lock";
// How many random names makeIn tries before it gives up with EEXIST.
constexpr int Attempts = 100;

QString failureText(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, FolderAccess::systemError(error));
}

void notify(const char *moment, const QByteArray &name)
{
    if (RunFolder::testHook)
        RunFolder::testHook(moment, QFile::decodeName(name));
}

// The base under the user's cache folder, made private when it is missing.
QString cacheBase()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quillmoor");
}

void makeCacheBase(const QString &base)
{
    // Makes the parents with default modes, then the base itself as 0700; an existing base is left
    // as it is and judged afterwards by openFitFolder.
    QDir().mkpath(QFileInfo(base).path());
    ::mkdir(QFile::encodeName(base).constData(), 0700);
}

// A run folder's name: the prefix and six letters or digits.
bool isRunFolderName(const QByteArray &name)
{
    static const QRegularExpression pattern(QStringLiteral("^quillmoor-run-[A-Za-z0-9]{6}$"));
    return pattern.match(QString::fromLatin1(name)).hasMatch();
}

QList<QByteArray> runFolderNames(int baseFd)
{
    QList<QByteArray> names;
    // Lists through a fresh descriptor so closedir does not close baseFd; a failed openat gives
    // -1, which fdopendir refuses, so the list comes back empty.
    DIR *listing = ::fdopendir(::openat(baseFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        if (isRunFolderName(entry->d_name))
            names.append(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

// A folder of this user that nobody else may enter, looked at through its descriptor.
bool isPrivateFolder(int fd, struct stat *status)
{
    return ::fstat(fd, status) == 0 && S_ISDIR(status->st_mode) && status->st_uid == ::geteuid() &&
           (status->st_mode & 077) == 0;
}

// The folder's lock, opened relative to it and taken; -1 when there is none of ours or it is held.
int takeLock(int folderFd)
{
    const int lock = ::openat(folderFd, LockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status = {};
    // A link fails to open, and a file that is not regular or whose flock another run holds also
    // gives -1, so the folder is kept.
    if (lock >= 0 && ::fstat(lock, &status) == 0 && S_ISREG(status.st_mode) &&
        ::flock(lock, LOCK_EX | LOCK_NB) == 0)
        return lock;
    if (lock >= 0)
        ::close(lock);
    return -1;
}

// Removes one leftover run folder of the base open as baseFd, when it is ours and its run has ended.
void removeLeftover(int baseFd, const QByteArray &name)
{
    const int fd = ::openat(baseFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status = {};
    // A folder that is not private gets no lock attempt, so it is never emptied.
    const int lock = isPrivateFolder(fd, &status) ? takeLock(fd) : -1;
    if (lock >= 0) {
        FolderAccess::removeContents(fd);
        notify("emptied", name);
        // The lock is released only after the removal, so no other run can take it while the
        // folder is being emptied and removed.
        FolderAccess::removeFolderIfSame(baseFd, name, status);
        ::close(lock);
    }
    ::close(fd);
}

} // namespace

RunFolder::~RunFolder()
{
    remove();
}

QStringList RunFolder::baseCandidates()
{
    QStringList bases;
    // Candidates in order of preference: the TEMP and XDG_RUNTIME_DIR variables when set, then
    // Qt's temporary folder, then the cache base.
    for (const char *name : {"TEMP", "XDG_RUNTIME_DIR"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            bases.append(folder);
    }
    // Qt gives no system temporary folder when TMPDIR names a missing one.
    const QString system = QDir::tempPath();
    if (!system.isEmpty())
        bases.append(system);
    bases.append(cacheBase());
    bases.removeDuplicates();
    return bases;
}

QString RunFolder::unfitReason(const QString &folder)
{
    QString reason;
    const int fd = FolderAccess::openFitFolder(folder, &reason);
    if (fd >= 0)
        ::close(fd);
    return reason;
}

void RunFolder::create()
{
    remove();
    QStringList refusals;
    for (const QString &base : baseCandidates()) {
        // Only the cache base is made when missing; the other bases must already exist.
        if (base == cacheBase())
            makeCacheBase(base);
        QString reason;
        m_baseFd = FolderAccess::openFitFolder(base, &reason);
        if (m_baseFd >= 0)
            reason = makeIn(base);
        if (reason.isEmpty())
            return;
        close();
        refusals.append(QStringLiteral("%1 (%2)").arg(base, reason));
    }
    // Every base was refused: the message lists each as "base (reason)", joined by commas.
    throw StepFailure(ConversionTexts::NoPrivateFolder.arg(refusals.join(QStringLiteral(", "))));
}

QString RunFolder::makeIn(const QString &base)
{
    // A new folder under a name nobody could have chosen in advance.
    int made = -1;
    // Only a name that exists already leads to another try; any other mkdirat error ends the
    // attempts with its own reason.
    for (int attempt = 0; attempt < Attempts && made != 0; ++attempt) {
        m_name = FolderAccess::randomName(Prefix);
        made = ::mkdirat(m_baseFd, m_name.constData(), 0700);
        if (made != 0 && errno != EEXIST)
            return FolderAccess::systemError(errno);
    }
    if (made != 0)
        return FolderAccess::systemError(EEXIST);
    // m_path serves messages and filePath(); the file operations here go through m_fd.
    m_path = QDir::cleanPath(base) + QLatin1Char('/') + QFile::decodeName(m_name);
    m_fd = ::openat(m_baseFd, m_name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status = {};
    if (m_fd < 0 || ::fstat(m_fd, &status) != 0) {
        ::unlinkat(m_baseFd, m_name.constData(), AT_REMOVEDIR);
        return ConversionTexts::FolderNotPrivate.arg(m_path);
    }
    m_device = status.st_dev;
    m_inode = status.st_ino;
    // The umask may have taken bits of its mode: it gets exactly 0700.
    if (::fchmod(m_fd, 0700) != 0 || !isPrivateFolder(m_fd, &status)) {
        remove();
        return ConversionTexts::FolderNotPrivate.arg(m_path);
    }
    // O_EXCL makes the lock file new, so its flock cannot be one another run holds; while held,
    // removeLeftovers of other runs leaves this folder alone.
    m_lock = ::openat(m_fd, LockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        const QString reason = failureText(m_path, errno);
        remove();
        return reason;
    }
    return QString();
}

QString RunFolder::descriptorPath(const QString &name) const
{
    if (m_fd < 0)
        return QString();
    // A path through the open descriptor under /proc, which reaches this folder whatever its own
    // path names now; empty once the folder is closed.
    const QString folder = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    return name.isEmpty() ? folder : folder + QLatin1Char('/') + name;
}

QString RunFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

void RunFolder::writeFile(const QString &name, const QByteArray &bytes, bool executable) const
{
    if (m_fd < 0 || !FolderAccess::isPlainName(name))
        throw StepFailure(failureText(filePath(name), m_fd < 0 ? EBADF : EINVAL));
    const QByteArray encoded = QFile::encodeName(name);
    const mode_t mode = executable ? 0700 : 0600;
    const int fd =
        ::openat(m_fd, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw StepFailure(failureText(filePath(name), errno));
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (qint64 written = 0; error == 0 && written < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count > 0)
            written += count;
        else if (count == 0 || errno != EINTR)
            error = count == 0 ? EIO : errno;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(m_fd, encoded.constData(), 0);
        throw StepFailure(failureText(filePath(name), error));
    }
}

void RunFolder::removeFile(const QString &name) const
{
    if (m_fd >= 0 && FolderAccess::isPlainName(name))
        ::unlinkat(m_fd, QFile::encodeName(name).constData(), 0);
}

void RunFolder::remove()
{
    if (m_fd >= 0) {
        FolderAccess::removeContents(m_fd);
        notify("emptied", m_name);
        struct stat status = {};
        status.st_dev = m_device;
        status.st_ino = m_inode;
        FolderAccess::removeFolderIfSame(m_baseFd, m_name, status);
    }
    close();
}

void RunFolder::close()
{
    for (int *fd : {&m_lock, &m_fd, &m_baseFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_path.clear();
    m_name.clear();
}

void RunFolder::removeLeftovers()
{
    for (const QString &base : baseCandidates()) {
        // Only in a base fit to make run folders in: in any other, a folder named like a leftover may be
        // another user's doing, or be swapped for one while it is emptied.
        const int baseFd = FolderAccess::openFitFolder(base, nullptr);
        if (baseFd < 0)
            continue;
        // Each leftover is judged on its own; names other than the prefix and six letters or
        // digits are never touched.
        for (const QByteArray &name : runFolderNames(baseFd)) {
            notify("listed", name);
            removeLeftover(baseFd, name);
        }
        ::close(baseFd);
    }
}
