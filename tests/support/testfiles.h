#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class QFileDialog;

// Reading and writing whole files for tests.
namespace TestFiles {
// Writes the content to the path, making the folders above it; true when every byte was written.
bool writeFile(const QString &path, const QByteArray &content);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Every file under the folder (hidden ones too), by its path from the folder, with its content.
QMap<QString, QByteArray> tree(const QString &folder);
// A file of the program's source tree, by its path from the top (dist/drag.ico...).
QByteArray sourceFile(const QString &relative);
// The names one of Qt's own file dialogs shows in a folder, sorted, once it has read as many as expected
// (or after five seconds, whatever it holds then).
QStringList namesShown(const QFileDialog &dialog, const QString &folder, int expected);
} // namespace TestFiles
