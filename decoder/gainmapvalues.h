#pragma once

#include <cstdint>

// One value of a gain map's metadata, kept as the fraction it is stored as.
struct Fraction
{
    int32_t numerator = 0;
    uint32_t denominator = 1;

    double value() const { return double(numerator) / double(denominator); }
};

// The seven values that say how the map turns the photo into its HDR rendition, in log2 units where the
// map's metadata uses them: what the JPEG's gain-map XMP (HDRCapacityMin/Max, GainMapMin/Max, Gamma,
// OffsetSDR/HDR) and its ISO gain-map record carry.
struct GainMapValues
{
    Fraction baseHeadroom;      // HDRCapacityMin
    Fraction alternateHeadroom; // HDRCapacityMax
    Fraction gainMapMin;
    Fraction gainMapMax;
    Fraction gamma;
    Fraction offsetSdr;
    Fraction offsetHdr;
};
