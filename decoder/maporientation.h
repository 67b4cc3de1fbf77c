#pragma once

#include "decoder/orientation.h"

#include <cstdint>
#include <vector>

// Brings a gain map to its photo's orientation. libheif gives the map with its own rotation and mirror
// applied; a map stored without them under a rotated photo has the aspect of the photo as stored, and
// then gets the photo's rotation and mirror, in the photo's order.
namespace MapOrientation {

using Size = Orientation::Size;
using Transformation = Orientation::Transformation;

enum class Placement
{
    AsIs,      // the map has the upright photo's aspect
    Transform, // it has the stored photo's aspect: the photo's transformations apply to it
    Unusable   // it has neither
};

// Whether the map's size has the aspect of the upright photo, of the photo as stored, or neither (within
// one of the map's pixels).
Placement placement(Size map, Size storedPhoto, Size uprightPhoto);

// A grey plane (width x height bytes, rows one after the other) after the transformations; the size
// changes with a quarter turn.
std::vector<uint8_t> transformed(const std::vector<uint8_t> &plane, Size &size,
                                 const std::vector<Transformation> &transformations);

} // namespace MapOrientation
