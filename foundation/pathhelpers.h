#pragma once

#include <QChar>
#include <QString>

// How paths are spelled: the separator, and how a leading run of separators is kept (two on Windows,
// where two leading separators begin a network path; one on POSIX systems).
struct PathStyle
{
    QChar separator;
    int leadingSeparators;

    static PathStyle windows() { return {QLatin1Char('\\'), 2}; }
    static PathStyle posix() { return {QLatin1Char('/'), 1}; }
    static PathStyle native();
};

// Text after the last separator; the whole text when there is none.
QString GetFileName(const QString &path, PathStyle style = PathStyle::native());
// Text up to and including the last separator; empty when there is none.
QString GetFolderPath(const QString &path, PathStyle style = PathStyle::native());
// A bare file name without its last extension; a name whose only dot is its first character is kept whole.
QString RemoveExtension(const QString &fileName);
// Reduces doubled separators in one pass over non-overlapping pairs; a leading run becomes the style's
// leading run (two backslashes on Windows, one slash on POSIX systems).
QString CollapseBackslashes(const QString &path, PathStyle style = PathStyle::native());

// The path without the separators it ends with; a lone separator (the root) stays.
QString WithoutTrailingSeparators(QString path, PathStyle style = PathStyle::native());

// True when the path exists and is a folder; never fails.
bool FolderExists(const QString &path);
// True when the file system can tell the path's last-modified time; never fails.
bool PathExists(const QString &path);
// The user's desktop folder, ending in one separator; where it does not exist, the pictures folder, else the
// home folder. Throws StepFailure when no desktop folder is known and nothing stands in.
QString GetDesktopFolder(PathStyle style = PathStyle::native());
