#include "decoder/tiledpixels.h"

#include "decoder/heiferror.h"
#include "decoder/orientation.h"
#include "decoder/photoheader.h"
#include "decoder/pixelwriter.h"
#include "decoder/sandbox.h"

#include <libheif/heif.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace {

using ImagePointer = std::unique_ptr<heif_image, decltype(&heif_image_release)>;
using OptionsPointer = std::unique_ptr<heif_decoding_options, decltype(&heif_decoding_options_free)>;
using Orientation::UprightMap;

// How the tiles lie and in which order the rows need them.
struct Layout
{
    heif_image_tiling tiling{};
    UprightMap map{{}, {}};
    // The stored picture's tile lines in the order of the upright rows: its tile columns when the rows
    // are its columns, else its tile rows; from the last one when the rows run backwards.
    bool linesAreColumns = false;
    bool linesBackwards = false;
    uint32_t lineCount = 0;
    uint32_t tilesPerLine = 0;
    size_t pixelBytes = 3;
    heif_chroma chroma = heif_chroma_interleaved_RGB;

    // The stored picture's line that comes as line number line of the rows.
    uint32_t storedLine(uint32_t line) const { return linesBackwards ? lineCount - 1 - line : line; }
    // The tile at position index along line number line (in row order).
    std::pair<uint32_t, uint32_t> tile(uint32_t line, uint32_t index) const
    {
        const uint32_t stored = storedLine(line);
        return linesAreColumns ? std::pair{stored, index} : std::pair{index, stored};
    }
};

bool evenChroma(const heif_image_handle *primary, const heif_image_tiling &tiling)
{
    heif_colorspace colorspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    if (heif_image_handle_get_preferred_decoding_colorspace(primary, &colorspace, &chroma).code !=
        heif_error_Ok)
        return false;
    switch (chroma) {
    case heif_chroma_monochrome:
    case heif_chroma_444:
        return true;
    case heif_chroma_420:
        // Every chroma sample covers the same two-by-two pixels in a tile as in the whole picture, and
        // in the turned picture as in the stored one.
        return tiling.tile_width % 2 == 0 && tiling.tile_height % 2 == 0 && tiling.image_width % 2 == 0 &&
               tiling.image_height % 2 == 0;
    default:
        return false;
    }
}

std::optional<Layout> layoutOf(const heif_context *context, const heif_image_handle *primary,
                               const PhotoHeader &header)
{
    Layout layout;
    if (header.hasAlpha ||
        heif_image_handle_get_image_tiling(primary, 0, &layout.tiling).code != heif_error_Ok)
        return std::nullopt;
    const heif_image_tiling &tiling = layout.tiling;
    if (tiling.num_columns == 0 || tiling.num_rows == 0 ||
        tiling.num_columns * uint64_t(tiling.num_rows) < 2 || tiling.tile_width == 0 ||
        tiling.tile_height == 0 ||
        (uint64_t(tiling.image_width) + tiling.tile_width - 1) / tiling.tile_width != tiling.num_columns ||
        (uint64_t(tiling.image_height) + tiling.tile_height - 1) / tiling.tile_height != tiling.num_rows ||
        tiling.number_of_extra_dimensions != 0 || !evenChroma(primary, tiling))
        return std::nullopt;
    bool cropped = false;
    const std::vector<Orientation::Transformation> steps =
        Orientation::ofItem(context, heif_image_handle_get_item_id(primary), &cropped);
    layout.map = UprightMap({tiling.image_width, tiling.image_height}, steps);
    if (cropped || layout.map.upright().width != header.width || layout.map.upright().height != header.height)
        return std::nullopt;
    layout.linesAreColumns = layout.map.quarterTurn();
    layout.linesBackwards =
        (layout.linesAreColumns ? layout.map.storedStepDownX() : layout.map.storedStepDownY()) < 0;
    layout.lineCount = layout.linesAreColumns ? tiling.num_columns : tiling.num_rows;
    layout.tilesPerLine = layout.linesAreColumns ? tiling.num_rows : tiling.num_columns;
    const bool wide = header.bitDepth > 8;
    layout.pixelBytes = wide ? 6 : 3;
    layout.chroma = wide ? heif_chroma_interleaved_RRGGBB_BE : heif_chroma_interleaved_RGB;
    return layout;
}

// Decodes the tiles in the order of the lines on the decoding threads, never more than one line beyond
// the line being written, so that two lines at most are held.
class TileQueue
{
public:
    TileQueue(const heif_image_handle *primary, const Layout &layout)
        : m_primary(primary), m_layout(layout), m_decodedInLine(layout.lineCount, 0)
    {
        for (size_t i = 0; i < size_t(layout.lineCount) * layout.tilesPerLine; ++i)
            m_tiles.emplace_back(nullptr, heif_image_release);
        const int threads = std::max(1, Sandbox::decodingThreads());
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~TileQueue()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Waits for a line's tiles (in row order); throws the first failure.
    const heif_image *const *line(uint32_t line)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || m_decodedInLine[line] == m_layout.tilesPerLine; });
        if (m_failure)
            throw *m_failure;
        m_lineImages.clear();
        for (uint32_t i = 0; i < m_layout.tilesPerLine; ++i)
            m_lineImages.push_back(m_tiles[size_t(line) * m_layout.tilesPerLine + i].get());
        return m_lineImages.data();
    }

    // The line is written: its tiles go, and the line after the next may decode.
    void release(uint32_t line)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (uint32_t i = 0; i < m_layout.tilesPerLine; ++i)
                m_tiles[size_t(line) * m_layout.tilesPerLine + i].reset();
            m_written = line + 1;
        }
        m_changed.notify_all();
    }

private:
    void work()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopped || m_failure || m_next == m_tiles.size() ||
                       m_next / m_layout.tilesPerLine <= m_written + 1;
            });
            if (m_stopped || m_failure || m_next == m_tiles.size())
                return;
            const size_t index = m_next++;
            lock.unlock();
            std::optional<Failure> failure;
            ImagePointer image = decode(index, failure);
            lock.lock();
            if (failure && !m_failure)
                m_failure = failure;
            m_tiles[index] = std::move(image);
            ++m_decodedInLine[index / m_layout.tilesPerLine];
            lock.unlock();
            m_changed.notify_all();
        }
    }

    ImagePointer decode(size_t index, std::optional<Failure> &failure) const
    {
        const auto [column, row] =
            m_layout.tile(uint32_t(index / m_layout.tilesPerLine), uint32_t(index % m_layout.tilesPerLine));
        try {
            const OptionsPointer options(heif_decoding_options_alloc(), heif_decoding_options_free);
            if (!options)
                throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
            // The tiles as stored: the rows below turn them.
            options->ignore_transformations = 1;
            heif_image *image = nullptr;
            const heif_error result = heif_image_handle_decode_image_tile(
                m_primary, &image, heif_colorspace_RGB, m_layout.chroma, options.get(), column, row);
            ImagePointer owned(image, heif_image_release);
            throwIfFailed(result);
            return owned;
        } catch (const Failure &thrown) {
            failure = thrown;
        } catch (const std::bad_alloc &) {
            failure = Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
        }
        return ImagePointer(nullptr, heif_image_release);
    }

    const heif_image_handle *m_primary;
    const Layout &m_layout;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ImagePointer> m_tiles;
    std::vector<uint32_t> m_decodedInLine;
    std::vector<const heif_image *> m_lineImages;
    size_t m_next = 0;
    uint32_t m_written = 0;
    bool m_stopped = false;
    std::optional<Failure> m_failure;
    std::vector<std::thread> m_threads;
};

// Copies count pixels of bytes each from source, moving step bytes a pixel, to consecutive places.
template <size_t Bytes>
void copyPixels(uint8_t *target, const uint8_t *source, ptrdiff_t step, uint32_t count)
{
    if (step == ptrdiff_t(Bytes)) {
        std::memcpy(target, source, size_t(count) * Bytes);
        return;
    }
    for (uint32_t i = 0; i < count; ++i, target += Bytes, source += step)
        std::memcpy(target, source, Bytes);
}

// Fills one upright row from the tiles of its line.
class RowGatherer
{
public:
    explicit RowGatherer(const Layout &layout) : m_layout(layout) {}

    void gather(uint32_t y, const heif_image *const *tiles, uint8_t *row) const
    {
        const UprightMap &map = m_layout.map;
        const heif_image_tiling &tiling = m_layout.tiling;
        const int stepX = map.storedStepX();
        const int stepY = map.storedStepY();
        const uint32_t width = map.upright().width;
        for (uint32_t x = 0; x < width;) {
            const Orientation::Point from = map.stored(x, y);
            const uint32_t column = from.x / tiling.tile_width;
            const uint32_t tileRow = from.y / tiling.tile_height;
            const uint32_t localX = from.x - column * tiling.tile_width;
            const uint32_t localY = from.y - tileRow * tiling.tile_height;
            // Pixels left in this tile along the row's way through it.
            const uint32_t along = stepX != 0 ? (stepX > 0 ? tiling.tile_width - localX : localX + 1)
                                              : (stepY > 0 ? tiling.tile_height - localY : localY + 1);
            const uint32_t count = std::min(along, width - x);
            int stride = 0;
            const heif_image *tile = tiles[m_layout.linesAreColumns ? tileRow : column];
            const uint8_t *plane = heif_image_get_plane_readonly(tile, heif_channel_interleaved, &stride);
            const uint8_t *source = plane + size_t(localY) * size_t(stride) + localX * m_layout.pixelBytes;
            const ptrdiff_t step =
                ptrdiff_t(stepX) * ptrdiff_t(m_layout.pixelBytes) + ptrdiff_t(stepY) * stride;
            uint8_t *target = row + size_t(x) * m_layout.pixelBytes;
            if (m_layout.pixelBytes == 3)
                copyPixels<3>(target, source, step, count);
            else
                copyPixels<6>(target, source, step, count);
            x += count;
        }
    }

private:
    const Layout &m_layout;
};

// libheif's tiles must be what the rows expect: full tiles, interleaved, samples of the header's range.
void checkTiles(const heif_image *const *tiles, const Layout &layout, const PhotoHeader &header)
{
    for (uint32_t i = 0; i < layout.tilesPerLine; ++i) {
        const heif_image *tile = tiles[i];
        const int range = heif_image_get_bits_per_pixel_range(tile, heif_channel_interleaved);
        if (heif_image_get_width(tile, heif_channel_interleaved) != int(layout.tiling.tile_width) ||
            heif_image_get_height(tile, heif_channel_interleaved) != int(layout.tiling.tile_height) ||
            range <= 0 || range > 16 || (1u << range) - 1 != header.maxval())
            throw Failure{Failure::Unreadable, "libheif decoded a tile of the photo unlike its others"};
    }
}

} // namespace

namespace TiledPixels {

bool write(const heif_context *context, const heif_image_handle *primary, const PhotoHeader &header)
{
    const std::optional<Layout> layout = layoutOf(context, primary, header);
    if (!layout)
        return false;
    PixelWriter::sendPpmHeader(header);
    const RowGatherer gatherer(*layout);
    const size_t rowBytes = size_t(header.width) * layout->pixelBytes;
    const uint32_t lineExtent =
        layout->linesAreColumns ? layout->tiling.tile_width : layout->tiling.tile_height;
    const uint32_t storedExtent =
        layout->linesAreColumns ? layout->tiling.image_width : layout->tiling.image_height;
    // A tile may reach past the picture (a grid of one column or row): the band holds the picture's rows.
    std::vector<uint8_t> band(rowBytes * std::min(lineExtent, storedExtent));
    TileQueue queue(primary, *layout);
    uint32_t y = 0;
    for (uint32_t line = 0; line < layout->lineCount; ++line) {
        const heif_image *const *tiles = queue.line(line);
        checkTiles(tiles, *layout, header);
        // The line's rows: a whole tile's, or what is left of the picture in its last tile.
        const uint32_t rows = std::min(lineExtent, storedExtent - layout->storedLine(line) * lineExtent);
        for (uint32_t i = 0; i < rows; ++i)
            gatherer.gather(y + i, tiles, band.data() + size_t(i) * rowBytes);
        PixelWriter::send(band.data(), size_t(rows) * rowBytes);
        queue.release(line);
        y += rows;
    }
    return true;
}

} // namespace TiledPixels
