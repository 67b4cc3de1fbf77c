#pragma once

#include <QByteArray>
#include <QString>

// What a HEIF/HEIC photo says about itself, asked of libheif, the library the converter reads it with.
namespace HeifPhoto {

// What the JPEG keeps beside the pixels, and the photo's size, read from the headers alone (nothing is
// decoded, so this costs a small fraction of the conversion).
struct Metadata
{
    // The photo's ICC profile; else, for colours described by nclx with primaries other than
    // BT.709/sRGB (Display P3, BT.2020...), an equivalent profile; empty for sRGB or unspecified colours.
    QByteArray iccProfile;
    // The XMP packet (ratings, keywords, editing history); empty when the photo has none.
    QByteArray xmp;
    // Width x height of the primary image; 0 when libheif cannot open the file.
    qint64 pixelCount = 0;
};

Metadata readMetadata(const QString &path);

// Why libheif cannot read the photo, in its own words ("Invalid input: ...", "Unsupported feature: ..."),
// or that the file is no HEIF picture at all; empty when libheif opens and decodes it. It decodes the
// whole picture: meant for a photo the converter failed on.
QString unreadableReason(const QString &path);

// The version of libheif in use ("1.19.7"): the same library the converter loads.
QString libheifVersion();

} // namespace HeifPhoto
