/*
 * Holds one photo's folder open as a descriptor and opens the photo by name relative to it; open()
 * must come before openPhoto(), and each new open() or the destructor first closes the previous
 * folder.
 */
#include "conversion/photofolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

PhotoFolder::~PhotoFolder()
{
    close();
}

bool PhotoFolder::open(const QString &photoPath)
{
    close();
    const QFileInfo photo(photoPath);
    m_photoName = photo.fileName();
    // A path ending in a slash has no file name, so it counts as a folder.
    if (m_photoName.isEmpty()) {
        errno = EISDIR;
        return false;
    }
    m_fd = ::open(QFile::encodeName(photo.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return m_fd >= 0;
}

int PhotoFolder::openPhoto() const
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    return ::openat(m_fd, QFile::encodeName(m_photoName).constData(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

void PhotoFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
