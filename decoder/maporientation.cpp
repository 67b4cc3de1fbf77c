/*
 * Decides whether a gain map already has its photo's upright shape, needs the photo's
 * transformations, or fits neither. It also applies those transformations to a one-byte-per-pixel
 * plane through Orientation::UprightMap.
 */
#include "decoder/maporientation.h"

#include <cstdlib>

namespace {

using MapOrientation::Size;

// Same aspect within one pixel of the map: |mw x ph - mh x pw| no more than the larger photo side.
bool sameAspect(Size map, Size photo)
{
    if (map.width == 0 || map.height == 0 || photo.width == 0 || photo.height == 0)
        return false;
    // Example: a 1000x750 map under a 4000x3000 photo gives 1000*3000 - 750*4000 = 0, a match;
    // turned to 750x1000 it is off by 1,750,000.
    const int64_t difference = int64_t(map.width) * photo.height - int64_t(map.height) * photo.width;
    const int64_t tolerance = int64_t(photo.width > photo.height ? photo.width : photo.height);
    return std::llabs(difference) <= tolerance;
}

} // namespace

namespace MapOrientation {

Placement placement(Size map, Size storedPhoto, Size uprightPhoto)
{
    // Upright is tried first, so the map of a square photo, which matches both, stays AsIs.
    if (sameAspect(map, uprightPhoto))
        return Placement::AsIs;
    if (sameAspect(map, storedPhoto))
        return Placement::Transform;
    return Placement::Unusable;
}

std::vector<uint8_t> transformed(const std::vector<uint8_t> &plane, Size &size,
                                 const std::vector<Transformation> &transformations)
{
    // Kept before size is overwritten, because source rows keep the stored width: stored 4x2 after
    // a quarter turn reads plane[from.y*4 + from.x] while filling a 2-wide result.
    const uint32_t storedWidth = size.width;
    const Orientation::UprightMap map(size, transformations);
    size = map.upright();
    std::vector<uint8_t> result(plane.size());
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            const Orientation::Point from = map.stored(x, y);
            result[size_t(y) * size.width + x] = plane[size_t(from.y) * storedWidth + from.x];
        }
    return result;
}

} // namespace MapOrientation
