/*
 * Builds camera-style Exif blocks in memory for tests and reads back what exiftool finds in a
 * file. cameraExif starts from an empty ExifData. It adds fixed IFD0, Exif-folder and GPS tags,
 * then Sony maker-note tags. Two large byte tags share the requested byte count, and a JPEG
 * thumbnail is added when one is given. The whole set is encoded as a TIFF structure in the chosen
 * byte order. tagLines runs exiftool with options that print one line per tag, and tagName cuts
 * the tag's name out of such a line.
 */
#include "exifsupport.h"

#include "conversionsupport.h"

#include <exiv2/exiv2.hpp>

namespace {

// Stores the bytes as one value of Exif's undefined type, so exiv2 keeps them as raw bytes rather
// than reading them as text or numbers.
void setBytes(Exiv2::ExifData &exif, const char *key, const QByteArray &bytes)
{
    Exiv2::DataValue value(Exiv2::undefined);
    value.read(reinterpret_cast<const Exiv2::byte *>(bytes.constData()), long(bytes.size()));
    exif.add(Exiv2::ExifKey(key), &value);
}

// Every value here is a constant, so each block made differs only in its maker notes, thumbnail
// and byte order. A string given to a rational tag is read by exiv2 as space-separated fractions,
// e.g. "48/1 51/1 30/1" for three rationals.
void addCameraTags(Exiv2::ExifData &exif)
{
    exif["Exif.Image.Make"] = "SONY";
    exif["Exif.Image.Model"] = "ILCE-7M4";
    exif["Exif.Image.ImageDescription"] = "Harbour at dusk";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.XResolution"] = Exiv2::URational(350, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(350, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t(2);
    exif["Exif.Image.Software"] = "ILCE-7M4 v2.00";
    exif["Exif.Image.DateTime"] = "2024:05:06 07:08:09";
    exif["Exif.Image.YCbCrPositioning"] = uint16_t(2);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.SensitivityType"] = uint16_t(2);
    exif["Exif.Photo.RecommendedExposureIndex"] = uint32_t(400);
    // The version, component and source tags are undefined-type tags in Exif, so they go through
    // setBytes instead of being assigned a string.
    setBytes(exif, "Exif.Photo.ExifVersion", QByteArray("0231"));
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.DateTimeDigitized"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
    setBytes(exif, "Exif.Photo.ComponentsConfiguration", QByteArray("\x01\x02\x03\x00", 4));
    exif["Exif.Photo.CompressedBitsPerPixel"] = Exiv2::URational(8, 1);
    exif["Exif.Photo.BrightnessValue"] = Exiv2::Rational(5, 1);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(0, 10);
    exif["Exif.Photo.MaxApertureValue"] = Exiv2::URational(17, 10);
    exif["Exif.Photo.MeteringMode"] = uint16_t(5);
    exif["Exif.Photo.LightSource"] = uint16_t(0);
    exif["Exif.Photo.Flash"] = uint16_t(16);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(35, 1);
    exif["Exif.Photo.SubSecTimeOriginal"] = "123";
    setBytes(exif, "Exif.Photo.FlashpixVersion", QByteArray("0100"));
    exif["Exif.Photo.ColorSpace"] = uint16_t(1);
    exif["Exif.Photo.PixelXDimension"] = uint32_t(7008);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(4672);
    setBytes(exif, "Exif.Photo.FileSource", QByteArray("\x03", 1));
    setBytes(exif, "Exif.Photo.SceneType", QByteArray("\x01", 1));
    exif["Exif.Photo.CustomRendered"] = uint16_t(0);
    exif["Exif.Photo.ExposureMode"] = uint16_t(0);
    exif["Exif.Photo.WhiteBalance"] = uint16_t(0);
    exif["Exif.Photo.DigitalZoomRatio"] = Exiv2::URational(16, 16);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(35);
    exif["Exif.Photo.SceneCaptureType"] = uint16_t(0);
    exif["Exif.Photo.Contrast"] = uint16_t(0);
    exif["Exif.Photo.Saturation"] = uint16_t(0);
    exif["Exif.Photo.Sharpness"] = uint16_t(0);
    exif["Exif.Photo.LensSpecification"] = "35/1 35/1 18/10 18/10";
    exif["Exif.Photo.LensModel"] = "FE 35mm F1.8";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 30/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 17/1 40/1";
}

// Sony's own folder: a few decoded tags and two large ones exiv2 keeps as bytes, as the cameras write them.
void addMakerNotes(Exiv2::ExifData &exif, int bytes)
{
    exif["Exif.Sony1.Quality"] = uint32_t(2);
    exif["Exif.Sony1.WhiteBalance"] = uint32_t(0);
    // Byte i is i * 7 mod 251, e.g. bytes 0, 1 and 36 are 0, 7 and 1, so the content varies
    // instead of repeating one value.
    QByteArray pattern;
    for (int i = 0; i < bytes; ++i)
        pattern.append(char(i * 7 % 251));
    // The first 944 bytes go to one tag and the rest to the other, e.g. 1000 bytes give 944 and
    // 56. With 944 or fewer, the second tag gets none.
    setBytes(exif, "Exif.Sony1.0x9050", pattern.left(944));
    setBytes(exif, "Exif.Sony1.0x2010", pattern.mid(944));
}

} // namespace

namespace ExifSupport {

QByteArray cameraExif(bool littleEndian, int makerNoteBytes, const QByteArray &thumbnail)
{
    Exiv2::ExifData exif;
    addCameraTags(exif);
    addMakerNotes(exif, makerNoteBytes);
    // An empty thumbnail adds no thumbnail tags at all.
    if (!thumbnail.isEmpty())
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumbnail.constData()),
                                                long(thumbnail.size()));
    Exiv2::Blob tiff;
    // The encoder writes the TIFF header and every IFD into tiff in the requested byte order,
    // maker notes included.
    Exiv2::ExifParser::encode(tiff, littleEndian ? Exiv2::littleEndian : Exiv2::bigEndian, exif);
    return QByteArray(reinterpret_cast<const char *>(tiff.data()), qsizetype(tiff.size()));
}

QStringList tagLines(const QString &path)
{
    // -a keeps duplicate tags, -G1 puts each tag's group in brackets, -s prints tag names instead
    // of descriptions, and -n prints raw numbers. Only the EXIF and MakerNotes groups are listed,
    // and empty lines are dropped.
    return ConversionSupport::outputOf(QStringLiteral("exiftool"),
                                       {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                        QStringLiteral("-n"), QStringLiteral("-EXIF:all"),
                                        QStringLiteral("-MakerNotes:all"), path})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString tagName(const QString &line)
{
    // Takes the text after the first "]" and up to the next ":". For example, "[IFD0]   Make   :
    // SONY" gives "Make".
    return line.section(QLatin1Char(']'), 1).section(QLatin1Char(':'), 0, 0).trimmed();
}

} // namespace ExifSupport
