#include "foundation/pathhelpers.h"

#include "foundation/errortrap.h"
#include "foundation/texts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

PathStyle PathStyle::native()
{
#ifdef Q_OS_WIN
    return windows();
#else
    return posix();
#endif
}

QString GetFileName(const QString &path, PathStyle style)
{
    return path.mid(path.lastIndexOf(style.separator) + 1);
}

QString GetFolderPath(const QString &path, PathStyle style)
{
    return path.left(path.lastIndexOf(style.separator) + 1);
}

QString RemoveExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? fileName.left(dot) : fileName;
}

namespace {

// One left-to-right pass that turns each non-overlapping pair of separators into one.
QString collapsePairs(const QString &text, QChar separator)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result += text.at(i);
        if (text.at(i) == separator && i + 1 < text.size() && text.at(i + 1) == separator)
            ++i;
    }
    return result;
}

} // namespace

QString CollapseBackslashes(const QString &path, PathStyle style)
{
    if (!path.startsWith(style.separator))
        return collapsePairs(path, style.separator);
    qsizetype k = 1;
    while (k < path.size() && path.at(k) == style.separator)
        ++k;
    return QString(style.leadingSeparators, style.separator) + collapsePairs(path.mid(k), style.separator);
}

QString WithoutTrailingSeparators(QString path, PathStyle style)
{
    while (path.size() > 1 && path.endsWith(style.separator))
        path.chop(1);
    return path;
}

bool FolderExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool PathExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The file system answers for the path exactly when it can stat it, and so tell its modification time.
    return QFileInfo(path).exists();
}

QString GetDesktopFolder(PathStyle style)
{
    // Many Linux set-ups have no desktop folder: there the pictures folder, else the home folder, stands in
    // for it, so that a first conversion with the default settings finds its folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    for (const auto standIn : {QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
        if (FolderExists(folder))
            break;
        if (FolderExists(QStandardPaths::writableLocation(standIn)))
            folder = QStandardPaths::writableLocation(standIn);
    }
    if (folder.isEmpty())
        throw StepFailure(Texts::Failure::InvalidArgument);
    return WithoutTrailingSeparators(QDir::toNativeSeparators(folder), style) + style.separator;
}
