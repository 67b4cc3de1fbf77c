#pragma once

#include <cstddef>

struct PhotoHeader;
struct heif_context;
struct heif_image_handle;

// Decodes the primary image to RGB with libheif (which honours the photo's matrix, range and bit depth, and
// applies its rotation, mirroring and crop) and writes it to descriptor 1 as a binary PPM: the size and
// maxval of the header, 8-bit samples at maxval 255, else 16-bit big-endian ones. Transparent pixels are
// put on white. The colours stay the photo's own: its ICC record names them. Throws Failure. A photo of
// tiles goes a line of tiles at a time (TiledPixels), with the same pixels.
namespace PixelWriter {

void write(const heif_context *context, const heif_image_handle *primary, const PhotoHeader &header);

// The PPM's header, and any of its bytes, to descriptor 1; Failure when the converter stopped reading.
void sendPpmHeader(const PhotoHeader &header);
void send(const void *data, size_t size);

} // namespace PixelWriter
