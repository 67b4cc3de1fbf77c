#pragma once

#include <QByteArray>

struct heif_color_profile_nclx;

// An ICC profile equivalent to a photo's nclx colour description (primaries, white point and transfer
// characteristics), so that a JPEG carries the colours the photo was recorded in.
namespace NclxProfile {
// Empty for BT.709/sRGB or unspecified primaries: a JPEG without a profile is taken as sRGB anyway.
QByteArray iccProfile(const heif_color_profile_nclx &nclx);
} // namespace NclxProfile
