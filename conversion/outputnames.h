#pragma once

#include <QSet>
#include <QString>

#include <ctime>

#include <sys/types.h>

class PendingOutput;

// The names one run's JPEGs are put in place under, decided as each is put in place, in list order. A
// file that was there before the run started is replaced, as before, so that converting a batch again
// gives the same names. A numbered name ("IMG_0001 (2).jpg", "(3)"...) is used only when the plain name
// holds a JPEG this run wrote (two "IMG_0001.HEIC" from two import folders, or "a.HEIC" and "a.heic":
// names are compared without regard to case, as the memory cards photos come on do), or a file that
// appeared after the run started and that it did not write (another run's new JPEG is kept).
class OutputNames
{
public:
    // A run that starts now. It waits for the next tick of the file systems' clock (a few milliseconds at
    // most), so that a file's status-change time tells without doubt whether it got there before.
    OutputNames();
    // A run that started at runStart: files whose status changed no later are older than the run.
    explicit OutputNames(const struct timespec &runStart);

    // What to do with one name of the folder open as folderFd.
    enum class Use
    {
        Free,
        Replace,
        Skip
    };
    // What holds a name that is skipped, which is why a JPEG got a numbered name.
    enum class TakenBy
    {
        ThisRun,  // a JPEG this run wrote
        Folder,   // a folder
        NewerFile // a file that got there after the run started (another run's JPEG...)
    };
    // Free: nothing there; Replace: a file there from before the run (replaced whole, a link included,
    // never written through); Skip: this run's own JPEG, a file newer than the run, or a folder, as
    // *takenBy says. For Replace, *device and *inode say which file it is.
    Use useOf(int folderFd, const QString &name, dev_t *device = nullptr, ino_t *inode = nullptr,
              TakenBy *takenBy = nullptr) const;
    // The first name, in the order plain, " (2)", " (3)"..., that may be tried for outputPath's JPEG in
    // the folder open as folderFd; *replace tells whether a file there may be replaced.
    QString nameFor(int folderFd, const QString &outputPath, bool *replace = nullptr) const;
    // Records that this run put a JPEG under `name` in the folder open as folderFd.
    void written(int folderFd, const QString &name);
    // True when `name` is not outputPath's own file name (a numbered one).
    static bool isNumbered(const QString &name, const QString &outputPath);
    // The name with the number: "IMG_0001 (2).jpg" for "IMG_0001.jpg" and 2; number 1 is the name itself.
    static QString numbered(const QString &name, int number);

    // Puts output's JPEG in place under the first name nameFor() would give, trying the next when another
    // file takes a name meanwhile; true with the path it got in *placedPath. False when the output could
    // not be put in place (it is then discarded, and error() says why). When it got a numbered name,
    // *takenBy says what held the plain one.
    bool place(PendingOutput &output, const QString &outputPath, QString *placedPath = nullptr,
               TakenBy *takenBy = nullptr);
    // Why the last place() failed, in the user's words.
    QString error() const { return m_error; }
    // How many JPEGs of this run got a numbered name.
    int renamedCount() const { return m_renamed; }

private:
    // The folder open as folderFd, by device and inode, as the start of the keys of its names.
    static QString folderKey(int folderFd);

    struct timespec m_runStart;
    QSet<QString> m_written;
    int m_renamed = 0;
    QString m_error;
};
