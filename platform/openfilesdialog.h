#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;

// Sets up an open-files dialog: several existing files, one file type shown as "name (patterns)", an empty
// name box. It is always Qt's own dialog, which matches the patterns without regard to case; a native one
// may not, and phones name their files in upper case (IMG_0001.HEIC).
void setUpOpenFilesDialog(QFileDialog &dialog, const QString &filterName, const QStringList &patterns);
