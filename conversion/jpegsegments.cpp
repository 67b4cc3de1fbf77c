/*
 * Splits a JPEG into the marker segments before its first scan and the remainder, and joins them
 * back. parse() fills segments and rest. bytes() rebuilds the file from them, so callers may edit
 * segments in between; it writes each header with segmentBytes(). isApp() finds an APPn segment by
 * the name its payload starts with.
 */
#include "conversion/jpegsegments.h"

#include "conversion/conversiontexts.h"

#include <QtEndian>

namespace {

constexpr quint8 Marker = 0xFF;
constexpr quint8 Soi = 0xD8;
constexpr quint8 Eoi = 0xD9;
constexpr quint8 Sos = 0xDA;
// The length field counts its own two bytes, so 65533 payload bytes give the largest value it can
// hold, 65535.
constexpr int MaxSegmentPayload = 0xFFFF - 2;

// Markers that stand alone, without a length: none may come before the first scan.
bool isStandalone(quint8 marker)
{
    return marker == 0x00 || marker == 0x01 || marker == Marker || (marker >= 0xD0 && marker <= 0xD9);
}

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool JpegSegments::parse(const QByteArray &jpeg, QString *error)
{
    segments.clear();
    rest.clear();
    const auto byteAt = [&jpeg](qsizetype i) { return quint8(jpeg.at(i)); };
    if (jpeg.size() < 4 || byteAt(0) != Marker || byteAt(1) != Soi)
        return refuse(error, ConversionTexts::JpegNoStart);
    qsizetype offset = 2;
    for (;;) {
        // Each segment header needs four bytes: FF, the marker, then the two-byte big-endian
        // length.
        if (offset + 4 > jpeg.size())
            return refuse(error, ConversionTexts::JpegCut);
        const quint8 marker = byteAt(offset + 1);
        if (byteAt(offset) != Marker || isStandalone(marker))
            return refuse(error, ConversionTexts::JpegBadMarker.arg(offset));
        const int length = qFromBigEndian<quint16>(jpeg.constData() + offset + 2);
        // A length under 2 cannot cover itself. For example, at offset 2 with length 16 the
        // segment ends at 20, which must not pass the end.
        if (length < 2 || offset + 2 + length > jpeg.size())
            return refuse(error, ConversionTexts::JpegCut);
        // SOS stops the loop with offset still on its FF, so rest starts with the scan's own
        // header.
        if (marker == Sos)
            break;
        segments.append({marker, jpeg.mid(offset + 4, length - 2)});
        offset += 2 + length;
    }
    if (byteAt(jpeg.size() - 2) != Marker || byteAt(jpeg.size() - 1) != Eoi)
        return refuse(error, ConversionTexts::JpegCut);
    rest = jpeg.mid(offset);
    return true;
}

QByteArray JpegSegments::bytes() const
{
    QByteArray jpeg("\xFF\xD8", 2);
    for (const Segment &segment : segments)
        jpeg += segmentBytes(segment.marker, segment.payload);
    return jpeg + rest;
}

QByteArray JpegSegments::segmentBytes(quint8 marker, const QByteArray &payload)
{
    if (payload.size() > MaxSegmentPayload)
        return {};
    QByteArray bytes(4, '\0');
    bytes[0] = char(Marker);
    bytes[1] = char(marker);
    qToBigEndian<quint16>(quint16(payload.size() + 2), bytes.data() + 2);
    return bytes + payload;
}

bool JpegSegments::isApp(const Segment &segment, quint8 marker, const QByteArray &name)
{
    return segment.marker == marker && segment.payload.startsWith(name);
}
