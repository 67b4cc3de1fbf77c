/*
 * Watches one folder with inotify on a thread of its own and hands the name of each new entry to a
 * callback. The constructor opens an inotify descriptor and a pipe, and adds a watch for created
 * and moved-in entries. It starts the thread only when all three succeed. The destructor writes a
 * byte on the pipe to wake the thread's poll, joins the thread, then closes the descriptors. Names
 * are appended to the shared list under the mutex before the callback runs, so seen() can be read
 * from the test's thread meanwhile.
 */
#include "folderattacker.h"

#include <QDir>
#include <QFile>

#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Marks folders the link-swapping callback moved aside. Their rename inside the watched folder
// raises a moved-in event that handle skips by this suffix.
const QString MovedSuffix = QStringLiteral(".moved");

} // namespace

struct FolderAttacker::State
{
    QString folder;
    std::function<void(const QString &)> attack;
    int watch = -1;
    int stop[2] = {-1, -1};
    mutable std::mutex lock;
    QStringList seen;
    std::thread thread;

    void run();
    void handle(const char *buffer, ssize_t length);
};

FolderAttacker::FolderAttacker(const QString &folder, std::function<void(const QString &)> attack)
    : m_state(std::make_unique<State>())
{
    m_state->folder = folder;
    m_state->attack = std::move(attack);
    m_state->watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // When any step fails no thread starts, so isWatching returns false. The destructor still
    // closes whatever descriptors were opened.
    if (m_state->watch < 0 || ::pipe2(m_state->stop, O_CLOEXEC) != 0 ||
        ::inotify_add_watch(m_state->watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) <
            0)
        return;
    // The thread gets the raw State pointer. This holds because the destructor joins the thread
    // before m_state is freed.
    m_state->thread = std::thread([state = m_state.get()] { state->run(); });
}

FolderAttacker::~FolderAttacker()
{
    // The byte written on the pipe makes poll return with the stop end readable, so run returns
    // and the join completes.
    if (m_state->thread.joinable()) {
        const char done = 'x';
        [[maybe_unused]] const ssize_t written = ::write(m_state->stop[1], &done, 1);
        m_state->thread.join();
    }
    for (int fd : {m_state->watch, m_state->stop[0], m_state->stop[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool FolderAttacker::isWatching() const
{
    return m_state->thread.joinable();
}

QStringList FolderAttacker::seen() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->seen;
}

void FolderAttacker::State::run()
{
    pollfd waits[2] = {{watch, POLLIN, 0}, {stop[0], POLLIN, 0}};
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // A failed poll, for example one interrupted by a signal, just waits again.
        if (::poll(waits, 2, -1) < 0)
            continue;
        // The stop pipe is checked before events, so events still pending at shutdown are never
        // handed on.
        if (waits[1].revents)
            return;
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        if (length > 0)
            handle(buffer, length);
    }
}

void FolderAttacker::State::handle(const char *buffer, ssize_t length)
{
    for (const char *at = buffer; at < buffer + length;) {
        const auto *event = reinterpret_cast<const inotify_event *>(at);
        // Each record is the fixed header followed by len bytes of padded name, so the next record
        // starts after both.
        at += sizeof(inotify_event) + event->len;
        // Events without a name concern the watched folder itself, not an entry in it.
        if (event->len == 0)
            continue;
        const QString name = QFile::decodeName(event->name);
        struct stat status = {};
        // The links it made and the folders it moved aside itself are no news.
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // A link the callback makes raises its own creation event. Skipping links and moved-aside
        // names keeps the callback from reacting to its own work.
        if ((::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode)) ||
            name.endsWith(MovedSuffix))
            continue;
        {
            std::lock_guard<std::mutex> guard(lock);
            seen.append(name);
        }
        // The callback runs on the watcher thread, outside the lock.
        attack(name);
    }
}

std::function<void(const QString &)> FolderAttacker::swapForLinkTo(const QString &folder,
                                                                   const QString &target)
{
    // Captures folder and target by value, so the callback stays valid after the caller's strings
    // are gone.
    return [folder, target](const QString &name) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // A file goes; a folder is moved aside, so that its maker finds a link where it made it.
        if (::unlink(path.constData()) != 0)
            ::rename(path.constData(), (path + QFile::encodeName(MovedSuffix)).constData());
        ::symlink(QFile::encodeName(target).constData(), path.constData());
    };
}
