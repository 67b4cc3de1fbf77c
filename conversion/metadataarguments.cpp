#include "conversion/metadataarguments.h"

namespace MetadataArguments {

QString iccFileName(int item)
{
    return QStringLiteral("photo%1.icc").arg(item);
}

QString xmpFileName(int item)
{
    return QStringLiteral("photo%1.xmp").arg(item);
}

QStringList forFiles(const QString &iccFile, const QString &xmpFile)
{
    QStringList arguments;
    // "-profile" converts the pixels into the new profile when the picture already has one; without one
    // it only attaches it. "-set profile" would attach it too, but aborts this converter.
    if (!iccFile.isEmpty())
        arguments << QStringLiteral("+profile") << QStringLiteral("icc") << QStringLiteral("-profile")
                  << iccFile;
    if (!xmpFile.isEmpty())
        arguments << QStringLiteral("-profile") << xmpFile;
    return arguments;
}

} // namespace MetadataArguments
