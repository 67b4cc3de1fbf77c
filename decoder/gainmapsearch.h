#pragma once

#include "decoder/gainmapvalues.h"

#include <cstdint>
#include <optional>
#include <vector>

struct heif_context;
struct heif_image_handle;

// Finds a photo's gain map with libheif: a tone-map item ("tmap") that derives from the primary picture
// and a map, else an auxiliary picture of the primary of a known gain-map type (Apple's, Samsung's).
struct GainMapSource
{
    // The map's item; 0 when the photo has none.
    uint32_t mapId = 0;
    // The tone-map item's values, when it has one this program reads.
    std::optional<GainMapValues> toneMap;
    // It is Apple's: its strength may come from the XMP (the map's own, where Apple keeps
    // HDRGainMapHeadroom, or the photo's) or the maker notes.
    bool apple = false;
};

namespace GainMapSearch {

// What the photo has; mapId 0 for a photo without a map. With ignoreToneMap, a tone-map item counts
// as absent (a test switch: the Apple path on a photo that has both).
GainMapSource find(heif_context *context, const heif_image_handle *primary, bool ignoreToneMap);

// The maker note of an Exif APP1 payload ("Exif\0\0", TIFF), as its bytes; empty when none.
std::vector<uint8_t> makerNote(const std::vector<uint8_t> &exifPayload);

} // namespace GainMapSearch
