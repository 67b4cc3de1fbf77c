#include "conversion/outputnames.h"

#include "conversion/conversiontexts.h"
#include "conversion/pendingoutput.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Names tried for one JPEG, and tries of one name that other files keep taking, before giving up.
constexpr int MaxNumber = 9999;
constexpr int TriesPerName = 3;

struct timespec now()
{
    struct timespec time = {};
    ::clock_gettime(CLOCK_REALTIME, &time);
    return time;
}

bool notLater(const struct timespec &time, const struct timespec &limit)
{
    return time.tv_sec < limit.tv_sec || (time.tv_sec == limit.tv_sec && time.tv_nsec <= limit.tv_nsec);
}

} // namespace

OutputNames::OutputNames() : m_runStart(now()) {}

OutputNames::OutputNames(const struct timespec &runStart) : m_runStart(runStart) {}

OutputNames::Use OutputNames::useOf(int folderFd, const QString &name, dev_t *device, ino_t *inode) const
{
    if (m_written.contains(key(folderFd, name)))
        return Use::Skip;
    struct stat status = {};
    if (::fstatat(folderFd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Use::Free;
    if (device)
        *device = status.st_dev;
    if (inode)
        *inode = status.st_ino;
    // The file's status-change time says when it got there (a file moved or copied in counts from then);
    // the file systems' clock never runs ahead of the run's, so a file of the run's first moments counts
    // as older.
    if (S_ISDIR(status.st_mode) || !notLater(status.st_ctim, m_runStart))
        return Use::Skip;
    return Use::Replace;
}

QString OutputNames::nameFor(int folderFd, const QString &outputPath, bool *replace) const
{
    const QString plain = QFileInfo(outputPath).fileName();
    for (int number = 1; number <= MaxNumber; ++number) {
        const QString name = numbered(plain, number);
        const Use use = useOf(folderFd, name);
        if (use != Use::Skip) {
            if (replace)
                *replace = use == Use::Replace;
            return name;
        }
    }
    return QString();
}

void OutputNames::written(int folderFd, const QString &name)
{
    m_written.insert(key(folderFd, name));
}

bool OutputNames::isNumbered(const QString &name, const QString &outputPath)
{
    return name != QFileInfo(outputPath).fileName();
}

QString OutputNames::numbered(const QString &name, int number)
{
    if (number <= 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const qsizetype end = dot > 0 ? dot : name.size();
    return name.left(end) + QStringLiteral(" (%1)").arg(number) + name.mid(end);
}

bool OutputNames::place(PendingOutput &output, const QString &outputPath, QString *placedPath)
{
    m_error.clear();
    const int folderFd = output.folderDescriptor();
    if (folderFd < 0) {
        m_error = output.error();
        return false;
    }
    const QString plain = QFileInfo(outputPath).fileName();
    for (int number = 1; number <= MaxNumber; ++number) {
        const QString name = numbered(plain, number);
        // A name that another file takes meanwhile is looked at again: it may have gone, or be newer now.
        for (int attempt = 0; attempt < TriesPerName; ++attempt) {
            dev_t device = 0;
            ino_t inode = 0;
            const Use use = useOf(folderFd, name, &device, &inode);
            if (use == Use::Skip)
                break;
            const bool placed = use == Use::Free ? output.commit(name, false)
                                                 : output.commitReplacing(name, device, inode);
            if (placed) {
                written(folderFd, name);
                m_renamed += number > 1 ? 1 : 0;
                if (placedPath)
                    *placedPath = outputPath.left(outputPath.size() - plain.size()) + name;
                return true;
            }
            if (!output.nameTaken()) {
                m_error = output.error();
                return false;
            }
        }
    }
    output.discard();
    m_error = ConversionTexts::NoNameLeft;
    return false;
}

QString OutputNames::claim(const QString &outputPath)
{
    const QString plain = QFileInfo(outputPath).fileName();
    const QString folder = outputPath.left(outputPath.size() - plain.size());
    const QString folderKey = QStringLiteral("path:") + QFileInfo(outputPath).absolutePath().toCaseFolded();
    int number = 1;
    while (m_written.contains(folderKey + QLatin1Char('/') + numbered(plain, number).toCaseFolded()))
        ++number;
    m_written.insert(folderKey + QLatin1Char('/') + numbered(plain, number).toCaseFolded());
    m_renamed += number > 1 ? 1 : 0;
    return folder + numbered(plain, number);
}

QString OutputNames::key(int folderFd, const QString &name) const
{
    struct stat folder = {};
    ::fstat(folderFd, &folder);
    return QStringLiteral("%1:%2/").arg(folder.st_dev).arg(folder.st_ino) + name.toCaseFolded();
}
