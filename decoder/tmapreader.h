#pragma once

#include "decoder/gainmapvalues.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// Reads the payload of a HEIF tone-map item ("tmap"): a version byte, then the ISO gain-map record
// (minimum and writer versions, flags, the headrooms, then per channel min, max, gamma and the two
// offsets, each a numerator and a denominator). Only what the JPEG can carry is taken: version 0, one
// channel, SDR as the base picture, a non-zero denominator everywhere, not a byte more or less.
namespace TmapReader {

std::optional<GainMapValues> read(const uint8_t *data, size_t size);

} // namespace TmapReader
