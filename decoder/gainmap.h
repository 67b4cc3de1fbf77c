#pragma once

#include "decoder/gainmapvalues.h"

#include <cstdint>
#include <string>
#include <vector>

struct PhotoHeader;
struct heif_context;
struct heif_image_handle;

// A photo's gain map made ready for the JPEG: 8-bit grey in the upright photo's orientation, with the
// values that go with its samples as they now are.
struct GainMap
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> samples;
    GainMapValues values;
};

// What became of a photo's gain map.
struct GainMapOutcome
{
    bool photoHasMap = false;
    GainMap map;
    // Why the photo's map is not kept; empty when it is, or when the photo has none.
    std::string notKept;

    bool kept() const { return photoHasMap && notKept.empty(); }
};

namespace GainMaps {

// Finds, decodes and orients the photo's gain map. The tone-map item's values are used as they are; an
// Apple map without one is re-coded for its headroom. Throws only for want of memory.
GainMapOutcome read(heif_context *context, const heif_image_handle *primary, const PhotoHeader &header,
                    bool ignoreToneMap);

} // namespace GainMaps
