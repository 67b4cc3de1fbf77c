#include "platform/folderdialog.h"

#include <QFileDialog>
#include <QFileInfo>

void setUpFolderDialog(QFileDialog &dialog, const QString &initialFolder)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A folder that is gone (or never was) leaves the dialog at its own start.
    if (QFileInfo(initialFolder).isDir())
        dialog.setDirectory(initialFolder);
}
