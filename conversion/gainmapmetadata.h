#pragma once

#include <QtGlobal>

// One value of a gain map's metadata as the photo stores it: a fraction.
struct GainMapFraction
{
    qint32 numerator = 0;
    quint32 denominator = 1;

    double value() const { return double(numerator) / double(denominator); }
    bool operator==(const GainMapFraction &other) const
    {
        return numerator == other.numerator && denominator == other.denominator;
    }
};

// How a photo's gain map turns its SDR picture into the HDR one (log2 units, SDR as the base): what the
// decoder sends in its "GAIN" record, and what the JPEG's gain-map XMP and ISO record carry.
struct GainMapMetadata
{
    GainMapFraction baseHeadroom;      // HDRCapacityMin
    GainMapFraction alternateHeadroom; // HDRCapacityMax
    GainMapFraction gainMapMin;
    GainMapFraction gainMapMax;
    GainMapFraction gamma;
    GainMapFraction offsetSdr;
    GainMapFraction offsetHdr;
};
