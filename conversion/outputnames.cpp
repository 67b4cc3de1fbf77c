#include "conversion/outputnames.h"

#include <QFileInfo>

namespace {

QString key(const QString &path)
{
    return QFileInfo(path).absoluteFilePath().toCaseFolded();
}

// "IMG_0001 (2).jpg" for "IMG_0001.jpg" and 2.
QString numbered(const QString &path, int number)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral(" (%1)").arg(number) + path.mid(dot);
}

} // namespace

#include "conversion/pendingoutput.h"
bool OutputNames::place(PendingOutput &output, const QString &outputPath, QString *placedPath)
{
    *placedPath = outputPath;
    return output.commit();
}

QString OutputNames::claim(const QString &outputPath)
{
    QString path = outputPath;
    for (int number = 2; isTaken(path); ++number)
        path = numbered(outputPath, number);
    if (path != outputPath)
        ++m_renamed;
    m_given.insert(key(path));
    return path;
}

bool OutputNames::isTaken(const QString &path) const
{
    return m_given.contains(key(path));
}
