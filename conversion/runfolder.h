#pragma once

#include <QByteArray>
#include <QString>

// The private folder in which one conversion run keeps its converter files. It is made afresh for every
// run inside the base folder (TEMP, XDG_RUNTIME_DIR or the system's temporary folder), readable by this
// user alone, and holds only files the program wrote itself: nothing found in the base folder is ever
// read, run, replaced or deleted, and two runs never share a folder. The folder and all it holds go when
// the run ends; a folder left by a program that ended without cleaning up is removed by the next start.
class RunFolder
{
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    // Where run folders are made: TEMP when it is set and not empty, else XDG_RUNTIME_DIR, else the
    // system's temporary folder. Read afresh at every call.
    static QString baseFolder();

    // Makes a new private folder in the base folder; throws StepFailure when it cannot.
    void create();
    bool exists() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // The path of a file in the folder.
    QString filePath(const QString &name) const;

    // Writes a new file of the folder, created here and now (never one that is already there), private to
    // this user; throws StepFailure when it cannot.
    void writeFile(const QString &name, const QByteArray &bytes, bool executable) const;

    int descriptor() const { return m_lock; }
    QString descriptorPath(const QString &name = QString()) const { return name.isEmpty() ? m_path : filePath(name); }
    void removeFile(const QString &name) const;
    // Removes the folder and everything in it; nothing when there is none.
    void remove();

    // Removes the run folders of this user in the base folder whose program has ended without removing
    // them (its window was closed, or it was killed); leaves everything else alone.
    static void removeLeftovers();

private:
    QString m_path;
    // Held open, and locked, for the life of the folder: a free lock tells a later start that the run ended.
    int m_lock = -1;
};
