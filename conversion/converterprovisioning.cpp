#include "conversion/converterprovisioning.h"

#include "app/errortrap.h"
#include "conversion/conversiontexts.h"
#include "conversion/pathhelpers.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ConverterProvisioning {

namespace {

QString privateFolder()
{
#ifdef Q_OS_UNIX
    return QDir::tempPath() + QStringLiteral("/quillmoor-") + QString::number(::geteuid());
#else
    return QDir::toNativeSeparators(QDir::tempPath());
#endif
}

QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

#ifdef Q_OS_UNIX
// Opens the file without following a link and checks what it is; -1 when it is not usable as found.
int openOwnFile(const QString &path, qint64 size, bool executable)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status = {};
    const bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        status.st_uid == ::geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
                        (!executable || (status.st_mode & S_IXUSR) != 0) && status.st_size == size;
    if (usable)
        return fd;
    ::close(fd);
    return -1;
}
#endif

QFileDevice::Permissions ownerOnly(bool executable)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    return permissions;
}

} // namespace

QString SystemBitness()
{
    return QString::number(QSysInfo::WordSize);
}

QString ConverterFolder()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty())
        return temp;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    return privateFolder();
}

QString ConverterPath()
{
    return ConverterFolder() + PathStyle::native().separator + ConverterFileName;
}

QString DelegatesPath()
{
    return ConverterFolder() + PathStyle::native().separator + DelegatesFileName;
}

void PrepareConverterFolder()
{
#ifdef Q_OS_UNIX
    const QString folder = ConverterFolder();
    if (folder != privateFolder())
        return;
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        throw StepFailure(systemErrorText());
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0)
        throw StepFailure(systemErrorText());
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw StepFailure(ConversionTexts::FolderNotPrivate.arg(folder));
    if ((status.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        throw StepFailure(systemErrorText());
#endif
}

bool IsReusable(const QString &path, const QByteArray &bytes, bool executable)
{
#ifdef Q_OS_UNIX
    const int fd = openOwnFile(path, bytes.size(), executable);
    if (fd < 0)
        return false;
    QFile file;
    const bool same =
        file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle) && file.readAll() == bytes;
    if (!file.isOpen())
        ::close(fd);
    return same;
#else
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
#endif
}

void PlaceFile(const QByteArray &bytes, const QString &path, bool executable)
{
    PrepareConverterFolder();
    if (IsReusable(path, bytes, executable))
        return;
    // Written beside the target under a name of its own and renamed over it: whatever was at the path (a
    // link included) is replaced as a whole, and a converter still running from the old file is not hurt.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw StepFailure(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.setPermissions(ownerOnly(executable)))
        throw StepFailure(file.errorString());
    file.close();
#ifdef Q_OS_WIN
    QFile::remove(path);
#endif
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        throw StepFailure(systemErrorText());
    file.setAutoRemove(false);
}

} // namespace ConverterProvisioning
