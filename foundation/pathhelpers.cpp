#include "foundation/pathhelpers.h"

#include "foundation/errortrap.h"
#include "foundation/texts.h"

#include <QDir>
#include <QFile>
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

void DeleteFileQuietly(const QString &path)
{
    if (!path.isEmpty() && !QFileInfo(path).isDir())
        QFile::remove(path);
}

void WriteBinaryFile(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StepFailure(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw StepFailure(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw StepFailure(file.errorString());
}

QString GetDesktopFolder(PathStyle style)
{
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty())
        throw StepFailure(Texts::Failure::InvalidArgument);
    desktop = QDir::toNativeSeparators(desktop);
    while (desktop.size() > 1 && desktop.endsWith(style.separator))
        desktop.chop(1);
    return desktop + style.separator;
}
