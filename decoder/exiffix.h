#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A photo's Exif made sound for its JPEG, with exiv2 (which keeps maker notes when it writes them again):
// the pixels are upright, their size is the JPEG's, and it fits one JPEG APP1 segment.
namespace ExifFix {

// Most bytes of an APP1 segment's payload ("Exif\0\0" and the TIFF data): 65535 less the length field.
constexpr size_t MaximumPayloadSize = 65533;

// Where the TIFF header ("II*\0" or "MM\0*") starts in libheif's Exif block. The block starts with a
// 4-byte big-endian offset to it; some phones write a JPEG segment header before the TIFF header, or an
// offset that does not point at it: then the first TIFF header after the offset field counts. -1 when
// there is none.
long tiffHeaderOffset(const std::vector<uint8_t> &block);

// The APP1 payload for libheif's Exif block of a photo whose JPEG is width x height: Orientation 1 (the
// pixels are upright), PixelXDimension and PixelYDimension the JPEG's size, the tags that a JPEG's Exif
// must have added where missing (ColorSpace: sRGB unless the JPEG has a profile) and those it must not
// have removed, everything else as the photo has it, in its byte order. When what exiv2 writes does not fit
// one segment, the thumbnail goes first, then the largest other tags, the camera, lens, capture time, GPS
// and maker note last; the tags set here never. Empty when the block holds no Exif exiv2 reads.
std::vector<uint8_t> jpegPayload(const std::vector<uint8_t> &block, uint32_t width, uint32_t height,
                                 bool hasProfile);

} // namespace ExifFix
