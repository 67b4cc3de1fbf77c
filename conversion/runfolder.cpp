#include "conversion/runfolder.h"

#include "conversion/conversiontexts.h"
#include "foundation/errortrap.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral("quillmoor-run-");
const QString LockName = QStringLiteral(".lock");

StepFailure systemFailure(const QString &path)
{
    return StepFailure(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

// A folder of this user that nobody else may enter, looked at without following a link.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// Opens a run folder's lock file without following a link; -1 when there is none of ours.
int openLock(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + LockName);
    return ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

RunFolder::~RunFolder()
{
    remove();
}

QString RunFolder::baseFolder()
{
    for (const char *name : {"TEMP", "XDG_RUNTIME_DIR"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            return folder;
    }
    return QDir::tempPath();
}

void RunFolder::create()
{
    remove();
    QByteArray name = QFile::encodeName(baseFolder() + QLatin1Char('/') + Prefix + QStringLiteral("XXXXXX"));
    // mkdtemp makes a new folder of mode 0700 under a name nobody could have chosen in advance.
    if (!::mkdtemp(name.data()))
        throw systemFailure(baseFolder());
    m_path = QFile::decodeName(name);
    if (!isPrivateFolder(name)) {
        m_path.clear();
        throw StepFailure(ConversionTexts::FolderNotPrivate.arg(QFile::decodeName(name)));
    }
    const QByteArray lock = QFile::encodeName(filePath(LockName));
    m_lock = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock < 0 || ::flock(m_lock, LOCK_EX | LOCK_NB) != 0)
        throw systemFailure(filePath(LockName));
}

QString RunFolder::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}

void RunFolder::writeFile(const QString &name, const QByteArray &bytes, bool executable) const
{
    const QByteArray path = QFile::encodeName(filePath(name));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          executable ? 0700 : 0600);
    if (fd < 0)
        throw systemFailure(filePath(name));
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const StepFailure failure = systemFailure(filePath(name));
            ::close(fd);
            ::unlink(path.constData());
            throw failure;
        }
        written += count;
    }
    if (::close(fd) != 0)
        throw systemFailure(filePath(name));
}

void RunFolder::removeFile(const QString &name) const { QFile::remove(filePath(name)); }

void RunFolder::remove()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    if (m_lock >= 0)
        ::close(m_lock);
    m_path.clear();
    m_lock = -1;
}

void RunFolder::removeLeftovers()
{
    const QString base = baseFolder();
    const QStringList names =
        QDir(base).entryList({Prefix + QStringLiteral("??????")}, QDir::Dirs | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QString folder = base + QLatin1Char('/') + name;
        if (!isPrivateFolder(QFile::encodeName(folder)))
            continue;
        // A run that is still going holds its lock; one whose program has ended holds nothing.
        const int lock = openLock(folder);
        if (lock < 0)
            continue;
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            QDir(folder).removeRecursively();
        ::close(lock);
    }
}
