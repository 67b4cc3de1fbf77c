#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

// The HDR rendition of a photo, rebuilt as a viewer rebuilds it (the SDR picture linearised, its gain map
// sampled at each pixel, the gain-map formula at full weight), from an Ultra HDR JPEG or from a HEIC's own
// picture, map and tone-map item; and what the tests read of an Ultra HDR JPEG's segments.
namespace HdrRendition {

extern const QByteArray XmpName;
extern const QByteArray MpfName;

// The seven gain-map values: HDRCapacityMin/Max, GainMapMin/Max, Gamma, OffsetSDR/HDR.
struct GainValues
{
    double capacityMin = 0, capacityMax = 0, mapMin = 0, mapMax = 0, gamma = 1, offsetSdr = 0, offsetHdr = 0;
};

// A picture and its gain map, both upright, with the values that join them.
struct Rendition
{
    QImage sdr; // 8-bit RGB
    QImage map; // 8-bit grey
    GainValues values;
};

// The two pictures of an Ultra HDR JPEG, by its picture index; empty when it has none.
struct Pictures
{
    QByteArray photo;
    QByteArray map;
};

// The payloads (after their name) of a JPEG's APPn segments that begin with the name.
QList<QByteArray> appPayloads(const QByteArray &jpeg, quint8 marker, const QByteArray &name);
// The value of an XMP attribute (name="value"); empty when absent.
QByteArray attribute(const QByteArray &xmp, const QByteArray &name);
Pictures picturesOf(const QByteArray &file);

Rendition renditionOfJpeg(const QByteArray &file);
Rendition renditionOfHeic(const QString &path);

// The median over the highlights (sampled pixels the reference's map brightens by half a stop or more)
// of how far the rendition is from the reference: relative (|a/b - 1|) or in stops (|log2(a/b)|).
double medianDifference(const Rendition &tested, const Rendition &reference, bool inStops);

} // namespace HdrRendition
