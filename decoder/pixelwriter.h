#pragma once

struct PhotoHeader;
struct heif_image_handle;

// Decodes the primary image to RGB with libheif (which honours the photo's matrix, range and bit depth, and
// applies its rotation, mirroring and crop) and writes it to descriptor 1 as a binary PPM: the size and
// maxval of the header, 8-bit samples at maxval 255, else 16-bit big-endian ones. Transparent pixels are
// put on white. The colours stay the photo's own: its ICC record names them. Throws Failure.
namespace PixelWriter {
void write(const heif_image_handle *primary, const PhotoHeader &header);
} // namespace PixelWriter
