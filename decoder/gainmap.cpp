/*
 * Takes a photo's gain map through find, decode, orient and value steps into an 8-bit luma GainMap
 * for the JPEG. read asks GainMapSearch for the map's item, then runs lumaPlane, orient and
 * chooseValues in that order; the first that fails names the reason, and a map not kept is emptied
 * so no half-built samples leave. chooseValues either copies the tone-map item's values or, for an
 * Apple map, rewrites every sample through the headroom table, so the values match the samples as
 * stored.
 */
#include "decoder/gainmap.h"

#include "decoder/appleheadroom.h"
#include "decoder/failure.h"
#include "decoder/gainmapsearch.h"
#include "decoder/maporientation.h"
#include "decoder/photoheader.h"

#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using HandlePointer = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using ImagePointer = std::unique_ptr<heif_image, decltype(&heif_image_release)>;
using MapOrientation::Size;

const std::string NoStrength = "the gain map's strength is not given, or it brightens nothing";
const std::string NotDecoded = "the gain map could not be decoded";
const std::string OtherAspect = "the gain map's shape is not the photo's";

// The map's luma, 8 bits: the grey plane of a one-channel map, the Y plane of a three-channel one (whose
// metadata has one channel). Limited-range samples are stretched to the full range.
bool lumaPlane(const heif_image_handle *handle, GainMap &map)
{
    heif_image *image = nullptr;
    const heif_error result =
        heif_decode_image(handle, &image, heif_colorspace_undefined, heif_chroma_undefined, nullptr);
    // Owns the image from here so every return below releases it.
    ImagePointer owned(image, heif_image_release);
    // Only running out of memory stops the whole photo; any other decode error just drops the map.
    if (result.code == heif_error_Memory_allocation_error)
        throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    if (result.code != heif_error_Ok || !image || !heif_image_has_channel(image, heif_channel_Y))
        return false;
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, heif_channel_Y, &stride);
    const int width = heif_image_get_width(image, heif_channel_Y);
    const int height = heif_image_get_height(image, heif_channel_Y);
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_Y);
    if (!plane || width <= 0 || height <= 0 || bits < 8 || bits > 16)
        return false;
    heif_color_profile_nclx *nclx = nullptr;
    const bool limited = heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx &&
                         !nclx->full_range_flag;
    heif_nclx_color_profile_free(nclx);
    map.width = uint32_t(width);
    map.height = uint32_t(height);
    map.samples.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            // Wider samples are two little-endian bytes, cut to their top 8 bits: a 10-bit 1023
            // becomes 1023 >> 2 = 255.
            int value = bits == 8 ? row[x] : (row[2 * x] | row[2 * x + 1] << 8) >> (bits - 8);
            if (limited)
                value = std::clamp((value - 16) * 255 / 219, 0, 255);
            map.samples[size_t(y) * size_t(width) + size_t(x)] = uint8_t(value);
        }
    }
    return true;
}

bool orient(const heif_context *context, const heif_image_handle *primary, const PhotoHeader &header,
            GainMap &map)
{
    // The primary's stored size, with negative values taken as 0, is compared with the header's
    // size to decide how the map must be turned.
    const Size stored{uint32_t(std::max(heif_image_handle_get_ispe_width(primary), 0)),
                      uint32_t(std::max(heif_image_handle_get_ispe_height(primary), 0))};
    Size size{map.width, map.height};
    switch (MapOrientation::placement(size, stored, {header.width, header.height})) {
    case MapOrientation::Placement::AsIs:
        return true;
    case MapOrientation::Placement::Unusable:
        return false;
    case MapOrientation::Placement::Transform:
        break;
    }
    // The map is turned by the primary item's own orientation; its new dimensions come from size
    // afterwards, not from the old map.
    map.samples = MapOrientation::transformed(
        map.samples, size, Orientation::ofItem(context, heif_image_handle_get_item_id(primary)));
    map.width = size.width;
    map.height = size.height;
    return true;
}

// The values for the map: the tone-map item's, else an Apple map's re-coded from its headroom.
bool chooseValues(const GainMapSource &source, const heif_image_handle *mapHandle, const PhotoHeader &header,
                  GainMap &map)
{
    if (source.toneMap) {
        map.values = *source.toneMap;
        return true;
    }
    if (!source.apple)
        return false;
    std::vector<std::string> packets;
    for (const std::vector<uint8_t> &packet :
         PhotoHeaders::metadataBlocks(mapHandle, "mime", "application/rdf+xml"))
        packets.emplace_back(packet.begin(), packet.end());
    // The photo's own XMP goes last, so a packet in the map item takes precedence.
    packets.emplace_back(header.xmp.begin(), header.xmp.end());
    const std::vector<uint8_t> note = GainMapSearch::makerNote(header.exif);
    const std::optional<double> headroom =
        AppleHeadroom::headroom(packets, AppleHeadroom::makerTags(note.data(), note.size()));
    if (!headroom)
        return false;
    const std::array<uint8_t, 256> table = AppleHeadroom::recodeTable(*headroom);
    // Re-coded in place after decoding and orienting; the values set next describe these re-coded
    // samples.
    for (uint8_t &sample : map.samples)
        sample = table[sample];
    map.values = AppleHeadroom::values(*headroom);
    return true;
}

} // namespace

namespace GainMaps {

GainMapOutcome read(heif_context *context, const heif_image_handle *primary, const PhotoHeader &header,
                    bool ignoreToneMap)
{
    GainMapOutcome outcome;
    const GainMapSource source = GainMapSearch::find(context, primary, ignoreToneMap);
    // An item id of 0 means the photo has no map; then notKept stays empty.
    outcome.photoHasMap = source.mapId != 0;
    if (!outcome.photoHasMap)
        return outcome;
    heif_image_handle *handle = nullptr;
    if (heif_context_get_image_handle(context, source.mapId, &handle).code != heif_error_Ok) {
        outcome.notKept = NotDecoded;
        return outcome;
    }
    // Released on every return, including a throw from lumaPlane.
    HandlePointer owned(handle, heif_image_handle_release);
    if (!lumaPlane(handle, outcome.map))
        outcome.notKept = NotDecoded;
    else if (!orient(context, primary, header, outcome.map))
        outcome.notKept = OtherAspect;
    else if (!chooseValues(source, handle, header, outcome.map))
        outcome.notKept = NoStrength;
    if (!outcome.kept())
        outcome.map = GainMap();
    return outcome;
}

} // namespace GainMaps
