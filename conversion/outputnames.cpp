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

bool operator<(const struct timespec &one, const struct timespec &other)
{
    return one.tv_sec < other.tv_sec || (one.tv_sec == other.tv_sec && one.tv_nsec < other.tv_nsec);
}

// Now, once the file systems' clock has moved past it. File times are never later than the moment they
// were given, and come from a clock that moves on in ticks of a few milliseconds (or from a finer one, but
// never behind it): every file that got there before this moment has a time no later than it, and every
// file that gets there after it a later one.
struct timespec startingMoment()
{
    struct timespec start = {};
    struct timespec resolution = {};
    ::clock_gettime(CLOCK_REALTIME, &start);
    ::clock_getres(CLOCK_REALTIME_COARSE, &resolution);
    const struct timespec pause = {0, qBound(long(10000), resolution.tv_nsec / 20, long(1000000))};
    struct timespec coarse = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    for (int i = 0; i < 2000 && !(start < coarse); ++i) {
        ::nanosleep(&pause, nullptr);
        ::clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    }
    return start;
}

} // namespace

OutputNames::OutputNames() : m_runStart(startingMoment()) {}

OutputNames::OutputNames(const struct timespec &runStart) : m_runStart(runStart) {}

OutputNames::Use OutputNames::useOf(int folderFd, const QString &name, dev_t *device, ino_t *inode,
                                    TakenBy *takenBy) const
{
    TakenBy holder = TakenBy::ThisRun;
    TakenBy &taken = takenBy ? *takenBy : holder;
    taken = TakenBy::ThisRun;
    if (m_written.contains(folderKey(folderFd) + name.toCaseFolded()))
        return Use::Skip;
    struct stat status = {};
    if (::fstatat(folderFd, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return Use::Free;
    if (device)
        *device = status.st_dev;
    if (inode)
        *inode = status.st_ino;
    // The file's status-change time says when it got there (a file moved or copied in counts from then).
    if (S_ISDIR(status.st_mode) || m_runStart < status.st_ctim) {
        taken = S_ISDIR(status.st_mode) ? TakenBy::Folder : TakenBy::NewerFile;
        return Use::Skip;
    }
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
    m_written.insert(folderKey(folderFd) + name.toCaseFolded());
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

bool OutputNames::place(PendingOutput &output, const QString &outputPath, QString *placedPath,
                        TakenBy *takenBy)
{
    m_error.clear();
    const int folderFd = output.folderDescriptor();
    if (folderFd < 0) {
        m_error = output.error();
        return false;
    }
    // Putting the JPEG in place closes the folder's descriptor: the folder is known by its identity.
    const QString folder = folderKey(folderFd);
    const QString plain = QFileInfo(outputPath).fileName();
    for (int number = 1; number <= MaxNumber; ++number) {
        const QString name = numbered(plain, number);
        // A name that another file takes meanwhile is looked at again: it may have gone, or be newer now.
        for (int attempt = 0; attempt < TriesPerName; ++attempt) {
            dev_t device = 0;
            ino_t inode = 0;
            TakenBy holder = TakenBy::ThisRun;
            const Use use = useOf(folderFd, name, &device, &inode, &holder);
            if (use == Use::Skip) {
                // The plain name's holder is why the JPEG gets a number.
                if (number == 1 && takenBy)
                    *takenBy = holder;
                break;
            }
            const bool placed =
                use == Use::Free ? output.commit(name, false) : output.commitReplacing(name, device, inode);
            if (placed) {
                m_written.insert(folder + name.toCaseFolded());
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

QString OutputNames::folderKey(int folderFd)
{
    struct stat folder = {};
    ::fstat(folderFd, &folder);
    return QStringLiteral("%1:%2/").arg(folder.st_dev).arg(folder.st_ino);
}
