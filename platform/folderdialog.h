#pragma once

#include <QString>

class QFileDialog;

// Sets up the folder chooser: existing folders only, no files shown, opening at the initial folder when it
// is one. It is always Qt's own dialog, as the open-files dialog is: a desktop's native one (GTK, portal)
// may differ in what it lets the user confirm.
void setUpFolderDialog(QFileDialog &dialog, const QString &initialFolder);
