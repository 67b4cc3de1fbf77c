/*
 * Checks the decoder's gain-map readers with hand-built inputs: TmapReader::read on raw tone-map
 * item bytes, AppleHeadroom on XMP packets and a maker note, and MapOrientation on map sizes and
 * small byte planes. The fixtures at the top are complete tone-map items. changed() rewrites bytes
 * at one offset, so each failing row differs from a good item in a single spot. makerNote() builds
 * a big-endian note from two optional rationals. Each test slot reads the rows of its _data slot,
 * and rows that expect no result stop before their numeric columns are fetched.
 */
#include "decoder/appleheadroom.h"
#include "decoder/maporientation.h"
#include "decoder/tmapreader.h"

#include <QtTest>

#include <cmath>

using namespace Qt::StringLiterals;
using Bytes = QByteArray;
using MapOrientation::Placement;
using MapOrientation::Size;
// Registers Placement with Qt's meta-type system so that mapPlacement_data can add a column of it.
Q_DECLARE_METATYPE(Placement)

namespace {

// The tone-map item of the iPhone photo fixture: headrooms 0 and 1.69043, min 0, max 1.69043, gamma
// 0.71582, both offsets 0.00001.
const Bytes IphoneTmap = QByteArray::fromHex("00"
                                             "0000"
                                             "0000"
                                             "40"
                                             "00000000000f4240"
                                             "0019cb3e000f4240"
                                             "00000000000f4240"
                                             "0019cb3e000f4240"
                                             "000aec2c000f4240"
                                             "0000000a000f4240"
                                             "0000000a000f4240");
// Headrooms 0 and 3, min -1/64, max 3, gamma 1, offsets 1/64: negative numerators are signed.
const Bytes SignedTmap = QByteArray::fromHex("00"
                                             "0000"
                                             "0001"
                                             "00"
                                             "0000000000000001"
                                             "0000000300000001"
                                             "ffffffff00000040"
                                             "0000000300000001"
                                             "0000000100000001"
                                             "0000000100000040"
                                             "0000000100000040");

// Takes bytes by value, so the shared fixture stays as it is. The replacement covers exactly as
// many bytes as it holds, so the payload keeps its length and only the values at offset change.
Bytes changed(Bytes bytes, int offset, const char *hex)
{
    const Bytes replacement = QByteArray::fromHex(hex);
    return bytes.replace(offset, replacement.size(), replacement);
}

// An Apple maker note with tags 33 and 48 as signed rationals (numerator, denominator), either left out
// when its numerator is null.
Bytes makerNote(std::optional<std::pair<qint32, qint32>> tag33,
                std::optional<std::pair<qint32, qint32>> tag48)
{
    // The header is the 10 bytes of "Apple iOS" with its NUL, a two-byte 0001 and then "MM", the
    // TIFF mark for big-endian numbers. That makes 14 bytes, so the entry count sits at 14 and the
    // first entry at 16.
    Bytes note = Bytes("Apple iOS\0", 10) + QByteArray::fromHex("0001") + "MM";
    QList<std::pair<quint16, std::pair<qint32, qint32>>> entries;
    if (tag33)
        entries.append({33, *tag33});
    if (tag48)
        entries.append({48, *tag48});
    // Writes the low size bytes of value, most significant first. For example, number(33, 2) gives
    // 00 21.
    const auto number = [](quint32 value, int size) {
        Bytes bytes;
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
            bytes.append(char(value >> shift));
        return bytes;
    };
    note += number(quint32(entries.size()), 2);
    // Values follow the entry table and the four-byte zero that closes it, and offsets count from
    // the start of the note. With both tags this is 16 + 2 × 12 + 4 = 44, so tag 33's rational
    // sits at 44, tag 48's at 52, and the note is 60 bytes long.
    const int valuesAt = int(note.size() + entries.size() * 12 + 4);
    Bytes values;
    for (const auto &[tag, value] : entries) {
        // Each 12-byte entry holds the tag, type 10 (a TIFF signed rational), count 1 and the
        // absolute offset of its 8-byte value.
        note += number(tag, 2) + number(10, 2) + number(1, 4) + number(quint32(valuesAt + values.size()), 4);
        // The numerator comes first, then the denominator, each as four big-endian bytes. Negative
        // numbers keep their two's-complement bits through the quint32 cast.
        values += number(quint32(value.first), 4) + number(quint32(value.second), 4);
    }
    return note + number(0, 4) + values;
}

} // namespace

// What the decoder reads of a photo's gain map before it sends it: the tone-map item's values, the strength
// of an Apple map, and which way the map lies.
class TestGainMapReading : public QObject
{
    Q_OBJECT

private slots:
    // Failing rows leave their numbers at 0, since toneMapItems returns before fetching them.
    // IphoneTmap is 62 bytes, so "cut short" drops its last byte and "a byte too many" adds one,
    // and both must be refused.
    void toneMapItems_data()
    {
        QTest::addColumn<Bytes>("payload");
        QTest::addColumn<bool>("read");
        QTest::addColumn<double>("alternateHeadroom");
        QTest::addColumn<double>("gainMapMin");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<double>("offsetSdr");

        QTest::newRow("iPhone iOS 18") << IphoneTmap << true << 1.690430 << 0.0 << 0.715820 << 0.00001;
        QTest::newRow("signed values") << SignedTmap << true << 3.0 << -1.0 / 64 << 1.0 << 1.0 / 64;
        QTest::newRow("cut short") << IphoneTmap.left(61) << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("a byte too many") << IphoneTmap + Bytes(1, '\0') << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("empty") << Bytes() << false << 0.0 << 0.0 << 0.0 << 0.0;
        // Each remaining row rewrites bytes of a good item in place, at the offset given to
        // changed(), and must be refused.
        QTest::newRow("version 1") << changed(IphoneTmap, 0, "01") << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("minimum version 1")
            << changed(IphoneTmap, 1, "0001") << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("zero denominator")
            << changed(IphoneTmap, 42, "00000000") << false << 0.0 << 0.0 << 0.0 << 0.0;
        // Besides the byte at offset 5, this row appends two more copies of the 40 bytes from
        // offset 22, so the item is 142 bytes rather than 62.
        QTest::newRow("three channels") << changed(IphoneTmap, 5, "c0") + IphoneTmap.mid(22, 40).repeated(2)
                                        << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("backward direction")
            << changed(IphoneTmap, 5, "44") << false << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("alternate below base")
            << changed(IphoneTmap, 6, "7fffffff") << false << 0.0 << 0.0 << 0.0 << 0.0;
    }

    void toneMapItems()
    {
        QFETCH(Bytes, payload);
        QFETCH(bool, read);
        // The payload goes in as raw bytes and a length. The empty row passes size 0.
        const std::optional<GainMapValues> values =
            TmapReader::read(reinterpret_cast<const uint8_t *>(payload.constData()), size_t(payload.size()));
        QCOMPARE(values.has_value(), read);
        if (!read)
            return;
        QFETCH(double, alternateHeadroom);
        QFETCH(double, gainMapMin);
        QFETCH(double, gamma);
        QFETCH(double, offsetSdr);
        // Every good row has base headroom 0, so it is compared exactly.
        QCOMPARE(values->baseHeadroom.value(), 0.0);
        QVERIFY(std::abs(values->alternateHeadroom.value() - alternateHeadroom) < 1e-6);
        // Both fixtures have a maximum equal to their alternate headroom and two equal offsets.
        // That is why gainMapMax and offsetHdr are checked against the alternateHeadroom and
        // offsetSdr columns.
        QVERIFY(std::abs(values->gainMapMax.value() - alternateHeadroom) < 1e-6);
        QVERIFY(std::abs(values->gainMapMin.value() - gainMapMin) < 1e-6);
        QVERIFY(std::abs(values->gamma.value() - gamma) < 1e-6);
        // Offsets can be as small as 0.00001, where a 1e-6 tolerance would let a 10% error
        // through, so these use 1e-9.
        QVERIFY(std::abs(values->offsetSdr.value() - offsetSdr) < 1e-9);
        QVERIFY(std::abs(values->offsetHdr.value() - offsetSdr) < 1e-9);
    }

    // Rows without XMP expect the formula their name picks, written out in the row. For the iPhone
    // note, tag 33 is 101/100 = 1.01 and tag 48 is 20216/10000 = 2.0216. The exponent is then
    // -0.303 × 2.0216 + 2.303 ≈ 1.6905, giving a headroom of about 3.23.
    void appleHeadroom_data()
    {
        QTest::addColumn<QStringList>("xmpPackets");
        QTest::addColumn<Bytes>("note");
        QTest::addColumn<double>("headroom"); // 0: no HDR

        using Tag = std::pair<qint32, qint32>;
        const Bytes iphone = makerNote(Tag{101, 100}, Tag{20216, 10000});
        QTest::newRow("XMP element") << QStringList{u"<HDRGainMap:HDRGainMapHeadroom>3.227528</HDRGainMap:"_s
                                                    "HDRGainMapHeadroom>"}
                                     << Bytes() << 3.227528;
        // The attribute is in the second packet, and a valid maker note is also given. The
        // expected 2.5 comes from the XMP, not from the note's ≈ 3.23.
        QTest::newRow("XMP attribute before maker notes")
            << QStringList{u"<x/>"_s, u"<rdf:Description HDRGainMap:HDRGainMapHeadroom=\"2.5\"/>"_s} << iphone
            << 2.5;
        QTest::newRow("33 at least 1, 48 above 0.01")
            << QStringList() << iphone << std::pow(2.0, -0.303 * 2.0216 + 2.303);
        QTest::newRow("33 at least 1, 48 up to 0.01")
            << QStringList() << makerNote(Tag{1, 1}, Tag{5, 1000}) << std::pow(2.0, -70.0 * 0.005 + 3.0);
        QTest::newRow("33 below 1, 48 above 0.01")
            << QStringList() << makerNote(Tag{9, 10}, Tag{1, 2}) << std::pow(2.0, -0.101 * 0.5 + 1.601);
        QTest::newRow("33 below 1, 48 up to 0.01")
            << QStringList() << makerNote(Tag{9, 10}, Tag{1, 100}) << std::pow(2.0, -20.0 * 0.01 + 1.8);
        QTest::newRow("tag 48 missing") << QStringList() << makerNote(Tag{1, 1}, std::nullopt) << 0.0;
        // Tag 33 is 1.5 and tag 48 is 8, above 0.01. The exponent is -0.303 × 8 + 2.303 = -0.121,
        // which gives a headroom below 1, and the row expects none.
        QTest::newRow("headroom 1 from the notes") << QStringList() << makerNote(Tag{3, 2}, Tag{8, 1}) << 0.0;
        // An XMP value below 1 yields nothing, even though the iPhone note alone would give ≈
        // 3.23.
        QTest::newRow("headroom below 1 in XMP")
            << QStringList{u"HDRGainMapHeadroom=\"0.8\""_s} << iphone << 0.0;
        // Entries start at 16 and are 12 bytes each, so 30 bytes end inside the second entry and
        // neither rational can be reached.
        QTest::newRow("note cut short") << QStringList() << iphone.left(30) << 0.0;
        // The note's header is replaced, so makerTags must not read the rest as an Apple note.
        QTest::newRow("no Apple note") << QStringList() << "Nikon\0" + iphone.mid(10) << 0.0;
        QTest::newRow("nothing") << QStringList() << Bytes() << 0.0;
    }

    void appleHeadroom()
    {
        QFETCH(QStringList, xmpPackets);
        QFETCH(Bytes, note);
        QFETCH(double, headroom);
        std::vector<std::string> packets;
        for (const QString &packet : xmpPackets)
            packets.push_back(packet.toStdString());
        // makerTags parses the note on its own. headroom then weighs that result together with the
        // XMP packets, which are converted to UTF-8 std::strings.
        const std::optional<double> found = AppleHeadroom::headroom(
            packets, AppleHeadroom::makerTags(reinterpret_cast<const uint8_t *>(note.constData()),
                                              size_t(note.size())));
        // A positive expected headroom means a value must be found, and 0 means none must be.
        QCOMPARE(found.has_value(), headroom > 0);
        if (found)
            QVERIFY2(std::abs(*found - headroom) < 1e-6, QByteArray::number(*found));
    }

    // The re-coded map at full strength gives the same brightening as Apple's linear gain.
    void appleMapRecodedForTheJpeg()
    {
        // Each headroom is checked at four mid codes, and codes 0 and 255 must map to themselves.
        for (const double headroom : {1.5, 3.227528, 8.0}) {
            const std::array<uint8_t, 256> table = AppleHeadroom::recodeTable(headroom);
            const GainMapValues values = AppleHeadroom::values(headroom);
            QCOMPARE(values.gainMapMin.value(), 0.0);
            QCOMPARE(values.gamma.value(), 1.0);
            QVERIFY(std::abs(values.gainMapMax.value() - std::log2(headroom)) < 1e-6);
            QCOMPARE(table[0], uint8_t(0));
            QCOMPARE(table[255], uint8_t(255));
            for (const int code : {16, 64, 128, 200}) {
                const double v = code / 255.0;
                // Decodes the map code with the BT.709 transfer curve to get the linear fraction
                // of Apple's gain.
                const double linear = v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
                const double apple = 1 + (headroom - 1) * linear;
                // The JPEG side applies 2^(code/255 × log2 headroom), matching values() giving
                // minimum 0, maximum log2(headroom) and gamma 1.
                const double jpeg = std::pow(2.0, table[size_t(code)] / 255.0 * std::log2(headroom));
                // The two gains must agree within 0.01 stops. For example, with headroom 8 and
                // code 128: v ≈ 0.502, linear ≈ 0.262 and apple ≈ 2.83, whose log2 is ≈ 1.50, so
                // table[128] must lie near 1.50 / 3 × 255 ≈ 128.
                QVERIFY2(std::abs(std::log2(jpeg / apple)) < 0.01, qPrintable(QString::number(code)));
            }
        }
    }

    // stored is the photo's encoded size and upright its size once turned. Per the rows, a map
    // with the upright aspect is used as it is, and one with the stored aspect under a turned
    // photo needs a transform. Any other aspect, or an empty map, is unusable.
    void mapPlacement_data()
    {
        QTest::addColumn<Size>("map");
        QTest::addColumn<Size>("stored");
        QTest::addColumn<Size>("upright");
        QTest::addColumn<Placement>("placement");

        QTest::newRow("turned with its photo")
            << Size{1512, 2016} << Size{4032, 3024} << Size{3024, 4032} << Placement::AsIs;
        QTest::newRow("unturned under a turned photo")
            << Size{2016, 1512} << Size{4032, 3024} << Size{3024, 4032} << Placement::Transform;
        QTest::newRow("quarter size, photo unturned")
            << Size{1008, 756} << Size{4032, 3024} << Size{4032, 3024} << Placement::AsIs;
        // A quarter of 4033 × 3025 is 1008.25 × 756.25, and the 1009 × 757 map must still count as
        // having the stored aspect.
        QTest::newRow("odd size rounded")
            << Size{1009, 757} << Size{4033, 3025} << Size{3025, 4033} << Placement::Transform;
        QTest::newRow("another aspect")
            << Size{1000, 1000} << Size{4032, 3024} << Size{3024, 4032} << Placement::Unusable;
        QTest::newRow("empty map") << Size{0, 0} << Size{4032, 3024} << Size{3024, 4032}
                                   << Placement::Unusable;
    }

    void mapPlacement()
    {
        QFETCH(Size, map);
        QFETCH(Size, stored);
        QFETCH(Size, upright);
        QFETCH(Placement, placement);
        QCOMPARE(MapOrientation::placement(map, stored, upright), placement);
    }

    // Planes are row-major. A quarter turn of the 3 × 2 map gives a 2 × 3 result: for example, 90
    // ccw puts the right column 3 6 on top as the first row.
    void mapTransformed_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("mirror"); // 0 none, 1 left and right, 2 top and bottom
        QTest::addColumn<Bytes>("expected");
        // The map:   1 2 3
        //            4 5 6
        QTest::newRow("none") << 0 << 0 << Bytes("\1\2\3\4\5\6", 6);
        QTest::newRow("90 ccw") << 90 << 0 << Bytes("\3\6\2\5\1\4", 6);
        QTest::newRow("180") << 180 << 0 << Bytes("\6\5\4\3\2\1", 6);
        QTest::newRow("270 ccw") << 270 << 0 << Bytes("\4\1\5\2\6\3", 6);
        QTest::newRow("left-right") << 0 << 1 << Bytes("\3\2\1\6\5\4", 6);
        QTest::newRow("top-bottom") << 0 << 2 << Bytes("\4\5\6\1\2\3", 6);
        // The rotation comes first, giving rows 3 6 / 2 5 / 1 4, and the left-right mirror then
        // makes them 6 3 / 5 2 / 4 1.
        QTest::newRow("90 ccw, then left-right") << 90 << 1 << Bytes("\6\3\5\2\4\1", 6);
    }

    void mapTransformed()
    {
        QFETCH(int, rotation);
        QFETCH(int, mirror);
        QFETCH(Bytes, expected);
        std::vector<MapOrientation::Transformation> steps;
        // A rotation step carries both flags false. A mirror step has rotation 0, its first flag
        // set, and its second flag true only for a left-right mirror.
        if (rotation)
            steps.push_back({rotation, false, false});
        if (mirror)
            steps.push_back({0, true, mirror == 1});
        // transformed updates size, so after a quarter turn its width must be 2.
        Size size{3, 2};
        const std::vector<uint8_t> plane{1, 2, 3, 4, 5, 6};
        const std::vector<uint8_t> result = MapOrientation::transformed(plane, size, steps);
        QCOMPARE(Bytes(reinterpret_cast<const char *>(result.data()), qsizetype(result.size())), expected);
        const bool turned = rotation == 90 || rotation == 270;
        QCOMPARE(size.width, turned ? 2u : 3u);
    }
};

QTEST_GUILESS_MAIN(TestGainMapReading)
#include "tst_gainmapreading.moc"
