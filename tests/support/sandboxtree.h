#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A folder tree on disk for tests that scan folders: empty files and folders made by relative path, also
// with names whose bytes are not valid text, plus links.
class SandboxTree
{
public:
    SandboxTree();
    // Removes the tree, also names that are not valid text.
    ~SandboxTree();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    // The full path of a relative path.
    QString path(const QString &relative) const;

    // Creates an empty file (and the folders above it); returns its full path.
    QString file(const QString &relative);
    QString folder(const QString &relative);
    // A wide tree for scans that take many steps: folders f0, f1... each holding one empty file.
    void fileInEachFolder(int folders, const QString &name = QStringLiteral("x.heic"));
    // The same with a name given as raw bytes, relative to the root.
    QByteArray rawFile(const QByteArray &relative);
    QByteArray rawFolder(const QByteArray &relative);
    // A named pipe (FIFO); returns its full path.
    QString pipe(const QString &relative);
    // A symbolic link at relative pointing to target (taken as written, so relative targets work).
    void link(const QString &target, const QString &relative);

    // Every file below a folder (links not followed), each as a full path; for comparing as sets.
    QStringList allFiles(const QString &relative = QString()) const;

private:
    QTemporaryDir m_dir;
};
