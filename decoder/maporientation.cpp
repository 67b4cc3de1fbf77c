#include "decoder/maporientation.h"

#include <cstdlib>

namespace {

using MapOrientation::Size;

// Same aspect within one pixel of the map: |mw x ph - mh x pw| no more than the larger photo side.
bool sameAspect(Size map, Size photo)
{
    if (map.width == 0 || map.height == 0 || photo.width == 0 || photo.height == 0)
        return false;
    const int64_t difference = int64_t(map.width) * photo.height - int64_t(map.height) * photo.width;
    const int64_t tolerance = int64_t(photo.width > photo.height ? photo.width : photo.height);
    return std::llabs(difference) <= tolerance;
}

// A quarter turn counter-clockwise: column x of row y goes to row (width - 1 - x), column y.
std::vector<uint8_t> quarterTurn(const std::vector<uint8_t> &plane, Size &size)
{
    std::vector<uint8_t> turned(plane.size());
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x)
            turned[size_t(size.width - 1 - x) * size.height + y] = plane[size_t(y) * size.width + x];
    size = {size.height, size.width};
    return turned;
}

std::vector<uint8_t> mirrored(const std::vector<uint8_t> &plane, Size size, bool leftRight)
{
    std::vector<uint8_t> result(plane.size());
    for (uint32_t y = 0; y < size.height; ++y)
        for (uint32_t x = 0; x < size.width; ++x) {
            const uint32_t fromX = leftRight ? size.width - 1 - x : x;
            const uint32_t fromY = leftRight ? y : size.height - 1 - y;
            result[size_t(y) * size.width + x] = plane[size_t(fromY) * size.width + fromX];
        }
    return result;
}

} // namespace

namespace MapOrientation {

Placement placement(Size map, Size storedPhoto, Size uprightPhoto)
{
    if (sameAspect(map, uprightPhoto))
        return Placement::AsIs;
    if (sameAspect(map, storedPhoto))
        return Placement::Transform;
    return Placement::Unusable;
}

std::vector<uint8_t> transformed(const std::vector<uint8_t> &plane, Size &size,
                                 const std::vector<Transformation> &transformations)
{
    std::vector<uint8_t> result = plane;
    for (const Transformation &step : transformations) {
        if (step.mirror) {
            result = mirrored(result, size, step.mirrorVertical);
            continue;
        }
        for (int turn = 0; turn < (step.rotationCcw / 90) % 4; ++turn)
            result = quarterTurn(result, size);
    }
    return result;
}

} // namespace MapOrientation
