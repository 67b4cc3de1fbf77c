/*
 * Names each item's ICC, XMP and Exif files and turns the ones present into converter arguments.
 */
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

QString exifFileName(int item)
{
    return QStringLiteral("photo%1.app1").arg(item);
}

QStringList forFiles(const QString &iccFile, const QString &xmpFile, const QString &exifFile)
{
    QStringList arguments;
    // Each present file adds one -profile pair, in ICC, XMP, Exif order; with no files the list is
    // empty.
    for (const QString &file : {iccFile, xmpFile, exifFile}) {
        if (!file.isEmpty())
            arguments << QStringLiteral("-profile") << file;
    }
    return arguments;
}

} // namespace MetadataArguments
