#include "decoder/nclxprofile.h"

#include <lcms2.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using CurvePointer = std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)>;
using ProfilePointer = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

// The piecewise curves as lcms's parametric type 4: Y = (aX + b)^g above d, Y = cX below.
constexpr cmsFloat64Number SrgbCurve[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
constexpr cmsFloat64Number Bt709Curve[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
constexpr cmsFloat64Number Smpte240Curve[] = {1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913};

// sRGB's (and BT.709's) primaries and white point, for a curve other than sRGB's on them.
constexpr cmsCIExyY Bt709White = {0.3127, 0.3290, 1.0};
constexpr cmsCIExyYTRIPLE Bt709Primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};

// The video curves of the BT.709 family, one curve under several names.
bool isBt709Curve(heif_transfer_characteristics transfer)
{
    switch (transfer) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_IEC_61966_2_4:
    case heif_transfer_characteristic_ITU_R_BT_1361:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
        return true;
    default:
        return false;
    }
}

// The curves a JPEG without a profile is shown with anyway: sRGB's, and the video curves that viewers
// show as sRGB.
bool isSrgbLike(heif_transfer_characteristics transfer)
{
    return transfer == heif_transfer_characteristic_IEC_61966_2_1 ||
           transfer == heif_transfer_characteristic_unspecified || isBt709Curve(transfer);
}

// The high dynamic range curves, sampled; the signal of diffuse white (203 cd/m²) maps to 1 and the
// highlights above it are clipped, as a picture without high dynamic range shows them.
double perceptualQuantizer(double signal)
{
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double p = std::pow(signal, 1 / m2);
    return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
}

double hybridLogGamma(double signal)
{
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    const auto linear = [&](double e) { return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12; };
    return linear(signal) / linear(0.75);
}

cmsToneCurve *sampledCurve(double (*transfer)(double))
{
    std::vector<cmsFloat32Number> samples(4096);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = cmsFloat32Number(std::min(1.0, transfer(double(i) / (samples.size() - 1))));
    return cmsBuildTabulatedToneCurveFloat(nullptr, cmsUInt32Number(samples.size()), samples.data());
}

cmsToneCurve *gammaCurve(cmsFloat64Number gamma)
{
    return cmsBuildParametricToneCurve(nullptr, 1, &gamma);
}

// The curve from the colour signal to linear light; unspecified ones are taken as sRGB, as viewers do.
cmsToneCurve *transferCurve(heif_transfer_characteristics transfer)
{
    if (isBt709Curve(transfer))
        return cmsBuildParametricToneCurve(nullptr, 4, Bt709Curve);
    switch (transfer) {
    case heif_transfer_characteristic_SMPTE_240M:
        return cmsBuildParametricToneCurve(nullptr, 4, Smpte240Curve);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        return gammaCurve(2.2);
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        return gammaCurve(2.8);
    case heif_transfer_characteristic_SMPTE_ST_428_1:
        return gammaCurve(2.6);
    case heif_transfer_characteristic_linear:
        return gammaCurve(1.0);
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
        return sampledCurve(perceptualQuantizer);
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
        return sampledCurve(hybridLogGamma);
    default:
        return cmsBuildParametricToneCurve(nullptr, 4, SrgbCurve);
    }
}

const char *primariesName(heif_color_primaries primaries)
{
    switch (primaries) {
    case heif_color_primaries_SMPTE_EG_432_1:
        return "Display P3";
    case heif_color_primaries_SMPTE_RP_431_2:
        return "DCI-P3";
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        return "BT.2020";
    default:
        return "Photo colours";
    }
}

void describe(cmsHPROFILE profile, const char *name)
{
    cmsMLU *text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
}

std::vector<uint8_t> saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size))
        return {};
    std::vector<uint8_t> bytes(size);
    return cmsSaveProfileToMem(profile, bytes.data(), &size) ? bytes : std::vector<uint8_t>();
}

} // namespace

namespace NclxProfile {

std::vector<uint8_t> iccProfile(const heif_color_profile_nclx &nclx)
{
    const bool bt709Primaries = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                                nclx.color_primaries == heif_color_primaries_unspecified;
    if (bt709Primaries && isSrgbLike(nclx.transfer_characteristics))
        return {};
    // Unspecified primaries are taken as sRGB's, as viewers do; libheif gives no chromaticities for codes
    // it does not know: those stay without a profile.
    const cmsCIExyY white =
        bt709Primaries ? Bt709White : cmsCIExyY{nclx.color_primary_white_x, nclx.color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries =
        bt709Primaries ? Bt709Primaries
                       : cmsCIExyYTRIPLE{{nclx.color_primary_red_x, nclx.color_primary_red_y, 1.0},
                                         {nclx.color_primary_green_x, nclx.color_primary_green_y, 1.0},
                                         {nclx.color_primary_blue_x, nclx.color_primary_blue_y, 1.0}};
    if (white.y <= 0)
        return {};
    const CurvePointer curve(transferCurve(nclx.transfer_characteristics), cmsFreeToneCurve);
    if (!curve)
        return {};
    cmsToneCurve *curves[3] = {curve.get(), curve.get(), curve.get()};
    const ProfilePointer profile(cmsCreateRGBProfile(&white, &primaries, curves), cmsCloseProfile);
    if (!profile)
        return {};
    describe(profile.get(), primariesName(nclx.color_primaries));
    return saved(profile.get());
}

} // namespace NclxProfile
