#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct heif_image_handle;

// What the program learns about a photo before its picture is decoded: the records of the control
// socket, read from the primary image's headers.
struct PhotoHeader
{
    // The JPEG's size: the primary image after its rotation, mirroring and crop.
    uint32_t width = 0;
    uint32_t height = 0;
    // Bits per sample of the decoded picture: 8, or 10, 12, 16 (written as 16-bit samples).
    int bitDepth = 8;
    bool hasAlpha = false;
    // How many pictures the file holds at its top level (its main one among them): more than one for a
    // burst, a collection or a stereo pair, of which the JPEG shows the main picture.
    uint32_t pictureCount = 1;
    // The ICC profile the JPEG carries (the photo's own, else one equivalent to its nclx colours), the XMP
    // packet (UTF-8, without the photo's gain-map claims), the Exif APP1 payload; each empty when there is
    // none.
    std::vector<uint8_t> iccProfile;
    std::vector<uint8_t> xmp;
    std::vector<uint8_t> exif;

    // The largest sample value of the pixels written: 255 for 8-bit photos, else 2^bitDepth - 1.
    uint32_t maxval() const { return (1u << bitDepth) - 1; }
    uint64_t pixelCount() const { return uint64_t(width) * height; }
};

namespace PhotoHeaders {

// Largest XMP packet or Exif block read; a larger one is left out of the JPEG.
constexpr size_t MaximumMetadataSize = 4 * 1024 * 1024;

// The size, depth and transparency: all that the memory the picture needs depends on.
PhotoHeader readPicture(const heif_image_handle *primary);
// Adds the ICC profile, the XMP packet and the Exif, each fixed for the JPEG.
void readMetadata(const heif_image_handle *primary, PhotoHeader &header);

// The metadata blocks of the type (and content type, when given) that are neither empty nor too large,
// at most the number given; the first of them alone.
std::vector<std::vector<uint8_t>> metadataBlocks(const heif_image_handle *handle, const char *type,
                                                 const char *contentType, size_t most = SIZE_MAX);
std::vector<uint8_t> metadataBlock(const heif_image_handle *handle, const char *type,
                                   const char *contentType);

} // namespace PhotoHeaders
