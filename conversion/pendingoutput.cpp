#include "conversion/pendingoutput.h"

#include "conversion/conversiontexts.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The extension tells the converter to write JPEG; the leading dot keeps the unfinished file out of sight.
const QByteArray TemporaryName = "/.quillmoor-XXXXXX.jpg";
constexpr int SuffixLength = 4;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

} // namespace

PendingOutput::~PendingOutput()
{
    discard();
}

bool PendingOutput::create(const QString &outputPath)
{
    discard();
    m_outputPath = outputPath;
    m_error.clear();
    QByteArray name = QFile::encodeName(QFileInfo(outputPath).absolutePath()) + TemporaryName;
    m_fd = ::mkstemps(name.data(), SuffixLength);
    if (m_fd < 0) {
        m_error = systemError();
        return false;
    }
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    m_temporaryPath = QFile::decodeName(name);
    return true;
}

bool PendingOutput::commit()
{
    if (m_fd < 0)
        return false;
    if (!holdsCompleteJpeg())
        return false;
    if (::fchmod(m_fd, newFileMode()) != 0 || std::rename(QFile::encodeName(m_temporaryPath).constData(),
                                                          QFile::encodeName(m_outputPath).constData()) != 0) {
        fail(systemError());
        return false;
    }
    ::close(m_fd);
    m_fd = -1;
    m_temporaryPath.clear();
    return true;
}

bool PendingOutput::holdsCompleteJpeg()
{
    // The file must still be the one made here: a file put in its place by somebody else is not renamed.
    struct stat own = {};
    struct stat named = {};
    if (::fstat(m_fd, &own) != 0 || ::lstat(QFile::encodeName(m_temporaryPath).constData(), &named) != 0 ||
        own.st_dev != named.st_dev || own.st_ino != named.st_ino) {
        m_error = ConversionTexts::OutputReplaced;
        release();
        return false;
    }
    if (own.st_size == 0) {
        fail(ConversionTexts::OutputEmpty);
        return false;
    }
    // A JPEG starts with its start-of-image marker and ends with its end-of-image marker: a file cut
    // short (a full disk, a converter stopped half-way) lacks the end.
    unsigned char start[3] = {};
    unsigned char end[2] = {};
    if (own.st_size < 5 || !readAt(m_fd, start, 3, 0) || !readAt(m_fd, end, 2, own.st_size - 2) ||
        start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF || end[0] != 0xFF || end[1] != 0xD9) {
        fail(ConversionTexts::OutputIncomplete);
        return false;
    }
    return true;
}

void PendingOutput::setFileTimes(const struct timespec times[2]) { ::futimens(m_fd, times); }

void PendingOutput::fail(const QString &reason)
{
    m_error = reason;
    discard();
}

void PendingOutput::discard()
{
    if (m_fd >= 0) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        ::close(m_fd);
    }
    m_fd = -1;
    m_temporaryPath.clear();
}

void PendingOutput::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_temporaryPath.clear();
}
