#pragma once

#include <cstdint>
#include <vector>

struct heif_color_profile_nclx;

// An ICC profile equivalent to a photo's nclx colour description (primaries, white point and transfer
// characteristics), so that a JPEG carries the colours the photo was recorded in.
namespace NclxProfile {
// Empty for sRGB colours (BT.709 or unspecified primaries with sRGB's curve or a video curve that viewers
// show as sRGB): a JPEG without a profile is taken as sRGB anyway.
std::vector<uint8_t> iccProfile(const heif_color_profile_nclx &nclx);
} // namespace NclxProfile
