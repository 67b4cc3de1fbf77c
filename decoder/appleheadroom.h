#pragma once

#include "decoder/gainmapvalues.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The strength of an Apple gain map (one without a tone-map item): the headroom H, the most the map
// brightens a pixel, from the XMP's HDRGainMapHeadroom, else from the maker notes' tags 33 and 48 with
// Apple's published formula. Apple stores the map's samples with the Rec.709 curve, meaning a linear
// gain g: HDR = SDR x (1 + (H - 1) x g).
namespace AppleHeadroom {

// HDRGainMapHeadroom of an XMP packet (attribute or element form); none when absent or no number.
std::optional<double> fromXmp(const std::string &xmp);
// Tags 33 and 48 of Apple's maker note ("Apple iOS" header, big-endian entries, offsets from its
// start); each none when absent or unreadable.
struct MakerTags
{
    std::optional<double> tag33;
    std::optional<double> tag48;
};
MakerTags makerTags(const uint8_t *data, size_t size);
// Apple's formula: the stops from tags 33 and 48, H = 2^stops.
double fromMakerTags(double tag33, double tag48);

// The headroom from the first XMP packet that has one, else from the maker note's tags; none when
// neither gives one or it is no more than 1 (the map would brighten nothing).
std::optional<double> headroom(const std::vector<std::string> &xmpPackets, const MakerTags &tags);

// The map re-coded for the JPEG's gain-map metadata: GainMapMin 0, GainMapMax log2 H, gamma 1, offsets 0,
// capacity 0 to log2 H; each code c becomes round(255 x log2(1 + (H - 1) x g(c)) / log2 H), g the
// inverse Rec.709 curve of c / 255.
std::array<uint8_t, 256> recodeTable(double headroom);
GainMapValues values(double headroom);

} // namespace AppleHeadroom
