#include "conversion/decoderheader.h"

#include <QtEndian>

namespace {

constexpr int TagBytes = 4;
constexpr int LengthBytes = 4;
constexpr int SizeRecordBytes = 16;

quint32 numberAt(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

} // namespace

bool DecoderHeaderReader::feed(const QByteArray &bytes)
{
    if (m_broken)
        return false;
    m_pending += bytes;
    while (!m_broken && m_pending.size() >= TagBytes + LengthBytes) {
        if (m_header.complete) {
            m_broken = true;
            break;
        }
        const quint32 length = numberAt(m_pending, TagBytes);
        if (length > MaxRecordBytes) {
            m_broken = true;
            break;
        }
        if (m_pending.size() < qsizetype(TagBytes + LengthBytes + length))
            break;
        m_broken = !takeRecord(m_pending.left(TagBytes), m_pending.mid(TagBytes + LengthBytes, length));
        m_pending.remove(0, TagBytes + LengthBytes + length);
    }
    return !m_broken;
}

bool DecoderHeaderReader::takeRecord(const QByteArray &tag, const QByteArray &payload)
{
    if (tag == "SIZE") {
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
        return m_header.width > 0 && m_header.height > 0 && m_header.maxValue > 0 &&
               m_header.maxValue <= 65535;
    } else {
        return false;
    }
    return true;
}
