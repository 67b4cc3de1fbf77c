/*
 * Parses the decoder's stream of records: each is a four-byte tag, a big-endian four-byte length
 * and that many payload bytes. feed buffers bytes and takes each whole record in turn. Until a
 * DONE or NOTH record, records fill the photo's header, and any unknown or malformed one breaks
 * the reader for good. After DONE, records describe the gain map, and a fault there only drops the
 * map, after which further bytes are ignored.
 */
#include "conversion/decoderheader.h"

#include "conversion/conversiontexts.h"

#include <QtEndian>

#include <limits>

namespace {

constexpr int TagBytes = 4;
constexpr int LengthBytes = 4;
constexpr int SizeRecordBytes = 16;
// Seven fractions, each a signed numerator and an unsigned denominator of four bytes.
constexpr int GainRecordBytes = 7 * 8;
constexpr int MapSizeBytes = 8;

quint32 numberAt(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

} // namespace

bool DecoderHeaderReader::feed(const QByteArray &bytes)
{
    if (m_broken)
        return false;
    if (m_dropping)
        return true;
    m_pending += bytes;
    // A partial record stays in m_pending until a later feed completes it.
    while (!m_broken && !m_dropping && m_pending.size() >= TagBytes + LengthBytes) {
        // After NOTH the header is complete, so any further record breaks the reader.
        if (m_header.complete && m_header.notHeif) {
            m_broken = true;
            break;
        }
        const QByteArray tag = m_pending.left(TagBytes);
        const quint32 length = numberAt(m_pending, TagBytes);
        // The length is checked before its payload is waited for, so an oversized length is
        // rejected instead of buffered.
        if (length > maxRecordBytes(tag)) {
            if (m_header.complete)
                dropGainMap();
            else
                m_broken = true;
            break;
        }
        // For example, a SIZE record needs 8 + 16 = 24 buffered bytes before it is taken.
        if (m_pending.size() < qsizetype(TagBytes + LengthBytes + length))
            break;
        const QByteArray payload = m_pending.mid(TagBytes + LengthBytes, length);
        if (m_header.complete)
            takeGainMapRecord(tag, payload);
        else
            m_broken = !takeRecord(tag, payload);
        m_pending.remove(0, TagBytes + LengthBytes + length);
    }
    return !m_broken;
}

quint32 DecoderHeaderReader::maxRecordBytes(const QByteArray &tag) const
{
    // The map is no larger than the photo, one byte a sample.
    if (m_header.complete && tag == "GMAP")
        return quint32(
            qMin<qint64>(MapSizeBytes + m_header.pixelCount(), std::numeric_limits<qint32>::max()));
    return MaxRecordBytes;
}

void DecoderHeaderReader::takeGainMapRecord(const QByteArray &tag, const QByteArray &payload)
{
    // Any record after DONE marks the photo as having a gain map, even one that is then dropped.
    m_header.photoHasGainMap = true;
    if (tag == "NOHD") {
        m_header.gainMapNotKept = QString::fromUtf8(payload);
    } else if (tag == "GAIN" && payload.size() == GainRecordBytes) {
        GainMapFraction *values[] = {&m_header.gainMap.baseHeadroom, &m_header.gainMap.alternateHeadroom,
                                     &m_header.gainMap.gainMapMin,   &m_header.gainMap.gainMapMax,
                                     &m_header.gainMap.gamma,        &m_header.gainMap.offsetSdr,
                                     &m_header.gainMap.offsetHdr};
        for (int i = 0; i < 7; ++i) {
            *values[i] = {qint32(numberAt(payload, 8 * i)), numberAt(payload, 8 * i + 4)};
            if (values[i]->denominator == 0)
                return dropGainMap();
        }
    } else if (tag == "GMAP" && payload.size() >= MapSizeBytes) {
        m_header.gainMapWidth = numberAt(payload, 0);
        m_header.gainMapHeight = numberAt(payload, 4);
        // For example, a 1008 × 756 map needs exactly 8 + 762,048 payload bytes. Any other size,
        // or a zero width, drops the map.
        if (qint64(m_header.gainMapWidth) * m_header.gainMapHeight != payload.size() - MapSizeBytes ||
            m_header.gainMapWidth == 0)
            return dropGainMap();
        m_header.gainMapSamples = payload.mid(MapSizeBytes);
    } else {
        // Reached by an unknown tag, or by a GAIN or GMAP record of the wrong size.
        dropGainMap();
    }
}

void DecoderHeaderReader::dropGainMap()
{
    m_header.photoHasGainMap = true;
    m_header.gainMapSamples.clear();
    m_header.gainMapNotKept = ConversionTexts::GainMapNotRead;
    // From here on, feed ignores all bytes and returns true: the photo converts without its map.
    m_dropping = true;
    m_pending.clear();
}

bool DecoderHeaderReader::takeRecord(const QByteArray &tag, const QByteArray &payload)
{
    if (tag == "SIZE") {
        // Width, height, the largest sample value and an alpha flag, four bytes each.
        if (payload.size() != SizeRecordBytes)
            return false;
        m_header.width = numberAt(payload, 0);
        m_header.height = numberAt(payload, 4);
        m_header.maxValue = numberAt(payload, 8);
        m_header.alpha = numberAt(payload, 12) != 0;
    } else if (tag == "ICCP") {
        m_header.iccProfile = payload;
    } else if (tag == "XMP ") {
        m_header.xmp = payload;
    } else if (tag == "EXIF") {
        m_header.exif = payload;
    } else if (tag == "PICS") {
        if (payload.size() != LengthBytes)
            return false;
        m_header.pictureCount = numberAt(payload, 0);
    } else if (tag == "NOTH") {
        m_header.notHeif = true;
        m_header.complete = true;
    } else if (tag == "DONE") {
        // A photo without a size cannot be decoded into anything.
        m_header.complete = true;
        // DONE is accepted only with a nonzero size and a largest sample value from 1 to 65535;
        // otherwise the reader breaks.
        return m_header.width > 0 && m_header.height > 0 && m_header.maxValue > 0 &&
               m_header.maxValue <= 65535;
    } else {
        return false;
    }
    return true;
}
