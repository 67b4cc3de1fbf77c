/*
 * Checks UltraHdrJpeg::assemble, which joins a photo JPEG and a gain-map JPEG into one file, and
 * UltraHdrJpeg::isoMetadata. jpegOf makes small JPEGs in memory, and withSegments can insert extra
 * APPn segments right after their start marker. The assembled file is then taken apart with
 * appPayloads, attribute and at, which read the MPF index by fixed TIFF offsets and read the XMP
 * packets and ISO records by their names. Each refusal row feeds one malformed or
 * already-converted input and expects an empty result with an error message.
 */
#include "conversion/jpegsegments.h"
#include "conversion/ultrahdrjpeg.h"
#include "hdrrendition.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <QtTest>

using Bytes = QByteArray;
using HdrRendition::appPayloads;
using HdrRendition::attribute;
using HdrRendition::XmpName;

namespace {

const Bytes PhotoXmp = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                       "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                       "rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
                       "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

Bytes jpegOf(QSize size, Qt::GlobalColor colour)
{
    // A flat one-colour picture is enough, because only the JPEG structure around it is checked.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    Bytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return bytes;
}

Bytes segment(quint8 marker, const Bytes &payload)
{
    return JpegSegments::segmentBytes(marker, payload);
}

// The JPEG with the segments put right after its start marker.
Bytes withSegments(const Bytes &jpeg, const Bytes &segments)
{
    // The first two bytes are the SOI marker, so the extra segments come before all of the
    // encoder's own segments.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

GainMapMetadata iphoneMetadata()
{
    GainMapMetadata m;
    // Each value is a numerator over a denominator of 1000000, so the alternate headroom and
    // gain-map maximum are 1.69043 and the HDR offset is -0.00001.
    m.baseHeadroom = {0, 1000000};
    m.alternateHeadroom = {1690430, 1000000};
    m.gainMapMin = {0, 1000000};
    m.gainMapMax = {1690430, 1000000};
    m.gamma = {715820, 1000000};
    m.offsetSdr = {10, 1000000};
    m.offsetHdr = {-10, 1000000};
    return m;
}

// The payloads of the APPn segments of a JPEG that begin with the name.
quint32 at(const Bytes &bytes, qsizetype offset)
{
    // Reads four bytes at the offset as a big-endian unsigned integer, which is the byte order of
    // the "MM" TIFF header in the MPF payload.
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

} // namespace

// The Ultra HDR file put together from the converter's two JPEGs: its index, its XMP and its ISO records,
// and the refusals of anything that is not as the converter writes it.
class TestUltraHdrJpeg : public QObject
{
    Q_OBJECT

private slots:
    // The photo is given both with and without its own XMP packet, so the assembler must both
    // merge into an existing packet and create a new one.
    void putsBothPicturesInOneIndexedFile_data()
    {
        QTest::addColumn<Bytes>("photo");
        const Bytes plain = jpegOf({64, 48}, Qt::red);
        QTest::newRow("photo with XMP") << withSegments(plain, segment(0xE1, XmpName + PhotoXmp));
        QTest::newRow("photo without XMP") << plain;
    }

    void putsBothPicturesInOneIndexedFile()
    {
        QFETCH(Bytes, photo);
        const Bytes map = jpegOf({32, 24}, Qt::gray);
        QString error;
        const Bytes file = UltraHdrJpeg::assemble(photo, map, iphoneMetadata(), &error);
        QVERIFY2(!file.isEmpty(), qPrintable(error));

        // The index: version 0100, two pictures; the second starts with SOI at its offset from the TIFF
        // header and runs to the end of the file.
        const QList<Bytes> mpf = appPayloads(file, 0xE2, Bytes("MPF\0", 4));
        QCOMPARE(mpf.size(), 1);
        const Bytes tiff = mpf.first();
        QCOMPARE(tiff.left(4), Bytes("MM\0\x2A", 4));
        // The MPF offsets count from the "MM" byte order mark, so this is the file position of the
        // TIFF header, four bytes past the start of the name.
        const qsizetype tiffStart = file.indexOf(Bytes("MPF\0MM\0\x2A", 8)) + 4;
        // After the 8-byte TIFF header and the 2-byte entry count, each IFD entry takes 12 bytes
        // and holds its value in its last 4. So 10 + 2 * 12 + 8 = 42 reads the third entry's value
        // (the offset of the picture entries), and 10 + 12 + 8 = 30 reads the second entry's value
        // (the picture count).
        const qsizetype entries = at(tiff, 10 + 2 * 12 + 8);
        QCOMPARE(at(tiff, 10 + 12 + 8), 2u);
        // Each picture entry takes 16 bytes, with its size at +4 and its offset at +8, so the
        // second picture's fields sit 16 bytes further on.
        const quint32 photoSize = at(tiff, entries + 4);
        const quint32 mapSize = at(tiff, entries + 16 + 4);
        const quint32 mapStart = tiffStart + at(tiff, entries + 16 + 8);
        // The primary picture's offset is written as zero, because it starts at the beginning of
        // the file.
        QCOMPARE(at(tiff, entries + 8), 0u);
        // The map must follow the photo directly, and together the two must fill the whole file
        // with no trailing bytes.
        QCOMPARE(mapStart, photoSize);
        QCOMPARE(qsizetype(photoSize + mapSize), file.size());
        QCOMPARE(file.mid(mapStart, 3), Bytes("\xFF\xD8\xFF"));
        const Bytes mapJpeg = file.mid(mapStart);

        // One XMP packet in the photo: its own properties kept, the version and the directory added.
        const QList<Bytes> xmp = appPayloads(file.left(photoSize), 0xE1, XmpName);
        QCOMPARE(xmp.size(), 1);
        QCOMPARE(xmp.first().count("<x:xmpmeta"), 1);
        // The Rating property may survive only when the input photo actually had one.
        QCOMPARE(xmp.first().contains("xmp:Rating=\"4\""), photo.contains("Rating"));
        QCOMPARE(attribute(xmp.first(), "hdrgm:Version"), Bytes("1.0"));
        QVERIFY(xmp.first().indexOf("Item:Semantic=\"Primary\"") <
                xmp.first().indexOf("Item:Semantic=\"GainMap\""));
        QCOMPARE(attribute(xmp.first(), "Item:Length").toLongLong(), qint64(mapSize));

        // The map's own XMP holds the values; both pictures carry the ISO record, the map's with them.
        const QList<Bytes> mapXmp = appPayloads(mapJpeg, 0xE1, XmpName);
        QCOMPARE(mapXmp.size(), 1);
        // 1690430 / 1000000 gives 1.69043, 715820 / 1000000 gives 0.71582, and -10 / 1000000 gives
        // -0.00001.
        QCOMPARE(attribute(mapXmp.first(), "hdrgm:HDRCapacityMax").toDouble(), 1.69043);
        QCOMPARE(attribute(mapXmp.first(), "hdrgm:Gamma").toDouble(), 0.71582);
        QCOMPARE(attribute(mapXmp.first(), "hdrgm:OffsetHDR").toDouble(), -0.00001);
        const Bytes iso("urn:iso:std:iso:ts:21496:-1\0", 28);
        // The photo's ISO record is just four zero bytes, while the map's record carries the full
        // encoded values.
        QCOMPARE(appPayloads(file.left(photoSize), 0xE2, iso), QList<Bytes>{Bytes(4, '\0')});
        QCOMPARE(appPayloads(mapJpeg, 0xE2, iso), QList<Bytes>{UltraHdrJpeg::isoMetadata(iphoneMetadata())});
        // The pictures themselves are the converter's, byte for byte.
        QVERIFY(file.left(photoSize).endsWith(photo.mid(photo.indexOf("\xFF\xDB"))));
        QVERIFY(mapJpeg.endsWith(map.mid(map.indexOf("\xFF\xDB"))));
    }

    void isoRecordOfTheValues()
    {
        // Each rational is written as a big-endian 4-byte numerator followed by a 4-byte
        // denominator, with 0x000f4240 = 1000000. In order come base headroom, alternate headroom,
        // minimum, maximum (0x0019cb3e = 1690430), gamma (0x000aec2c = 715820), SDR offset (10)
        // and HDR offset (0xfffffff6 = -10 in two's complement).
        QCOMPARE(UltraHdrJpeg::isoMetadata(iphoneMetadata()).toHex(), Bytes("0000000040"
                                                                            "00000000000f4240"
                                                                            "0019cb3e000f4240"
                                                                            "00000000000f4240"
                                                                            "0019cb3e000f4240"
                                                                            "000aec2c000f4240"
                                                                            "0000000a000f4240"
                                                                            "fffffff6000f4240"));
    }

    void refusesWhatItDoesNotExpect_data()
    {
        QTest::addColumn<Bytes>("photo");
        QTest::addColumn<Bytes>("map");
        const Bytes photo = jpegOf({64, 48}, Qt::red);
        const Bytes map = jpegOf({32, 24}, Qt::gray);
        // This is the position of the start-of-scan marker, which the cut rows below measure from.
        const qsizetype scan = photo.indexOf("\xFF\xDA");

        QTest::newRow("empty photo") << Bytes() << map;
        QTest::newRow("no start marker") << photo.mid(2) << map;
        // Cutting seven bytes before the scan marker leaves the file ending inside a header
        // segment.
        QTest::newRow("photo cut in its header") << photo.left(scan - 7) << map;
        QTest::newRow("photo cut in its scan") << photo.left(photo.size() - 40) << map;
        QTest::newRow("map cut short") << photo << map.left(map.size() - 1);
        // The length 0xFFF0 claims far more bytes than the file still holds.
        QTest::newRow("length past the end") << photo.left(20) + Bytes("\xFF\xE1\xFF\xF0") << map;
        // A segment length counts its own two bytes, so any value below 2 is impossible.
        QTest::newRow("length below 2") << withSegments(photo, Bytes("\xFF\xE1\x00\x01", 4)) << map;
        QTest::newRow("no marker where one belongs") << withSegments(photo, Bytes("\x00\xE1\x00\x04"
                                                                                  "ab",
                                                                                  6))
                                                     << map;
        // FF D0 is a restart marker, which may appear only inside scan data.
        QTest::newRow("restart marker in the header") << withSegments(photo, Bytes("\xFF\xD0", 2)) << map;
        // This row has a start marker, one APP0 segment and an end marker, but no scan.
        QTest::newRow("no scan") << Bytes("\xFF\xD8\xFF\xE0\x00\x04"
                                          "ab\xFF\xD9",
                                          10)
                                 << map;
        // Photos that already carry an MPF index or an ISO record are refused rather than given a
        // second one.
        QTest::newRow("photo has a picture index")
            << withSegments(photo, segment(0xE2, Bytes("MPF\0MM\0\x2A", 8))) << map;
        QTest::newRow("photo has an ISO gain-map record")
            << withSegments(photo, segment(0xE2, Bytes("urn:iso:std:iso:ts:21496:-1\0\0\0\0\0", 32))) << map;
        QTest::newRow("two XMP packets")
            << withSegments(photo, segment(0xE1, XmpName + PhotoXmp) + segment(0xE1, XmpName + PhotoXmp))
            << map;
        QTest::newRow("extended XMP")
            << withSegments(photo, segment(0xE1, Bytes("http://ns.adobe.com/xmp/extension/\0", 35) + "x"))
            << map;
        QTest::newRow("XMP without RDF")
            << withSegments(photo, segment(0xE1, XmpName + "<x:xmpmeta/>")) << map;
        QTest::newRow("XMP that already has a gain map")
            << withSegments(photo,
                            segment(0xE1, XmpName + Bytes(PhotoXmp).replace(
                                                        "xmp:Rating", "xmlns:hdrgm=\"http://ns.adobe."
                                                                      "com/hdr-gain-map/1.0/\" xmp:Rating")))
            << map;
        // The 65000 spaces bring the APP1 payload close to the 65533-byte limit of a 16-bit
        // segment length, leaving no room to add the gain-map properties.
        QTest::newRow("XMP too large to grow")
            << withSegments(
                   photo, segment(0xE1, XmpName + Bytes(PhotoXmp).replace(
                                                      "<?xpacket end", Bytes(65000, ' ') + "<?xpacket end")))
            << map;
    }

    void refusesWhatItDoesNotExpect()
    {
        QFETCH(Bytes, photo);
        QFETCH(Bytes, map);
        QString error;
        // A refusal must both return no bytes and explain why in the error text.
        QVERIFY(UltraHdrJpeg::assemble(photo, map, iphoneMetadata(), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUltraHdrJpeg)
#include "tst_ultrahdrjpeg.moc"
