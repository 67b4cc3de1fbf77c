#pragma once

#include <QByteArray>
#include <QtGlobal>

// What the photo decoder tells of a photo before it decodes it. It writes records to its control socket,
// each a four-letter tag, a four-byte big-endian length and that many bytes: "NOTH" (the file is no HEIF
// picture: the converter reads it itself), "SIZE" (width, height, the pixels' maximum value and whether the
// photo had transparency, four big-endian numbers), "ICCP", "XMP " and "EXIF" (what the JPEG keeps), "PICS"
// (how many pictures the file holds at its top level, one big-endian number, when more than one), and
// "DONE" once it waits to be told to decode.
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

    QByteArray m_pending;
    DecoderHeader m_header;
    bool m_broken = false;
};
