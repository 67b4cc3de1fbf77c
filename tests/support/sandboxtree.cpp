/*
 * Each test builds a throwaway folder tree inside a QTemporaryDir. It adds empty files, folders,
 * pipes and symbolic links by path relative to the root. The raw variants take names as bytes and
 * call POSIX directly, so names that are not valid text can exist. The destructor walks the bytes
 * with nftw before QTemporaryDir's own cleanup runs.
 */
#include "sandboxtree.h"

#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

SandboxTree::SandboxTree() = default;

SandboxTree::~SandboxTree()
{
    // Qt removes by decoded names, which do not lead back to names whose bytes are not valid text; the
    // walk works on the bytes. What it leaves, QTemporaryDir removes.
    const auto remove = [](const char *path, const struct stat *, int, FTW *) {
        // With FTW_DEPTH children come before their folder, so std::remove finds folders already
        // empty; FTW_PHYS removes links themselves rather than their targets, and returning 0
        // keeps walking past failures.
        std::remove(path);
        return 0;
    };
    ::nftw(QFile::encodeName(m_dir.path()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS);
}

QString SandboxTree::path(const QString &relative) const
{
    // An empty relative path gives the root itself, with no trailing slash.
    return relative.isEmpty() ? root() : root() + QLatin1Char('/') + relative;
}

QString SandboxTree::file(const QString &relative)
{
    const QString full = path(relative);
    if (!TestFiles::writeFile(full, QByteArray()))
        qFatal("cannot create %s", qPrintable(full));
    return full;
}

QString SandboxTree::folder(const QString &relative)
{
    const QString full = path(relative);
    // The result of mkpath is ignored, so a failure surfaces only when the folder is used.
    QDir().mkpath(full);
    return full;
}

void SandboxTree::fileInEachFolder(int folders, const QString &name)
{
    // With 3 folders this creates f0/x.heic, f1/x.heic and f2/x.heic, and file() makes each
    // folder.
    for (int i = 0; i < folders; ++i)
        file(QStringLiteral("f%1/").arg(i) + name);
}

QByteArray SandboxTree::rawFile(const QByteArray &relative)
{
    const QByteArray full = QFile::encodeName(root()) + '/' + relative;
    // Without O_EXCL an existing file is opened and kept as it is; the parent folder must already
    // exist.
    const int handle = ::open(full.constData(), O_CREAT | O_WRONLY, 0644);
    if (handle < 0)
        qFatal("cannot create a file of raw name");
    ::close(handle);
    return full;
}

QByteArray SandboxTree::rawFolder(const QByteArray &relative)
{
    const QByteArray full = QFile::encodeName(root()) + '/' + relative;
    if (::mkdir(full.constData(), 0755) != 0)
        qFatal("cannot create a folder of raw name");
    return full;
}

QString SandboxTree::pipe(const QString &relative)
{
    const QString full = path(relative);
    if (::mkfifo(QFile::encodeName(full).constData(), 0600) != 0)
        qFatal("cannot create a pipe %s", qPrintable(full));
    return full;
}

void SandboxTree::link(const QString &target, const QString &relative)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path(relative)).constData()) != 0)
        qFatal("cannot create a link");
}

QStringList SandboxTree::allFiles(const QString &relative) const
{
    QStringList files;
    QDirIterator it(path(relative), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    // Sorting makes the list independent of the order in which the iterator walks the tree.
    files.sort();
    return files;
}
