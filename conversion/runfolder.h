#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

// The private folder in which one conversion run keeps its converter files. It is made afresh for every
// run inside the first base folder that nobody else can change, readable by this user alone, and holds
// only files the program wrote itself: nothing found in a base folder is ever read, run, replaced or
// deleted, and two runs never share a folder. Once made, the folder is reached only through a descriptor
// opened then (files are made, run and deleted relative to it), so renaming or replacing its path changes
// nothing. The folder and all it holds go when the run ends; a folder left by a program that ended without
// cleaning up is removed by the next start.
class RunFolder
{
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    // The bases tried in order: TEMP when set and not empty, XDG_RUNTIME_DIR when set and not empty, the
    // system's temporary folder, then "quillmoor" in the user's cache folder. Read afresh at every call.
    static QStringList baseCandidates();
    // Why runs must not make their folders in `folder`, in the user's words; empty when it is fit. Unfit:
    // missing, not a folder, or anyone but this user or root can rename entries in it or in any folder
    // above it (group- or other-writable without the sticky bit, or owned by another user than root).
    static QString unfitReason(const QString &folder);

    // Makes a new private folder (mode 0700) in the first fit base and keeps it open; throws StepFailure
    // naming the bases and why none would do, or why the folder could not be made.
    void create();
    bool exists() const { return m_fd >= 0; }
    // Where it was made: for display and the command text only.
    QString path() const { return m_path; }
    // The open folder (O_DIRECTORY, CLOEXEC); -1 when there is none.
    int descriptor() const { return m_fd; }
    // The path through which a process that inherits descriptor() under the same number reaches a file of
    // the folder: "/proc/self/fd/<N>/<name>", or the folder itself when the name is empty.
    QString descriptorPath(const QString &name = QString()) const;
    // path() + "/" + name: for the messages that name a file of the folder.
    QString filePath(const QString &name) const;

    // Creates and writes a new file of the folder, relative to the descriptor (never one that is already
    // there, never through a link), 0700 when executable else 0600; throws StepFailure when it cannot.
    void writeFile(const QString &name, const QByteArray &bytes, bool executable) const;
    // Removes a file of the folder relative to the descriptor; quiet.
    void removeFile(const QString &name) const;

    // Removes everything in the folder relative to the descriptor, never following a link, then the folder
    // itself only if its name in the base still is this very folder; nothing when there is none.
    void remove();

    // Removes the run folders of this user in every base candidate fit to hold them (as create() judges)
    // whose program has ended without removing them (their lock is free), each reached through a descriptor
    // of its own. What is not ours (a link, another user's folder, a folder in use, anything in an unfit
    // base) stays.
    static void removeLeftovers();

    // Called by removeLeftovers() and remove() at the moments another user could swap an entry: "listed"
    // (a leftover's name was read, before it is opened), "emptied" (a folder's contents are gone, before
    // the folder itself is removed by name). For tests that stand in for that user; empty otherwise.
    static std::function<void(const char *moment, const QString &name)> testHook;

private:
    // Makes the folder in the base open as m_baseFd; the reason when it cannot.
    QString makeIn(const QString &base);
    void close();

    QString m_path;
    QByteArray m_name;
    int m_fd = -1;
    // The base folder it was made in, for removing it by name at the end.
    int m_baseFd = -1;
    // Held open, and locked, for the life of the folder: a free lock tells a later start that the run ended.
    int m_lock = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
