/*
 * Builds one Ultra HDR JPEG by editing the segment lists of two parsed JPEGs through JpegSegments.
 * assemble parses the photo and checks its metadata with photoXmpIndex, then rebuilds the map with
 * gainMapPicture. Because the photo's XMP has to carry the length of the finished map, the map is
 * built first. The XMP, ISO and MPF segments then go in after the photo's leading APP segments.
 * The MPF index is written first with zero sizes to measure the photo, then rewritten with the
 * real numbers at the same length. Every failure returns empty, with the reason passed through
 * refuse or refused.
 */
#include "conversion/ultrahdrjpeg.h"

#include "conversion/conversiontexts.h"
#include "conversion/jpegsegments.h"

#include <QtEndian>

namespace {

using Segment = JpegSegments::Segment;

constexpr quint8 App0 = 0xE0;
constexpr quint8 App1 = 0xE1;
constexpr quint8 App2 = 0xE2;
const QByteArray XmpName = QByteArrayLiteral("http://ns.adobe.com/xap/1.0/\0");
const QByteArray ExtendedXmpName = QByteArrayLiteral("http://ns.adobe.com/xmp/extension/\0");
// The wrapper of a new XMP packet, as readers expect it.
const QByteArray PacketBegin =
    QByteArrayLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>");
const QByteArray PacketEnd = QByteArrayLiteral("<?xpacket end=\"w\"?>");
const QByteArray MpfName = QByteArrayLiteral("MPF\0");
const QByteArray IsoName = QByteArrayLiteral("urn:iso:std:iso:ts:21496:-1\0");
const QByteArray RdfNamespace = QByteArrayLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QByteArray GainMapNamespace = QByteArrayLiteral("http://ns.adobe.com/hdr-gain-map/1.0/");
const QByteArray ContainerNamespace = QByteArrayLiteral("http://ns.google.com/photos/1.0/container/");
constexpr quint32 PrimaryPictureAttribute = 0x00030000; // baseline MP primary picture, JPEG

// Appends the low `size` bytes of value, most significant first, so appendNumber(b, 3, 2) adds
// 0x00 0x03; any higher bits beyond `size` bytes are dropped.
void appendNumber(QByteArray &bytes, quint32 value, int size = 4)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// Up to ten significant digits in the shortest form: a fraction worth 0.5 gives "0.5".
QByteArray text(const GainMapFraction &fraction)
{
    return QByteArray::number(fraction.value(), 'g', 10);
}

// gainMapLength is the whole map JPEG's byte count, including the XMP and ISO segments
// gainMapPicture added, since assemble passes map.size().
QByteArray primaryDescription(qsizetype gainMapLength)
{
    return "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"" + GainMapNamespace + "\" xmlns:Container=\"" +
           ContainerNamespace +
           "\" xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\" hdrgm:Version=\"1.0\">"
           "<Container:Directory><rdf:Seq>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" "
           "Item:Mime=\"image/jpeg\"/></rdf:li>"
           "<rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" "
           "Item:Mime=\"image/jpeg\" Item:Length=\"" +
           QByteArray::number(gainMapLength) +
           "\"/></rdf:li></rdf:Seq></Container:Directory></rdf:Description>";
}

// The payload begins with the XMP name. The base headroom is written as HDRCapacityMin and the
// alternate headroom as HDRCapacityMax.
QByteArray gainMapXmp(const GainMapMetadata &m)
{
    return XmpName + PacketBegin + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" +
           RdfNamespace + "\"><rdf:Description rdf:about=\"\" xmlns:hdrgm=\"" + GainMapNamespace +
           "\" hdrgm:Version=\"1.0\" hdrgm:GainMapMin=\"" + text(m.gainMapMin) + "\" hdrgm:GainMapMax=\"" +
           text(m.gainMapMax) + "\" hdrgm:Gamma=\"" + text(m.gamma) + "\" hdrgm:OffsetSDR=\"" +
           text(m.offsetSdr) + "\" hdrgm:OffsetHDR=\"" + text(m.offsetHdr) + "\" hdrgm:HDRCapacityMin=\"" +
           text(m.baseHeadroom) + "\" hdrgm:HDRCapacityMax=\"" + text(m.alternateHeadroom) +
           "\" hdrgm:BaseRenditionIsHDR=\"False\"/></rdf:RDF></x:xmpmeta>" + PacketEnd;
}

// The photo's XMP packet with the gain-map description added inside its RDF; a new packet when it had
// none. Empty for a packet that already speaks of gain maps or whose RDF cannot be found.
QByteArray mergedXmp(const QByteArray *packet, qsizetype gainMapLength)
{
    const QByteArray description = primaryDescription(gainMapLength);
    if (!packet)
        return XmpName + PacketBegin + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" +
               RdfNamespace + "\">" + description + "</rdf:RDF></x:xmpmeta>" + PacketEnd;
    // The description goes just before the last closing RDF tag. A packet that already names the
    // gain-map or container namespace is refused, so no second directory is written.
    const qsizetype end = packet->lastIndexOf("</rdf:RDF>");
    if (end < 0 || !packet->contains("xmlns:rdf=\"" + RdfNamespace + "\"") ||
        packet->contains(GainMapNamespace) || packet->contains(ContainerNamespace))
        return {};
    QByteArray merged = *packet;
    // The packet came without the XMP name, so it is put back in front; the packet's own wrapper
    // stays as it was.
    return XmpName + merged.insert(end, description);
}

// A big-endian TIFF-style header whose only IFD starts at offset 8, counted from the "MM".
QByteArray mpfPayload(quint32 photoSize, quint32 gainMapSize, quint32 gainMapOffset)
{
    QByteArray bytes = MpfName + QByteArray("MM\0\x2A", 4);
    appendNumber(bytes, 8);
    appendNumber(bytes, 3, 2);
    // 50 = header 8 + entry count 2 + three 12-byte entries 36 + next-IFD offset 4; the MP entries
    // follow right there.
    const quint32 entriesOffset = 8 + 2 + 3 * 12 + 4;
    // MPFVersion "0100", NumberOfImages 2, MPEntry: two 16-byte entries after the IFD.
    const quint32 ifd[3][4] = {{0xB000, 7, 4, 0x30313030}, {0xB001, 4, 1, 2}, {0xB002, 7, 32, entriesOffset}};
    for (const auto &entry : ifd) {
        appendNumber(bytes, entry[0], 2);
        appendNumber(bytes, entry[1], 2);
        appendNumber(bytes, entry[2]);
        appendNumber(bytes, entry[3]);
    }
    // Next-IFD offset 0: there is no second IFD.
    appendNumber(bytes, 0);
    // Attribute, size, offset from the TIFF header (0 for the first picture), two dependent pictures.
    for (const quint32 value :
         {PrimaryPictureAttribute, photoSize, 0u, 0u, 0u, gainMapSize, gainMapOffset, 0u})
        appendNumber(bytes, value);
    return bytes;
}

bool isApp(const Segment &segment)
{
    // Any marker from APP0 (0xE0) up to APP15 (0xEF).
    return segment.marker >= App0 && segment.marker <= 0xEF;
}

// Both helpers accept a null error and then only report failure.
bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QByteArray refused(QString *error, const QString &why)
{
    refuse(error, why);
    return {};
}

// The map's JPEG with the gain-map XMP and ISO record after its APP0, and without any other APP1 or APP2.
bool gainMapPicture(const QByteArray &jpeg, const GainMapMetadata &metadata, QByteArray *picture,
                    QString *error)
{
    JpegSegments map;
    if (!map.parse(jpeg, error))
        return false;
    QList<Segment> segments;
    qsizetype insertAt = 0;
    for (const Segment &segment : map.segments) {
        if (segment.marker == App1 || segment.marker == App2)
            continue;
        segments.append(segment);
        // insertAt follows only an unbroken run of APP0s at the front (APP1 and APP2 are already
        // dropped). [APP0, DQT] gives 1; [DQT, APP0] keeps 0.
        if (segment.marker == App0 && insertAt == segments.size() - 1)
            insertAt = segments.size();
    }
    // Both go in at the same index, so the XMP ends up before the ISO record.
    segments.insert(insertAt, {App2, IsoName + UltraHdrJpeg::isoMetadata(metadata)});
    segments.insert(insertAt, {App1, gainMapXmp(metadata)});
    map.segments = segments;
    *picture = map.bytes();
    return true;
}

// Checks the photo's segments: no gain map or picture index of its own, at most one XMP packet, no
// extended XMP. Gives where its XMP packet is (-1 for none).
bool photoXmpIndex(const JpegSegments &photo, qsizetype *index, QString *error)
{
    *index = -1;
    for (qsizetype i = 0; i < photo.segments.size(); ++i) {
        const Segment &segment = photo.segments.at(i);
        if (JpegSegments::isApp(segment, App2, MpfName) || JpegSegments::isApp(segment, App2, IsoName))
            return refuse(error, ConversionTexts::JpegAlreadyMultiPicture);
        // The index check runs before the index is set, so only a second XMP packet is refused.
        if (JpegSegments::isApp(segment, App1, ExtendedXmpName) ||
            (JpegSegments::isApp(segment, App1, XmpName) && *index >= 0))
            return refuse(error, ConversionTexts::XmpNotExpected);
        if (JpegSegments::isApp(segment, App1, XmpName))
            *index = i;
    }
    return true;
}

} // namespace

namespace UltraHdrJpeg {

QByteArray isoMetadata(const GainMapMetadata &m)
{
    QByteArray bytes;
    // 2+2+1 bytes, then seven fractions of 4+4 bytes each: 61 bytes in all.
    appendNumber(bytes, 0, 2); // minimum version
    appendNumber(bytes, 0, 2); // writer version
    bytes.append(char(0x40));  // one channel, in the base picture's colours, SDR as the base
    for (const GainMapFraction &f : {m.baseHeadroom, m.alternateHeadroom, m.gainMapMin, m.gainMapMax, m.gamma,
                                     m.offsetSdr, m.offsetHdr}) {
        // The numerator is cast to 32 unsigned bits, so a negative numerator keeps its
        // two's-complement bits.
        appendNumber(bytes, quint32(f.numerator));
        appendNumber(bytes, f.denominator);
    }
    return bytes;
}

QByteArray assemble(const QByteArray &photoJpeg, const QByteArray &gainMapJpeg,
                    const GainMapMetadata &metadata, QString *error)
{
    JpegSegments photo;
    QByteArray map;
    qsizetype xmpIndex = -1;
    if (!photo.parse(photoJpeg, error) || !photoXmpIndex(photo, &xmpIndex, error) ||
        !gainMapPicture(gainMapJpeg, metadata, &map, error))
        return {};
    const QByteArray packet =
        xmpIndex >= 0 ? photo.segments.at(xmpIndex).payload.mid(XmpName.size()) : QByteArray();
    const QByteArray xmp = mergedXmp(xmpIndex >= 0 ? &packet : nullptr, map.size());
    if (xmp.isEmpty())
        return refused(error, ConversionTexts::XmpNotExpected);
    // An empty result means the payload cannot fit in one APP1 segment.
    if (JpegSegments::segmentBytes(App1, xmp).isEmpty())
        return refused(error, ConversionTexts::XmpTooLarge);
    if (xmpIndex >= 0)
        photo.segments[xmpIndex].payload = xmp;
    qsizetype insertAt = 0;
    // The new segments go after the leading run of APP segments and before the first non-APP
    // segment.
    while (insertAt < photo.segments.size() && isApp(photo.segments.at(insertAt)))
        ++insertAt;
    // These insertions at one index end up in the order XMP, ISO, MPF. The MPF payload has a fixed
    // length, so this zero-filled copy already gives the photo its final size.
    photo.segments.insert(insertAt, {App2, mpfPayload(0, 0, 0)});
    // The four zero bytes match the two zero versions that isoMetadata writes first.
    photo.segments.insert(insertAt, {App2, IsoName + QByteArray(4, '\0')});
    if (xmpIndex < 0)
        photo.segments.insert(insertAt, {App1, xmp});
    // The index's offsets count from its TIFF header: after SOI, the segments before it, its marker and
    // length, and its name.
    qsizetype tiffOffset = 2 + 4 + MpfName.size();
    for (qsizetype i = 0;
         i < photo.segments.size() && !JpegSegments::isApp(photo.segments.at(i), App2, MpfName); ++i)
        tiffOffset += 4 + photo.segments.at(i).payload.size();
    const qsizetype photoSize = photo.bytes().size();
    // The index stores the sizes and the map's offset in 32 bits, so anything larger cannot be
    // described.
    if (photoSize + map.size() > qsizetype(UINT32_MAX))
        return refused(error, ConversionTexts::JpegCut);
    for (Segment &segment : photo.segments) {
        if (JpegSegments::isApp(segment, App2, MpfName))
            segment.payload =
                mpfPayload(quint32(photoSize), quint32(map.size()), quint32(photoSize - tiffOffset));
    }
    return photo.bytes() + map;
}

} // namespace UltraHdrJpeg
