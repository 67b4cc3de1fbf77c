#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// HEIC photos for the tests, and what the JPEGs made of them carry.
namespace HeicSupport {

// libheif's own programs, as the build makes them for the tests (not whichever are on the PATH).
inline const QString HeifEnc = QStringLiteral(HEIF_ENC_PATH);
inline const QString HeifDec = QStringLiteral(HEIF_DEC_PATH);

// Writes the picture as a HEIC file with libheif's heif-enc (through a PNG beside it: heif-enc keeps the
// PNG's colour profile, and its text "XML:com.adobe.xmp" as the XMP packet), with heif-enc's options.
bool encode(const QImage &picture, const QString &path, const QStringList &options = {});
// Writes the picture as a HEIC file with libheif's own encoder, storing the block given as its Exif item
// (libheif puts the offset of the block's TIFF header before it, as the format asks).
bool encodeWithExif(const QImage &picture, const QString &path, const QByteArray &exif);
// The same with the packet given as its XMP item, stored byte for byte.
bool encodeWithXmp(const QImage &picture, const QString &path, const QByteArray &xmp);
// Writes the pictures as one HEIF file of several top-level pictures (a burst), the first its primary.
bool encodePictures(const QList<QImage> &pictures, const QString &path);
// Writes the picture as a HEIC file with libheif's own encoder, listing the brands given (four letters
// each) after libheif's own in its file-type box.
bool encodeWithBrands(const QImage &picture, const QString &path, const QList<QByteArray> &brands);
// A small picture with some detail, for conversions whose pixels are compared.
QImage testPicture(QSize size = QSize(96, 64));

// A photo from an iPhone on iOS 18 (Display P3 profile, Exif, an HDR gain map), copied into the folder:
// the fixture stays as it is. Empty when it could not be copied.
QString copyIphonePhoto(const QString &folder);
// That photo in the source tree (tests/fixtures), for tests that only read it.
QString iphonePhotoFixture();
// Whether the installed libheif reads such photos (1.18.2 or newer); older ones refuse them.
bool libheifReadsIphonePhotos();

// A plain grey HEIC of the size, made from raw frames (no converter limit applies to heif-enc).
bool makeGreyHeic(const QString &path, QSize size);
// The same with detail in it (a pattern in luma, gradients in chroma), for pixels that cost what a
// photo's cost to code.
bool makeDetailedHeic(const QString &path, QSize size);

// An XMP packet as photo programs write one (a rating of four stars).
inline const QByteArray RatingXmp = QByteArrayLiteral(
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
    "</rdf:RDF></x:xmpmeta>");
// heif-enc's options for an nclx colour description with the given primaries and transfer curve codes.
QStringList nclxOptions(int primaries, int transfer);
// The ICC profile a JPEG (or any picture) carries; empty when it has none.
QByteArray profileOf(const QString &picture);

// The XMP packet of a JPEG: the APP1 segment that starts with Adobe's XMP name; empty when there is none.
QByteArray jpegXmp(const QByteArray &jpeg);
// The Exif fields and the orientation of a picture, as the converter reads them.
QString exifOf(const QString &path);

} // namespace HeicSupport
