#pragma once

#include <QString>
#include <QStringList>

// The converter arguments that put a photo's ICC profile, XMP packet and Exif, written to files, into the
// JPEG.
namespace MetadataArguments {

// The names of one list item's files in the run's converter folder. The converter tells a profile's kind by
// the file's extension (and silently skips a file without one): ".icc", ".xmp", and ".app1" for the Exif,
// which it writes as the JPEG's APP1 segment as it stands.
QString iccFileName(int item);
QString xmpFileName(int item);
QString exifFileName(int item);

// The arguments for the files given (an empty path for one the photo does not have). They go right after
// the input and before "-quality". The pixels come without a profile, so the ICC profile is only
// attached: the pixel values stay as the photo has them.
QStringList forFiles(const QString &iccFile, const QString &xmpFile, const QString &exifFile);

} // namespace MetadataArguments
