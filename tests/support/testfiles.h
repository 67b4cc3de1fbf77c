#pragma once

#include <QByteArray>
#include <QString>

// Reading and writing whole files for tests.
namespace TestFiles {
// Writes the content to the path, making the folders above it; true when every byte was written.
bool writeFile(const QString &path, const QByteArray &content);
// The whole file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// A file of the program's source tree, by its path from the top (dist/drag.ico...).
QByteArray sourceFile(const QString &relative);
} // namespace TestFiles
