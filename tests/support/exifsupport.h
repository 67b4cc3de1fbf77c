#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Exif blocks as cameras write them, made with exiv2 (exiftool cannot make maker notes), and what exiftool
// reads of them.
namespace ExifSupport {

// A camera's Exif as a TIFF structure: IFD0, some forty tags of the Exif folder, maker notes of the
// maker's own IFD (Sony's, with two large undecoded tags of the sizes given) and the JPEG thumbnail given,
// in little-endian (Intel) or big-endian (Motorola) byte order.
QByteArray cameraExif(bool littleEndian, int makerNoteBytes, const QByteArray &thumbnail);

// Every Exif and maker-note tag exiftool reads in the file, one line each, "[group] name : number".
QStringList tagLines(const QString &path);
// The tag's name in such a line.
QString tagName(const QString &line);

} // namespace ExifSupport
