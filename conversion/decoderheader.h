#pragma once

#include "conversion/gainmapmetadata.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What the photo decoder tells of a photo before it decodes it. It writes records to its control socket,
// each a four-letter tag, a four-byte big-endian length and that many bytes: "NOTH" (the file is no HEIF
// picture: the converter reads it itself), "SIZE" (width, height, the pixels' maximum value and whether the
// photo had transparency, four big-endian numbers), "ICCP", "XMP " and "EXIF" (what the JPEG keeps), "PICS"
// (how many pictures the file holds at its top level, one big-endian number, when more than one), and
// "DONE" once it waits to be told to decode. After the pixels, when told "G", come the photo's gain map,
// "GAIN" (seven fractions, each a signed and an unsigned big-endian number) and "GMAP" (width, height, 8-bit
// samples), or "NOHD" (why the photo's map is not kept).
struct DecoderHeader
{
    bool notHeif = false;
    quint32 width = 0;
    quint32 height = 0;
    quint32 maxValue = 0;
    bool alpha = false;
    // How many pictures the file holds (a burst, a collection, a stereo pair): the JPEG shows its main one.
    quint32 pictureCount = 1;
    // The colour profile the pixels are in; empty for sRGB.
    QByteArray iccProfile;
    QByteArray xmp;
    // The photo's Exif, made fit for the JPEG: "Exif\0\0" and the TIFF structure, upright, one segment.
    QByteArray exif;
    // All records are in: "DONE" or "NOTH" came.
    bool complete = false;

    // The gain map, once the decoder sent it after the pixels: grey samples row by row.
    bool photoHasGainMap = false;
    GainMapMetadata gainMap;
    quint32 gainMapWidth = 0;
    quint32 gainMapHeight = 0;
    QByteArray gainMapSamples;
    // Why the photo's map is not kept (the decoder's words, or that its records were not sound).
    QString gainMapNotKept;

    bool hasGainMap() const
    {
        return photoHasGainMap && gainMapNotKept.isEmpty() && !gainMapSamples.isEmpty() &&
               gainMap.alternateHeadroom.value() > gainMap.baseHeadroom.value();
    }

    qint64 pixelCount() const { return qint64(width) * qint64(height); }
};

// Reads the decoder's records as its bytes come in, checking every length against what a photo can hold.
class DecoderHeaderReader
{
public:
    // The most one record may hold; the decoder leaves out larger metadata before it reads it.
    static constexpr quint32 MaxRecordBytes = 8 * 1024 * 1024;

    // Takes the next bytes; false once they break the format (an unknown tag, a record too large, bytes
    // after the end).
    bool feed(const QByteArray &bytes);
    const DecoderHeader &header() const { return m_header; }
    bool broken() const { return m_broken; }

private:
    bool takeRecord(const QByteArray &tag, const QByteArray &payload);
    // The records after the pixels; a record that is not sound drops the map, never the photo.
    void takeGainMapRecord(const QByteArray &tag, const QByteArray &payload);
    quint32 maxRecordBytes(const QByteArray &tag) const;
    void dropGainMap();

    QByteArray m_pending;
    DecoderHeader m_header;
    bool m_broken = false;
    // A gain-map record was not sound: every byte after it is dropped.
    bool m_dropping = false;
};
