#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct timespec;

// The JPEG of one item, written whole or not at all, and only ever through the program's own descriptors.
// The output's folder is opened once; a new file is made in it (unnamed where the file system allows it,
// so that a crash leaves nothing behind, else under a hidden name nobody could have chosen) and the
// converter writes into that file's descriptor. Only a complete JPEG is then put in place under its name,
// relative to the folder's descriptor: a link at that name is replaced, never written through, and the
// file is never reached through a name another user could have swapped. Anything else is removed, so no
// truncated or empty JPEG is ever left behind.
class PendingOutput
{
public:
    // How the new file is made: Unnamed uses O_TMPFILE where the file system has it and a hidden name
    // elsewhere; HiddenName always uses a hidden name (for a converter that still writes by name, and for
    // tests of that fallback).
    enum class FileKind
    {
        Unnamed,
        HiddenName
    };

    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    // Opens the output's folder (by path, once) and makes the new file in it; false, with the reason in
    // error(), when it cannot (a missing folder, a path component that is a file, a full disk...).
    bool create(const QString &outputPath, FileKind kind = FileKind::Unnamed);
    // The same in the folder already open as folderFd (a copy of the descriptor is kept): the folder is
    // the one the caller holds, whatever its path names by now. outputPath is for the messages.
    bool create(int folderFd, const QString &outputPath, FileKind kind = FileKind::Unnamed);
    // The new file, open for reading and writing, CLOEXEC: where the converter writes. -1 when none.
    int descriptor() const { return m_fd; }
    // The output's folder, open as O_DIRECTORY, CLOEXEC; -1 when none.
    int folderDescriptor() const { return m_folderFd; }
    // True when the new file has a hidden name in the output's folder (no O_TMPFILE there, or asked for).
    bool isNamed() const { return !m_hiddenName.isEmpty(); }
    // The hidden file's path, where it has one (for tests); empty when unnamed.
    QString temporaryPath() const;

    // Sets the new file's access and modification times through its descriptor; false when it cannot.
    bool setFileTimes(const struct timespec times[2]);

    // Checks that the file holds a complete JPEG (not empty, starts FF D8 FF, ends FF D9), writes it to the
    // disk, gives it the permissions of a new file under the umask, and puts it in place under `name` (a
    // file name in the output's folder, no path). With `replace` false the name must be free: when it is
    // taken, false with nameTaken() true and the file kept, so that the caller can try another name. Any
    // other failure removes the file and gives false with the reason in error().
    bool commit(const QString &name, bool replace);
    // Puts the JPEG in place of the file now at `name` only while that still is the file (device, inode)
    // the caller looked at; when another file took its place meanwhile, that file is left under the name
    // and this gives false with nameTaken() true. Otherwise as commit(name, true).
    bool commitReplacing(const QString &name, dev_t device, ino_t inode);
    bool nameTaken() const { return m_nameTaken; }

    // Closes the file and removes it (an unnamed one goes by itself); nothing when there is none.
    void discard();
    // True when the disk the file is on has no room left for it to grow (checked now): what the run tells
    // the user when the converter failed to write.
    bool diskFull() const;

    // For tests: behave as on a file system that gives no file a second name (FAT, exFAT, which have no
    // O_TMPFILE either: use FileKind::HiddenName with it).
    static bool testWithoutLinks;

    // Why the last create() or commit() failed, in the user's words; "the disk is full" for a full disk.
    QString error() const { return m_error; }

private:
    enum Mode
    {
        NoReplace,
        Replace,
        ReplaceExpected
    };
    enum Outcome
    {
        Placed,
        Taken,
        Failed
    };

    // Forgets any earlier file and starts over for the output path.
    void beginFor(const QString &outputPath);
    bool makeFile(FileKind kind);
    bool makeUnnamed();
    bool makeHidden();
    bool place(const QByteArray &name, Mode mode, dev_t device, ino_t inode);
    Outcome placeByLink(const QByteArray &name, Mode mode, dev_t device, ino_t inode, int *error);
    bool holdsCompleteJpeg();
    bool isStillOurs(const QByteArray &name) const;
    // Makes `name` (a second name of the file) its hidden name, in place of the one it had.
    void adoptName(const QByteArray &name);
    // Gives the file a new name in the folder through its own descriptor; 0 or the error number.
    int linkTo(const QByteArray &name) const;
    int linkToNewName(QByteArray *name) const;
    // Moves the entry `from` of the folder to `name`, as the mode says.
    Outcome move(const QByteArray &from, const QByteArray &name, Mode mode, dev_t device, ino_t inode,
                 int *error) const;
    Outcome takeBack(const QByteArray &from, const QByteArray &name, dev_t device, ino_t inode) const;
    // Keeps the reason, removes the file and gives false.
    bool fail(int error);
    bool fail(const QString &reason);

    QString m_outputPath;
    int m_folderFd = -1;
    int m_fd = -1;
    // The hidden name of a named file; empty for an unnamed one.
    QByteArray m_hiddenName;
    bool m_nameTaken = false;
    QString m_error;
};
