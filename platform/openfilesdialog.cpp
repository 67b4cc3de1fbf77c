/*
 * Configures Qt's own file dialog to pick several existing files under one filter, built as "name
 * (p1 p2)", with the name box emptied.
 */
#include "platform/openfilesdialog.h"

#include <QFileDialog>

void setUpOpenFilesDialog(QFileDialog &dialog, const QString &filterName, const QStringList &patterns)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filterName + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                         QLatin1Char(')'));
    dialog.selectFile(QString());
}
