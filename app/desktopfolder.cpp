/*
 * Picks the output folder for a first start: the desktop if it exists, else pictures, else home,
 * each ending in one separator; if none exists, GetDesktopFolder decides.
 */
#include "app/desktopfolder.h"

#include <QDir>
#include <QStandardPaths>

QString DesktopFolderOrStandIn(PathStyle style)
{
    if (FolderExists(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)))
        return GetDesktopFolder(style);
    for (const auto standIn : {QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
        QString folder = QDir::toNativeSeparators(QStandardPaths::writableLocation(standIn));
        if (!FolderExists(folder))
            continue;
        // Trailing separators are removed first, so exactly one is added back.
        while (folder.size() > 1 && folder.endsWith(style.separator))
            folder.chop(1);
        return folder + style.separator;
    }
    return GetDesktopFolder(style);
}
