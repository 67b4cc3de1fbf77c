/*
 * Sends the primary image as a binary PPM on descriptor 1. TiledPixels::write is tried first; when
 * it does not report the photo written, the whole image is decoded to interleaved RGB(A) and its
 * size is checked against the header. The header is then sent, and rows follow either as libheif
 * gives them or after RowConverter rescales samples and flattens transparency onto white. Every
 * byte goes through send, which turns a reader that stopped into a Failure.
 */
#include "decoder/pixelwriter.h"

#include "decoder/channel.h"
#include "decoder/heiferror.h"
#include "decoder/photoheader.h"
#include "decoder/tiledpixels.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PixelDescriptor = 1;

using ImagePointer = std::unique_ptr<heif_image, decltype(&heif_image_release)>;
using OptionsPointer = std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)>;

ImagePointer decoded(const heif_image_handle *primary, const PhotoHeader &header)
{
    // 16-bit samples are asked for big-endian, the PPM's own byte order, so opaque rows at the
    // right range can be sent as they are.
    const heif_chroma chroma =
        header.bitDepth == 8
            ? (header.hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB)
            : (header.hasAlpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE);
    const OptionsPointer options(heif_decoding_options_alloc(), heif_decoding_options_free);
    if (!options)
        throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    heif_image *image = nullptr;
    const heif_error result = heif_decode_image(primary, &image, heif_colorspace_RGB, chroma, options.get());
    // Taken into ownership before the error check, so any image libheif returned is released even
    // when throwIfFailed throws.
    ImagePointer owned(image, heif_image_release);
    throwIfFailed(result);
    return owned;
}

// Turns decoded rows into PPM rows: samples taken from libheif's range to the PPM's maxval, and
// transparency put on white.
class RowConverter
{
public:
    RowConverter(const heif_image *image, const PhotoHeader &header)
        : m_wide(header.bitDepth > 8), m_alpha(header.hasAlpha),
          m_premultiplied(heif_image_is_premultiplied_alpha(const_cast<heif_image *>(image)) != 0),
          m_sourceMax((1u << heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) - 1),
          m_max(header.maxval()), m_row(size_t(header.width) * 3 * (m_wide ? 2 : 1))
    {
    }

    // Whether libheif's rows are the PPM's rows as they are (no transparency, the same range).
    bool passesThrough() const { return !m_alpha && m_sourceMax == m_max; }

    // Always yields three channels into m_row, which is reused, so the returned reference holds
    // only until the next call.
    const std::vector<uint8_t> &convert(const uint8_t *row)
    {
        const int channels = m_alpha ? 4 : 3;
        const size_t width = m_row.size() / 3 / (m_wide ? 2 : 1);
        for (size_t x = 0; x < width; ++x) {
            const uint8_t *pixel = row + x * channels * (m_wide ? 2 : 1);
            // Without alpha the pixel counts as opaque, so onWhite leaves its colours unchanged.
            const uint32_t alpha = m_alpha ? scaled(sample(pixel, 3)) : m_max;
            for (int c = 0; c < 3; ++c)
                put(x * 3 + size_t(c), onWhite(scaled(sample(pixel, c)), alpha));
        }
        return m_row;
    }

private:
    uint32_t sample(const uint8_t *pixel, int channel) const
    {
        return m_wide ? uint32_t(pixel[channel * 2]) << 8 | pixel[channel * 2 + 1] : pixel[channel];
    }
    uint32_t scaled(uint32_t value) const
    {
        if (m_sourceMax == m_max || m_sourceMax == 0)
            return value;
        // A rounded rescale, clamped to the source range: 12-bit 2048 into maxval 1023 gives
        // (2048*1023 + 2047)/4095 = 512.
        return uint32_t((uint64_t(std::min(value, m_sourceMax)) * m_max + m_sourceMax / 2) / m_sourceMax);
    }
    // Straight alpha: c*a + max*(1-a), rounded; premultiplied colour already holds c*a.
    uint32_t onWhite(uint32_t colour, uint32_t alpha) const
    {
        if (alpha >= m_max)
            return colour;
        if (m_premultiplied)
            return std::min(colour + (m_max - alpha), m_max);
        // Example at maxval 255: colour 0 with alpha 128 gives (0 + 255*127 + 127)/255 = 127.
        return uint32_t((uint64_t(colour) * alpha + uint64_t(m_max) * (m_max - alpha) + m_max / 2) / m_max);
    }
    void put(size_t index, uint32_t value)
    {
        if (m_wide) {
            m_row[index * 2] = uint8_t(value >> 8);
            m_row[index * 2 + 1] = uint8_t(value);
        } else {
            m_row[index] = uint8_t(value);
        }
    }

    bool m_wide;
    bool m_alpha;
    bool m_premultiplied;
    uint32_t m_sourceMax;
    uint32_t m_max;
    std::vector<uint8_t> m_row;
};

} // namespace

namespace PixelWriter {

void send(const void *data, size_t size)
{
    if (!writeAll(PixelDescriptor, data, size))
        throw Failure{Failure::Unreadable, "the converter stopped reading the picture"};
}

void sendPpmHeader(const PhotoHeader &header)
{
    // Example: a 4000x3000 8-bit photo gives P6, then 4000 3000, then 255, each followed by a
    // newline.
    const std::string start = "P6\n" + std::to_string(header.width) + ' ' + std::to_string(header.height) +
                              '\n' + std::to_string(header.maxval()) + '\n';
    send(start.data(), start.size());
}

void write(const heif_context *context, const heif_image_handle *primary, const PhotoHeader &header)
{
    if (TiledPixels::write(context, primary, header))
        return;
    const ImagePointer image = decoded(primary, header);
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Rows are read using the header's width and height, so a decode at any other size is refused
    // before a byte is sent.
    if (!plane || uint32_t(heif_image_get_width(image.get(), heif_channel_interleaved)) != header.width ||
        uint32_t(heif_image_get_height(image.get(), heif_channel_interleaved)) != header.height)
        throw Failure{Failure::Unreadable, "libheif decoded the photo at a size other than its own"};
    // Sent only after the decode and the size check succeed, so those failures leave nothing on
    // the descriptor from this path.
    sendPpmHeader(header);
    RowConverter rows(image.get(), header);
    // Example: 4000 pixels at 16 bits make 24000 bytes a row.
    const size_t rowSize = size_t(header.width) * 3 * (header.bitDepth > 8 ? 2 : 1);
    // Rows that follow each other without padding go in one write: the pipe takes them a megabyte at a time.
    if (rows.passesThrough() && size_t(stride) == rowSize) {
        send(plane, rowSize * header.height);
        return;
    }
    for (uint32_t y = 0; y < header.height; ++y) {
        // The stride may exceed rowSize by padding, so rows are found by stride and only rowSize
        // bytes of each are sent.
        const uint8_t *row = plane + size_t(y) * size_t(stride);
        if (rows.passesThrough())
            send(row, rowSize);
        else
            send(rows.convert(row).data(), rowSize);
    }
}

} // namespace PixelWriter
