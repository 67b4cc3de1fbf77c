#pragma once

#include <QString>
#include <QStringList>

// The converter arguments that put a photo's ICC profile and XMP packet, written to files, into the JPEG.
namespace MetadataArguments {

// The names of one list item's files in the run's converter folder. The converter tells a profile's kind by
// the file's extension (and silently skips a file without one): they end in ".icc" and ".xmp".
QString iccFileName(int item);
QString xmpFileName(int item);

// The arguments for the files given (an empty path for one the photo does not have). They go right after
// the input file and before "-quality". The ICC profile is assigned, never converted to: any profile the
// converter found is dropped first, so the pixel values stay as the photo has them. Exif stays.
QStringList forFiles(const QString &iccFile, const QString &xmpFile);

} // namespace MetadataArguments
