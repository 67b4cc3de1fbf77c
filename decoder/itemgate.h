#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// libheif reads every metadata item (Exif, XMP, ...) and every image descriptor into memory while it opens
// a file, before anyone can ask for their sizes. So their declared sizes are checked here first, in the
// file's own boxes, and an item declared larger than allowed is hidden from libheif: its extents' lengths
// are set to 0 in the decoder's private copy of the file (HeifSource::zero), which libheif then reads as
// an empty item, and the photo converts without it. Coded picture data (HEVC, AV1, JPEG... tiles) is not
// touched: libheif reads it only when decoding, under the decoder's memory limit.
namespace ItemGate {

// Largest Exif, XMP or other item read while opening the photo.
constexpr uint64_t MaximumItemSize = 4 * 1024 * 1024;
// Largest sum of the items kept: a file may hold up to a thousand of them.
constexpr uint64_t MaximumTotalSize = 16 * 1024 * 1024;

// A run of bytes of the file: where, and how many.
struct Field
{
    size_t offset;
    size_t size;
};

// The extent-length fields of the items that are too large, to be set to 0. None for a file whose boxes
// cannot be followed: it is left as it is, for libheif to name what is wrong with it.
std::vector<Field> oversizedItemLengths(const uint8_t *file, size_t size);

} // namespace ItemGate
