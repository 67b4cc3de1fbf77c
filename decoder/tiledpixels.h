#pragma once

struct PhotoHeader;
struct heif_context;
struct heif_image_handle;

// Writes a photo made of tiles (every phone photo with a grid) as PixelWriter writes any photo, a line of
// tiles at a time: the tiles are decoded on the decoding threads at most one line ahead of the rows being
// written, and each pixel goes from its tile straight to its upright place in the rows. So the picture is
// never held whole, nor held twice to be turned, and the converter reads the first rows while later tiles
// decode. The pixels are libheif's own: its colour conversion of each tile (per pixel, so a tile gives
// what the whole picture gives), its rotations and mirrors applied as it applies them.
namespace TiledPixels {

// Writes the PPM to descriptor 1 when the photo is written this way: a grid of tiles without transparency
// or crop, its chroma not subsampled, or subsampled 4:2:0 with even sizes, its upright size the header's.
// False, having written nothing, for any other photo. Throws Failure.
bool write(const heif_context *context, const heif_image_handle *primary, const PhotoHeader &header);

} // namespace TiledPixels
