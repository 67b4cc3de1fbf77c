#include "decoder/orientation.h"

#include <libheif/heif.h>
#include <libheif/heif_properties.h>

namespace {

constexpr int MaximumTransformations = 8;

} // namespace

namespace Orientation {

std::vector<Transformation> ofItem(const heif_context *context, uint32_t item, bool *cropped)
{
    heif_property_id ids[MaximumTransformations] = {};
    const int count = heif_item_get_transformation_properties(context, item, ids, MaximumTransformations);
    std::vector<Transformation> steps;
    if (cropped)
        *cropped = false;
    for (int i = 0; i < count; ++i) {
        switch (heif_item_get_property_type(context, item, ids[i])) {
        case heif_item_property_type_transform_rotation:
            steps.push_back(
                {heif_item_get_property_transform_rotation_ccw(context, item, ids[i]), false, false});
            break;
        case heif_item_property_type_transform_mirror:
            steps.push_back({0, true,
                             heif_item_get_property_transform_mirror(context, item, ids[i]) ==
                                 heif_transform_mirror_direction_horizontal});
            break;
        default:
            if (cropped)
                *cropped = true;
            break;
        }
    }
    return steps;
}

// Each step gives the new picture's pixel (x, y) from the current picture's pixel s(x, y), an affine
// map; composed with the map so far, it leads from the new picture to the stored one.
UprightMap::UprightMap(Size stored, const std::vector<Transformation> &transformations) : m_upright(stored)
{
    for (const Transformation &step : transformations) {
        const int64_t lastX = int64_t(m_upright.width) - 1;
        const int64_t lastY = int64_t(m_upright.height) - 1;
        Axis sx{1, 0, 0};
        Axis sy{0, 1, 0};
        if (step.mirror) {
            if (step.mirrorVertical)
                sx = {-1, 0, lastX};
            else
                sy = {0, -1, lastY};
        } else {
            switch ((step.rotationCcw % 360 + 360) % 360) {
            case 90: // new (x, y) is current (width - 1 - y, x)
                sx = {0, -1, lastX};
                sy = {1, 0, 0};
                break;
            case 180:
                sx = {-1, 0, lastX};
                sy = {0, -1, lastY};
                break;
            case 270: // new (x, y) is current (y, height - 1 - x)
                sx = {0, 1, 0};
                sy = {-1, 0, lastY};
                break;
            default:
                continue;
            }
            if (sx.alongX == 0)
                m_upright = {m_upright.height, m_upright.width};
        }
        const auto composed = [&](const Axis &axis) {
            return Axis{axis.alongX * sx.alongX + axis.alongY * sy.alongX,
                        axis.alongX * sx.alongY + axis.alongY * sy.alongY,
                        axis.alongX * sx.offset + axis.alongY * sy.offset + axis.offset};
        };
        const Axis x = composed(m_x);
        m_y = composed(m_y);
        m_x = x;
    }
}

} // namespace Orientation
