/*
 * Makes tiled HEIF photos with libheif and decodes photos with libheif to compare against. encode
 * lays a grid over the picture and has tileImage copy each cell into a libheif image, clamping at
 * the picture's edge. It codes every tile with one HEVC encoder into the grid item, adds the
 * transformation properties to the grid and writes the file. libheifPixels reads a file's primary
 * image and packs its interleaved RGB rows into bytes. Each libheif object is held by a unique_ptr
 * with its own release function, so every early return frees what was made.
 */
#include "tiledheic.h"

#include <QFile>

#include <libheif/heif.h>
#include <libheif/heif_properties.h>

#include <cstring>
#include <memory>

namespace {

using ContextPointer = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using EncoderPointer = std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)>;
using HandlePointer = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using ImagePointer = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// The part of the picture at tile (column, row), the outside filled with the picture's edge colour.
ImagePointer tileImage(const QImage &picture, QSize tile, int column, int row, TiledHeic::Depth depth)
{
    // Ten-bit tiles hold 16-bit little-endian samples, two bytes per channel and six per pixel.
    // Eight-bit tiles take three bytes per pixel.
    const bool deep = depth == TiledHeic::Depth::TenBit444;
    heif_image *image = nullptr;
    heif_image_create(tile.width(), tile.height(), heif_colorspace_RGB,
                      deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image);
    ImagePointer owned(image, heif_image_release);
    heif_image_add_plane(image, heif_channel_interleaved, tile.width(), tile.height(), deep ? 10 : 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            // Clamping repeats the last column or row into the part of an edge tile beyond the
            // picture. With a width of 100 and tiles 64 wide, column 1's x from 36 to 63 all read
            // pixel 99.
            const QColor colour = picture.pixelColor(qMin(column * tile.width() + x, picture.width() - 1),
                                                     qMin(row * tile.height() + y, picture.height() - 1));
            const QRgba64 rgb = colour.rgba64();
            const quint16 samples[3] = {rgb.red(), rgb.green(), rgb.blue()};
            for (int c = 0; c < 3; ++c) {
                if (deep) {
                    // Qt's 16-bit sample drops its six low bits to fit in 10 bits, so 65535
                    // becomes 1023. The low byte is stored first, as the little-endian chroma
                    // asks.
                    const quint16 value = samples[c] >> 6;
                    plane[y * stride + x * 6 + c * 2] = uint8_t(value);
                    plane[y * stride + x * 6 + c * 2 + 1] = uint8_t(value >> 8);
                } else {
                    // An eight-bit sample keeps the high byte of the 16-bit value, so 0xABCD
                    // becomes 0xAB.
                    plane[y * stride + x * 3 + c] = uint8_t(samples[c] >> 8);
                }
            }
        }
    }
    return owned;
}

} // namespace

namespace TiledHeic {

bool encode(const QImage &picture, const QString &path, QSize tile,
            const QList<Transformation> &transformations, Depth depth)
{
    // Being a static local, heif_init runs on the first call only and every later encode reuses
    // it.
    static const heif_error initialised = heif_init(nullptr); // loads the encoder plugins, once
    Q_UNUSED(initialised);
    const ContextPointer context(heif_context_alloc(), heif_context_free);
    heif_encoder *encoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder).code !=
        heif_error_Ok)
        return false;
    const EncoderPointer encoderOwner(encoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder, 90);
    if (depth == Depth::TenBit444)
        heif_encoder_set_parameter_string(encoder, "chroma", "444");
    // Division rounding up, so a partial tile still gets a cell: a picture 100 wide with tiles 64
    // wide needs (100 + 63) / 64 = 2 columns.
    const int columns = (picture.width() + tile.width() - 1) / tile.width();
    const int rows = (picture.height() + tile.height() - 1) / tile.height();
    heif_image_handle *grid = nullptr;
    const std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    if (heif_context_add_grid_image(context.get(), uint32_t(picture.width()), uint32_t(picture.height()),
                                    uint32_t(columns), uint32_t(rows), options.get(), &grid)
            .code != heif_error_Ok)
        return false;
    const HandlePointer gridOwner(grid, heif_image_handle_release);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Each tile image lives only for its own add call. Its owner releases it when the loop
            // moves on.
            const ImagePointer image = tileImage(picture, tile, column, row, depth);
            if (heif_context_add_image_tile(context.get(), grid, uint32_t(column), uint32_t(row), image.get(),
                                            encoder)
                    .code != heif_error_Ok)
                return false;
        }
    }
    // The grid is made the primary image, which is what libheifPixels and other readers decode.
    heif_context_set_primary_image(context.get(), grid);
    for (const Transformation &step : transformations) {
        // Each transformation becomes a one-byte property whose type is the four characters of
        // box, so box needs at least four bytes. The properties are added in list order, and any
        // failure abandons the file.
        if (heif_item_add_raw_property(context.get(), heif_image_handle_get_item_id(grid),
                                       heif_fourcc(step.box[0], step.box[1], step.box[2], step.box[3]),
                                       nullptr, &step.value, 1, 1, nullptr)
                .code != heif_error_Ok)
            return false;
    }
    return heif_context_write_to_file(context.get(), QFile::encodeName(path).constData()).code ==
           heif_error_Ok;
}

QByteArray libheifPixels(const QString &path)
{
    const ContextPointer context(heif_context_alloc(), heif_context_free);
    heif_image_handle *handle = nullptr;
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code !=
            heif_error_Ok ||
        heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    const HandlePointer handleOwner(handle, heif_image_handle_release);
    // A luma depth above 8 selects big-endian 16-bit output, six bytes per pixel; otherwise three.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    heif_image *image = nullptr;
    const heif_error result =
        heif_decode_image(handle, &image, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_BE : heif_chroma_interleaved_RGB, nullptr);
    // The owner is taken before the result is checked, so an image handed back with an error is
    // still released.
    const ImagePointer imageOwner(image, heif_image_release);
    if (result.code != heif_error_Ok)
        return {};
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    // The stride can be larger than a row's pixels. Only rowBytes of each row is copied, so a
    // 100-wide 8-bit image gives 300 bytes per row whatever the stride.
    const qsizetype rowBytes = qsizetype(width) * (deep ? 6 : 3);
    QByteArray pixels;
    pixels.reserve(rowBytes * height);
    for (int y = 0; y < height; ++y)
        pixels.append(reinterpret_cast<const char *>(plane) + qsizetype(y) * stride, rowBytes);
    return pixels;
}

} // namespace TiledHeic
