/*
 * Test HEIC files are made here in two ways. One runs the heif-enc program on a PNG or YUV4MPEG2
 * frame written beside the target and deletes that file afterwards. The other drives libheif's
 * encoder in-process, so Exif, XMP, extra brands or several top-level pictures can be attached
 * exactly. The rest reads back what the converted files carry: the XMP packet from a JPEG's
 * segments, the Exif fields through ImageMagick's identify, and the ICC profile through QImage.
 */
#include "heicsupport.h"

#include "conversion/photodecoder.h"
#include "conversionsupport.h"
#include "testfiles.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcessEnvironment>
#include <QVersionNumber>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace HeicSupport {

bool encode(const QImage &picture, const QString &path, const QStringList &options)
{
    // The PNG is removed only when saving and heif-enc both succeed, because the && chain stops at
    // the first failure and leaves the PNG on disk.
    const QString png = path + QStringLiteral(".png");
    return picture.save(png, "PNG") &&
           ConversionSupport::runs(HeifEnc, options + QStringList{png, QStringLiteral("-o"), path}) &&
           QFile::remove(png);
}

} // namespace HeicSupport

namespace {

using ContextPointer = std::unique_ptr<heif_context, decltype(&heif_context_free)>;

// Adds the picture to the file being made with libheif's own encoder; its handle, or null.
heif_image_handle *addPicture(heif_context *context, const QImage &picture)
{
    // A function-local static runs heif_init once per process, on the first picture, however many
    // files are written.
    static const heif_error initialised = heif_init(nullptr); // loads the encoder plugins, once
    Q_UNUSED(initialised);
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return nullptr;
    // The encoder and the image are released when the function returns, on both the failure and
    // the success paths; only the handle outlives it, and the caller must release it.
    const std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoderOwner(encoder,
                                                                                      heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, 90);
    // The picture is converted to three bytes per pixel so each row matches libheif's interleaved
    // RGB plane byte for byte.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> imageOwner(image, heif_image_release);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    // Both libheif's stride and QImage's scanlines may be padded beyond width*3, so the pixels are
    // copied row by row and only width*3 bytes per row.
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_image_handle *handle = nullptr;
    if (heif_context_encode_image(context, image, encoder, nullptr, &handle).code != heif_error_Ok)
        return nullptr;
    return handle;
}

// Writes the pictures as one HEIF file, the first its primary, with the Exif and XMP given on it, and the
// brands given listed after libheif's own in its file-type box.
bool writeHeif(const QList<QImage> &pictures, const QString &path, const QByteArray &exif,
               const QByteArray &xmp, const QList<QByteArray> &brands = {})
{
    const ContextPointer context(heif_context_alloc(), heif_context_free);
    for (const QByteArray &brand : brands)
        heif_context_add_compatible_brand(context.get(), heif_fourcc_to_brand(brand.constData()));
    // If adding the Exif fails, the && on the XMP step keeps the result false, and no file is
    // written.
    bool added = true;
    for (const QImage &picture : pictures) {
        heif_image_handle *handle = addPicture(context.get(), picture);
        if (!handle)
            return false;
        // Comparing addresses picks out the first element, because the loop variable refers to the
        // list's own elements; the metadata goes only on that picture, which the function's
        // comment names the primary.
        if (&picture == &pictures.first() && !exif.isEmpty())
            added = heif_context_add_exif_metadata(context.get(), handle, exif.constData(), int(exif.size()))
                        .code == heif_error_Ok;
        if (&picture == &pictures.first() && !xmp.isEmpty())
            added =
                added &&
                heif_context_add_XMP_metadata(context.get(), handle, xmp.constData(), int(xmp.size())).code ==
                    heif_error_Ok;
        // The encoded picture stays in the context after its handle is released, so the context
        // writes it out later.
        heif_image_handle_release(handle);
    }
    return added && heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code ==
                        heif_error_Ok;
}

} // namespace

namespace HeicSupport {

bool encodeWithExif(const QImage &picture, const QString &path, const QByteArray &exif)
{
    return writeHeif({picture}, path, exif, {});
}

bool encodeWithXmp(const QImage &picture, const QString &path, const QByteArray &xmp)
{
    return writeHeif({picture}, path, {}, xmp);
}

bool encodePictures(const QList<QImage> &pictures, const QString &path)
{
    return writeHeif(pictures, path, {}, {});
}

bool encodeWithBrands(const QImage &picture, const QString &path, const QList<QByteArray> &brands)
{
    return writeHeif({picture}, path, {}, {}, brands);
}

QImage testPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB888);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    // A diagonal gradient from red to blue with a green rectangle of half the size, centred,
    // covers every pixel, so the picture starts with no uninitialised pixels.
    gradient.setColorAt(0, QColor(230, 40, 20));
    gradient.setColorAt(1, QColor(20, 60, 220));
    painter.fillRect(picture.rect(), gradient);
    painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), QColor(40, 200, 60));
    return picture;
}

QString copyIphonePhoto(const QString &folder)
{
    const QString name = QStringLiteral("iphone15pro-ios18-gainmap.heic");
    const QString copy = QDir(folder).filePath(name);
    // QFile::copy fails when the target already exists, so a second copy into the same folder
    // returns empty.
    if (!QFile::copy(iphonePhotoFixture(), copy))
        return {};
    // The copy is made owner-writable so tests can change or delete it even when the fixture in
    // the tree is read-only.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

QString iphonePhotoFixture()
{
    return QStringLiteral(QUILLMOOR_SOURCE_DIR "/tests/fixtures/iphone15pro-ios18-gainmap.heic");
}

bool libheifReadsIphonePhotos()
{
    // A version string that does not parse gives a null QVersionNumber, which sorts below 1.18.2,
    // so the answer is then false.
    return QVersionNumber::fromString(PhotoDecoder::libheifVersion(QStringLiteral(QUILLMOOR_DECODER_PATH))) >=
           QVersionNumber(1, 18, 2);
}

QByteArray jpegXmp(const QByteArray &jpeg)
{
    // The 29 bytes include the terminating zero, so the returned packet starts right after it.
    const QByteArray name("http://ns.adobe.com/xap/1.0/", 29); // with its closing zero
    qsizetype at = 2;                                          // after the start-of-image marker
    // The walk stops at start-of-scan (0xDA), at a byte that is not a marker, or at the end of the
    // data; XMP placed after the scan is not found.
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF && quint8(jpeg[at + 1]) != 0xDA) {
        // The length counts its own two bytes, so for length 16 the payload is 14 bytes and the
        // next marker sits 18 bytes on.
        const int length = quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]);
        const QByteArray segment = jpeg.mid(at + 4, length - 2);
        if (quint8(jpeg[at + 1]) == 0xE1 && segment.startsWith(name))
            return segment.mid(name.size());
        at += 2 + length;
    }
    return {};
}

QString exifOf(const QString &path)
{
    // The output is the orientation on the first line, then every EXIF property identify reports.
    return ConversionSupport::outputOf(
        QStringLiteral("identify"),
        {QStringLiteral("-format"), QStringLiteral("%[orientation]\n%[EXIF:*]"), path});
}

} // namespace HeicSupport

namespace {

// The HEIC heif-enc makes of one raw 4:2:0 frame of the size (luma rows, then the two chroma planes).
bool heicOfFrame(const QString &path, QSize size, const QByteArray &frame)
{
    const QString frames = path + QStringLiteral(".y4m");
    QFile file(frames);
    const QByteArray header = QStringLiteral("YUV4MPEG2 W%1 H%2 F1:1 Ip A1:1 C420jpeg\nFRAME\n")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .toLatin1();
    // The header and the frame apart: a frame of 200 megapixels is not copied once more.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(header) == header.size() &&
                         file.write(frame) == frame.size() && file.flush();
    // The file is closed before heif-enc reads it, and it is removed whether or not encoding
    // succeeded.
    file.close();
    const bool made =
        written && ConversionSupport::runs(HeicSupport::HeifEnc,
                                           {QStringLiteral("-p"), QStringLiteral("preset=ultrafast"), frames,
                                            QStringLiteral("-o"), path});
    QFile::remove(frames);
    return made;
}

} // namespace

namespace HeicSupport {

bool makeGreyHeic(const QString &path, QSize size)
{
    // In 4:2:0 each chroma plane is a quarter of the luma, so a 4x4 frame takes 16 + 8 bytes; 128
    // in the chroma planes is neutral, giving grey.
    const qsizetype lumaSize = qsizetype(size.width()) * size.height();
    return heicOfFrame(path, size, QByteArray(lumaSize + lumaSize / 2, char(128)));
}

bool makeDetailedHeic(const QString &path, QSize size)
{
    const qsizetype width = size.width();
    const qsizetype height = size.height();
    QByteArray frame(width * height + 2 * (width / 2) * (height / 2), Qt::Uninitialized);
    char *sample = frame.data();
    for (qsizetype y = 0; y < height; ++y)
        for (qsizetype x = 0; x < width; ++x)
            *sample++ = char((x / 7 ^ y / 5) + (x * y >> 12));
    for (int plane = 0; plane < 2; ++plane)
        for (qsizetype y = 0; y < height / 2; ++y)
            for (qsizetype x = 0; x < width / 2; ++x)
                *sample++ = char(plane == 0 ? 64 + x * 128 / width : 64 + y * 128 / height);
    return heicOfFrame(path, size, frame);
}

QStringList nclxOptions(int primaries, int transfer)
{
    return {QStringLiteral("--colour_primaries"), QString::number(primaries),
            QStringLiteral("--transfer_characteristic"), QString::number(transfer)};
}

QByteArray profileOf(const QString &picture)
{
    // The result is also empty when the file cannot be loaded.
    return QImage(picture).colorSpace().iccProfile();
}

} // namespace HeicSupport
