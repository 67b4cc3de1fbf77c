#pragma once

#include <cstdint>
#include <vector>

struct heif_context;

// A photo's rotations and mirrors as libheif applies them to its pixels, and where each pixel of the
// upright picture comes from in the picture as stored.
namespace Orientation {

struct Size
{
    uint32_t width = 0;
    uint32_t height = 0;
};

struct Point
{
    uint32_t x = 0;
    uint32_t y = 0;
};

// One transformation: a rotation counter-clockwise by 90, 180 or 270 degrees, or a mirror (about the
// vertical axis: left and right swap; else top and bottom).
struct Transformation
{
    int rotationCcw = 0;
    bool mirror = false;
    bool mirrorVertical = false;
};

// The rotations and mirrors of an item, in its order. libheif swaps left and right for a mirror it calls
// "horizontal" and top and bottom for a "vertical" one. cropped (when given) tells whether the item also
// has a crop, which this leaves out.
std::vector<Transformation> ofItem(const heif_context *context, uint32_t item, bool *cropped = nullptr);

// The transformations taken together: the upright picture's pixel (x, y) is the stored picture's pixel
// stored(x, y). Every such mapping is a quarter turn or none, then mirrors.
class UprightMap
{
public:
    UprightMap(Size stored, const std::vector<Transformation> &transformations);

    Size upright() const { return m_upright; }
    // Whether the upright picture's rows are the stored picture's columns.
    bool quarterTurn() const { return m_x.alongX == 0; }
    Point stored(uint32_t x, uint32_t y) const { return {m_x.at(x, y), m_y.at(x, y)}; }
    // How far the stored position moves when x grows by one: -1, 0 or 1 in each direction.
    int storedStepX() const { return int(m_x.alongX); }
    int storedStepY() const { return int(m_y.alongX); }
    // The same when y grows by one.
    int storedStepDownX() const { return int(m_x.alongY); }
    int storedStepDownY() const { return int(m_y.alongY); }

private:
    // One stored coordinate as alongX * x + alongY * y + offset.
    struct Axis
    {
        int64_t alongX;
        int64_t alongY;
        int64_t offset;
        uint32_t at(uint32_t x, uint32_t y) const { return uint32_t(alongX * x + alongY * y + offset); }
    };

    Axis m_x{1, 0, 0};
    Axis m_y{0, 1, 0};
    Size m_upright;
};

} // namespace Orientation
