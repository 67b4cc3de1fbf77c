/*
 * Whole-file helpers for tests. They write content after making the folders it needs, read a file
 * back (empty on failure), and take a snapshot of a folder tree as a map from relative path to
 * bytes. They also read files from the source tree and wait on the model inside a Qt file dialog
 * for the names it lists. namesShown waits on that model while it loads, then copies out the names
 * it holds.
 */
#include "testfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTest>

namespace TestFiles {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open and a short write both give false. Truncate drops any older, longer content
    // that was already at the path.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Keys are relative to the folder given, so snapshots of two different roots with the same
        // contents compare equal.
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

QByteArray sourceFile(const QString &relative)
{
    return readFile(QStringLiteral(QUILLMOOR_SOURCE_DIR "/") + relative);
}

QStringList namesShown(const QFileDialog &dialog, const QString &folder, int expected)
{
    QStringList names;
    const auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        return names;
    const QModelIndex root = model->index(folder);
    // A listing that stays short is returned as it is: the caller compares it with what it expected.
    static_cast<void>(QTest::qWaitFor([&] { return model->rowCount(root) >= expected; }));
    for (int row = 0; row < model->rowCount(root); ++row)
        names.append(model->index(row, 0, root).data().toString());
    names.sort();
    return names;
}

} // namespace TestFiles
