#pragma once

#include "conversion/gainmapmetadata.h"

#include <QByteArray>
#include <QString>

// Puts an Ultra HDR JPEG together from two JPEGs the converter wrote: the photo's SDR picture and its gain
// map. The photo's JPEG keeps every segment it has; its XMP gains the gain-map version and the container
// directory (Primary, then GainMap with its length), and it gains the ISO gain-map version record and the
// multi-picture (MPF) index of both pictures. The map's JPEG follows, with the gain-map XMP and the ISO
// record of its metadata. Every length is checked; anything unexpected is refused, with why.
namespace UltraHdrJpeg {

// The finished file; empty, with the reason in *error, when either JPEG is not as expected.
QByteArray assemble(const QByteArray &photo, const QByteArray &gainMap, const GainMapMetadata &metadata,
                    QString *error);

// The ISO gain-map record's payload (after its name): the versions, flags and the seven fractions.
QByteArray isoMetadata(const GainMapMetadata &metadata);

} // namespace UltraHdrJpeg
