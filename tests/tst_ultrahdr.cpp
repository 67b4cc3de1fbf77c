#include "app/form1.h"
#include "conversion/jpegsegments.h"
#include "conversionrunfixture.h"
#include "decoderpipeline.h"
#include "formfixture.h"
#include "foundation/settingsstore.h"
#include "heicsupport.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QByteArray XmpName("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray MpfName("MPF\0", 4);
// Every how many pixels, across and down, the renditions are compared.
constexpr int SampleStep = 6;

// The seven gain-map values: HDRCapacityMin/Max, GainMapMin/Max, Gamma, OffsetSDR/HDR.
struct GainValues
{
    double capacityMin = 0, capacityMax = 0, mapMin = 0, mapMax = 0, gamma = 1, offsetSdr = 0, offsetHdr = 0;
};

// A picture's relative luminance and its gain map, both upright, with the values that join them.
struct Rendition
{
    QImage sdr; // 8-bit RGB
    QImage map; // 8-bit grey
    GainValues values;
};

double linear(int code)
{
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The luminance of the SDR picture's linear colours at the pixel.
double sdrLuminance(const Rendition &r, int x, int y)
{
    const QRgb rgb = r.sdr.pixel(x, y);
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// How many stops the map brightens the pixel at full weight (the map sampled at the same place).
double boost(const Rendition &r, int x, int y)
{
    const int mx = std::min(r.map.width() - 1, x * r.map.width() / r.sdr.width());
    const int my = std::min(r.map.height() - 1, y * r.map.height() / r.sdr.height());
    const double recovery = std::pow(qGray(r.map.pixel(mx, my)) / 255.0, 1.0 / r.values.gamma);
    return r.values.mapMin * (1 - recovery) + r.values.mapMax * recovery;
}

// The HDR luminance at the pixel: the map's formula at full weight on the SDR picture's.
double hdrLuminance(const Rendition &r, int x, int y)
{
    return (sdrLuminance(r, x, y) + r.values.offsetSdr) * std::exp2(boost(r, x, y)) - r.values.offsetHdr;
}

// The median over the highlights (sampled pixels the reference's map brightens by half a stop or more)
// of how far the rendition is from the reference: relative (|a/b - 1|) or in stops (|log2(a/b)|).
double medianDifference(const Rendition &tested, const Rendition &reference, bool inStops)
{
    std::vector<double> differences;
    for (int y = 0; y < reference.sdr.height(); y += SampleStep) {
        for (int x = 0; x < reference.sdr.width(); x += SampleStep) {
            if (boost(reference, x, y) < 0.5)
                continue;
            const double a = hdrLuminance(tested, x, y);
            const double b = hdrLuminance(reference, x, y);
            differences.push_back(inStops ? std::abs(std::log2(std::max(a, 1e-6) / b)) : std::abs(a / b - 1));
        }
    }
    std::nth_element(differences.begin(), differences.begin() + qsizetype(differences.size() / 2),
                     differences.end());
    return differences.empty() ? 1.0 : differences[differences.size() / 2];
}

QList<QByteArray> appPayloads(const QByteArray &jpeg, quint8 marker, const QByteArray &name)
{
    JpegSegments parsed;
    QList<QByteArray> found;
    if (!parsed.parse(jpeg, nullptr))
        return found;
    for (const JpegSegments::Segment &segment : parsed.segments) {
        if (JpegSegments::isApp(segment, marker, name))
            found.append(segment.payload.mid(name.size()));
    }
    return found;
}

QByteArray attribute(const QByteArray &xmp, const QByteArray &name)
{
    const qsizetype start = xmp.indexOf(name + "=\"");
    if (start < 0)
        return {};
    const qsizetype from = start + name.size() + 2;
    return xmp.mid(from, xmp.indexOf('"', from) - from);
}

// The two pictures of an Ultra HDR JPEG, by its picture index; empty when it has none.
struct Pictures
{
    QByteArray photo;
    QByteArray map;
};

Pictures picturesOf(const QByteArray &file)
{
    const QList<QByteArray> mpf = appPayloads(file, 0xE2, MpfName);
    if (mpf.size() != 1 || mpf.first().size() < 82)
        return {};
    const QByteArray &tiff = mpf.first();
    const auto at = [&tiff](qsizetype offset) { return qFromBigEndian<quint32>(tiff.constData() + offset); };
    if (at(10 + 12 + 8) != 2)
        return {};
    const qsizetype entries = at(10 + 2 * 12 + 8);
    const qsizetype tiffStart = file.indexOf(MpfName + tiff.left(8)) + MpfName.size();
    const qsizetype mapStart = tiffStart + at(entries + 16 + 8);
    return {file.left(at(entries + 4)), file.mid(mapStart, at(entries + 16 + 4))};
}

GainValues valuesOfXmp(const QByteArray &xmp)
{
    const auto number = [&xmp](const char *name) { return attribute(xmp, name).toDouble(); };
    return {number("hdrgm:HDRCapacityMin"), number("hdrgm:HDRCapacityMax"), number("hdrgm:GainMapMin"),
            number("hdrgm:GainMapMax"),     number("hdrgm:Gamma"),          number("hdrgm:OffsetSDR"),
            number("hdrgm:OffsetHDR")};
}

Rendition renditionOfJpeg(const QByteArray &file)
{
    const Pictures pictures = picturesOf(file);
    const QList<QByteArray> mapXmp = appPayloads(pictures.map, 0xE1, XmpName);
    return {QImage::fromData(pictures.photo, "JPG").convertToFormat(QImage::Format_RGB32),
            QImage::fromData(pictures.map, "JPG").convertToFormat(QImage::Format_Grayscale8),
            mapXmp.isEmpty() ? GainValues() : valuesOfXmp(mapXmp.first())};
}

} // namespace

namespace {

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// A picture decoded by libheif (its rotation applied) as RGB or grey.
QImage decoded(heif_image_handle *handle, bool grey)
{
    heif_image *image = nullptr;
    heif_decode_image(handle, &image, grey ? heif_colorspace_monochrome : heif_colorspace_RGB,
                      grey ? heif_chroma_monochrome : heif_chroma_interleaved_RGB, nullptr);
    const Image owned(image, heif_image_release);
    if (!image)
        return {};
    const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, channel, &stride);
    const QImage view(plane, heif_image_get_width(image, channel), heif_image_get_height(image, channel),
                      stride, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A copy of its own: the plane goes with the image.
    return view.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32).copy();
}

// The values of the photo's tone-map item, read as the ISO record lays them out.
GainValues toneMapValues(heif_context *context, heif_item_id *mapId)
{
    const int count = heif_context_get_number_of_items(context);
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_context_get_list_of_item_IDs(context, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (heif_item_get_item_type(context, id) != heif_fourcc('t', 'm', 'a', 'p'))
            continue;
        uint8_t *data = nullptr;
        size_t size = 0;
        heif_item_get_item_data(context, id, nullptr, &data, &size);
        const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
        heif_release_item_data(context, &data);
        uint32_t type = 0;
        heif_item_id *references = nullptr;
        heif_context_get_item_references(context, id, 0, &type, &references);
        *mapId = references[1];
        heif_release_item_references(context, &references);
        const auto fraction = [&payload](int i) {
            return qFromBigEndian<qint32>(payload.constData() + 6 + 8 * i) /
                   double(qFromBigEndian<quint32>(payload.constData() + 10 + 8 * i));
        };
        return {fraction(0), fraction(1), fraction(2), fraction(3), fraction(4), fraction(5), fraction(6)};
    }
    return {};
}

// The HDR rendition the HEIC itself describes: its own picture, its map and its tone-map item.
Rendition renditionOfHeic(const QString &path)
{
    const Context context(heif_context_alloc(), heif_context_free);
    heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    heif_image_handle *primary = nullptr;
    heif_context_get_primary_image_handle(context.get(), &primary);
    const Handle ownedPrimary(primary, heif_image_handle_release);
    heif_item_id mapId = 0;
    Rendition rendition;
    rendition.values = toneMapValues(context.get(), &mapId);
    heif_image_handle *map = nullptr;
    heif_context_get_image_handle(context.get(), mapId, &map);
    const Handle ownedMap(map, heif_image_handle_release);
    rendition.sdr = decoded(primary, false);
    rendition.map = map ? decoded(map, true) : QImage();
    return rendition;
}

// The photo converted through the run with the setting as given; its JPEG's bytes and the run's details.
struct Converted
{
    QByteArray jpeg;
    QString message;
    QString details;
};

Converted convert(const QString &photoSource, bool keepHdr)
{
    ConversionRunFixture fixture;
    fixture.keepHdr = keepHdr;
    const QString photo = fixture.path(u"photo.heic"_s);
    QFile::copy(photoSource, photo);
    fixture.fileList.Add(photo);
    fixture.run->start();
    QFile jpeg(fixture.path(u"photo.jpg"_s));
    jpeg.open(QIODevice::ReadOnly);
    const ScriptedShell::Message shown = fixture.shell.messages.value(0);
    return {jpeg.readAll(), shown.text, shown.details};
}

} // namespace

// The iPhone photo fixture (an Apple gain map and a tone-map item) through the conversion run as the
// window starts it: an Ultra HDR JPEG whose HDR is the photo's, and the same SDR picture as without it.
class TestUltraHdr : public QObject
{
    Q_OBJECT

private:
    QString m_photo;
    Converted m_hdr;
    Converted m_sdr;
    Converted m_apple;
    QTemporaryDir m_sandbox;

private slots:
    void initTestCase()
    {
        if (!HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and refuses current iPhone photos");
        m_photo = HeicSupport::iphonePhotoFixture();
        m_hdr = convert(m_photo, true);
        m_sdr = convert(m_photo, false);
        // The Apple path: the same photo read as if it had no tone-map item.
        qputenv("QUILLMOOR_TEST_IGNORE_TONE_MAP", "1");
        m_apple = convert(m_photo, true);
        qunsetenv("QUILLMOOR_TEST_IGNORE_TONE_MAP");
        for (const Converted *converted : {&m_hdr, &m_sdr, &m_apple}) {
            QCOMPARE(converted->message, u"Done."_s);
            QCOMPARE(converted->details, QString());
        }
    }

    void theJpegIndexesThePhotoAndItsMap()
    {
        const Pictures pictures = picturesOf(m_hdr.jpeg);
        QVERIFY(!pictures.map.isEmpty());
        QCOMPARE(pictures.photo.size() + pictures.map.size(), m_hdr.jpeg.size());
        QVERIFY(pictures.map.startsWith("\xFF\xD8\xFF"));
        const QList<QByteArray> xmp = appPayloads(pictures.photo, 0xE1, XmpName);
        QCOMPARE(xmp.size(), 1);
        QCOMPARE(attribute(xmp.first(), "Item:Length").toLongLong(), pictures.map.size());
        // The map in the photo's orientation: portrait, with the photo's aspect.
        const QImage map = QImage::fromData(pictures.map, "JPG");
        QCOMPARE(map.size(), QSize(1512, 2016));
        QCOMPARE(QImage::fromData(pictures.photo, "JPG").size(), QSize(3024, 4032));
    }

    void theGainMapValuesAreTheToneMapItems()
    {
        const GainValues tested = renditionOfJpeg(m_hdr.jpeg).values;
        const GainValues photo = renditionOfHeic(m_photo).values;
        QCOMPARE(tested.capacityMin, photo.capacityMin);
        QCOMPARE(tested.capacityMax, photo.capacityMax);
        QCOMPARE(tested.mapMin, photo.mapMin);
        QCOMPARE(tested.mapMax, photo.mapMax);
        QCOMPARE(tested.gamma, photo.gamma);
        QCOMPARE(tested.offsetSdr, photo.offsetSdr);
        QCOMPARE(tested.offsetHdr, photo.offsetHdr);
    }

    void theSdrPictureIsTheSameWithoutHdr()
    {
        const QImage withHdr = QImage::fromData(m_hdr.jpeg, "JPG");
        QVERIFY(!withHdr.isNull());
        QCOMPARE(withHdr, QImage::fromData(m_sdr.jpeg, "JPG"));
        // Without the setting, no claim of a gain map.
        QVERIFY(picturesOf(m_sdr.jpeg).map.isEmpty());
        QVERIFY(!m_sdr.jpeg.contains("hdr-gain-map"));
    }

    void theHdrRenditionIsThePhotos_data()
    {
        QTest::addColumn<int>("which"); // 0: from the tone-map item, 1: the Apple path
        QTest::addColumn<bool>("inStops");
        QTest::addColumn<double>("limit");
        QTest::newRow("tone-map item, relative luminance") << 0 << false << 0.02;
        QTest::newRow("Apple map and headroom, stops") << 1 << true << 0.1;
    }

    void theHdrRenditionIsThePhotos()
    {
        QFETCH(int, which);
        QFETCH(bool, inStops);
        QFETCH(double, limit);
        const Rendition reference = renditionOfHeic(m_photo);
        const Rendition tested = renditionOfJpeg(which == 0 ? m_hdr.jpeg : m_apple.jpeg);
        QCOMPARE(tested.sdr.size(), reference.sdr.size());
        const double difference = medianDifference(tested, reference, inStops);
        qInfo("median difference: %.4f%s", difference, inStops ? " stops" : "");
        Rendition sdrOnly = tested;
        sdrOnly.map = reference.map;
        sdrOnly.values = reference.values;
        Rendition mapOnly = reference;
        mapOnly.map = tested.map;
        mapOnly.values = tested.values;
        Rendition noMap = tested;
        noMap.values = GainValues();
        QVERIFY2(difference < limit, qPrintable(QString::number(difference)));
        // The SDR picture alone is far from it: the comparison sees a map that is missing or wrong.
        Rendition sdrAlone = tested;
        sdrAlone.values = GainValues();
        QVERIFY(medianDifference(sdrAlone, reference, inStops) > 3 * limit);
    }

    void exiftoolReadsTheIndexAndTheGainMap()
    {
        const QString path = m_sandbox.filePath(u"hdr.jpg"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_hdr.jpeg);
        file.close();
        QProcess exiftool;
        exiftool.start(u"exiftool"_s, {u"-a"_s, u"-G1"_s, u"-s"_s, u"-warning"_s, u"-MPF:all"_s,
                                       u"-XMP-hdrgm:all"_s, u"-XMP-GContainer:all"_s, path});
        QVERIFY(exiftool.waitForFinished(60'000));
        const QString said =
            QString::fromUtf8(exiftool.readAllStandardOutput() + exiftool.readAllStandardError());
        QVERIFY2(!said.contains(u"Warning"_s), qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression(u"NumberOfImages\\s*: 2"_s)), qPrintable(said));
        QVERIFY2(said.contains(
                     QRegularExpression(u"MPImageLength\\s*: %1"_s.arg(picturesOf(m_hdr.jpeg).map.size()))),
                 qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression(u"\\[XMP-hdrgm\\]\\s+Version\\s*: 1.0"_s)),
                 qPrintable(said));
        // The photo's Exif and colour profile are the SDR JPEG's, as without HDR.
        const auto tags = [](const QString &jpeg) {
            QProcess reader;
            reader.start(u"exiftool"_s,
                         {u"-s3"_s, u"-Model"_s, u"-ProfileDescription"_s, u"-Orientation"_s, jpeg});
            reader.waitForFinished(60'000);
            return reader.readAllStandardOutput();
        };
        const QString sdrPath = m_sandbox.filePath(u"sdr.jpg"_s);
        QFile sdr(sdrPath);
        QVERIFY(sdr.open(QIODevice::WriteOnly));
        sdr.write(m_sdr.jpeg);
        sdr.close();
        QVERIFY(tags(path).startsWith("iPhone 15 Pro\n"));
        QCOMPARE(tags(path), tags(sdrPath));
    }

    void theDecoderSendsTheMapAfterThePixels_data()
    {
        QTest::addColumn<bool>("ignoreToneMap");
        QTest::addColumn<char>("answer");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QByteArray>("gamma"); // its fraction, as sent
        const QStringList header{u"SIZE"_s, u"ICCP"_s, u"EXIF"_s, u"DONE"_s};
        QTest::newRow("tone-map item") << false << 'G' << header + QStringList{u"GAIN"_s, u"GMAP"_s}
                                       << QByteArray::fromHex("000aec2c000f4240");
        QTest::newRow("Apple map") << true << 'G' << header + QStringList{u"GAIN"_s, u"GMAP"_s}
                                   << QByteArray::fromHex("0000000100000001");
        QTest::newRow("told to decode the picture alone") << false << 'S' << header << QByteArray();
        QTest::newRow("not told to decode") << false << 'X' << header << QByteArray();
    }

    // The map comes after the pixels, upright (the photo is portrait), with the values that go with it.
    void theDecoderSendsTheMapAfterThePixels()
    {
        QFETCH(bool, ignoreToneMap);
        QFETCH(char, answer);
        QFETCH(QStringList, tags);
        QFETCH(QByteArray, gamma);
        if (ignoreToneMap)
            qputenv("QUILLMOOR_TEST_IGNORE_TONE_MAP", "1");
        const DecoderRun run = DecoderPipeline::decode(m_photo, {}, answer);
        qunsetenv("QUILLMOOR_TEST_IGNORE_TONE_MAP");
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(run.tags(), tags);
        QCOMPARE(run.pixels.isEmpty(), answer == 'X');
        if (gamma.isEmpty())
            return;
        QCOMPARE(run.record("GAIN").size(), 56);
        QCOMPARE(run.record("GAIN").mid(32, 8), gamma);
        const QByteArray map = run.record("GMAP");
        QCOMPARE(qFromBigEndian<quint32>(map.constData()), 1512u);
        QCOMPARE(qFromBigEndian<quint32>(map.constData() + 4), 2016u);
        QCOMPARE(map.size(), 8 + 1512 * 2016);
    }

    // The window reads the setting as each run starts: HDR unless the settings file says "False".
    void theWindowKeepsHdrAsTheSettingSays_data()
    {
        QTest::addColumn<QString>("setting"); // null: absent
        QTest::addColumn<bool>("kept");
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("True") << u"True"_s << true;
        QTest::newRow("False") << u"False"_s << false;
    }

    void theWindowKeepsHdrAsTheSettingSays()
    {
        QFETCH(QString, setting);
        QFETCH(bool, kept);
        FormFixture fixture;
        QVERIFY(QDir(fixture.path(QString())).mkpath(u"temp"_s));
        EnvironmentGuard temp("TEMP", fixture.path(u"temp"_s).toLocal8Bit());
        if (!setting.isNull())
            fixture.settings->WriteSetting(SettingKey::KeepHdr, setting);
        Form1 &form = fixture.load();
        const QString photo = fixture.path(u"photo.heic"_s);
        QVERIFY(QFile::copy(m_photo, photo));
        form.fileList().Add(photo);
        form.setOptionValue(form.Option2, true);
        form.PushButton2->click();
        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        QFile jpeg(fixture.path(u"photo.jpg"_s));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        const QByteArray bytes = jpeg.readAll();
        QCOMPARE(!picturesOf(bytes).map.isEmpty(), kept);
        QCOMPARE(bytes.contains("hdr-gain-map"), kept);
    }

    void whateverFailsInTheHdrPartTheSdrJpegStays_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("details"); // empty: the map is kept
        QTest::newRow("sound map") << QByteArray("kept") << QString();
        QTest::newRow("the decoder could not use it")
            << QByteArray("nohd") << u": HDR not kept: the gain map could not be decoded"_s;
        QTest::newRow("a map record that does not add up")
            << QByteArray("badsize") << u": HDR not kept: the gain map could not be read"_s;
        QTest::newRow("a map without its values")
            << QByteArray("nogain") << u": HDR not kept: the gain map could not be read"_s;
    }

    // A stand-in decoder sends the map records as the row says; the real converter writes the JPEGs.
    void whateverFailsInTheHdrPartTheSdrJpegStays()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, details);
        ConversionRunFixture fixture;
        fixture.run->decoderProgram = QStringLiteral(FAKEDECODER_PATH);
        const QString photo = fixture.path(u"stand-in.heic"_s);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hdrmap:" + mode + "\n");
        file.close();
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        QCOMPARE(fixture.shell.messages.first().details, details.isEmpty() ? QString() : photo + details);
        QFile jpeg(fixture.path(u"stand-in.jpg"_s));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        const QByteArray bytes = jpeg.readAll();
        QCOMPARE(QImage::fromData(bytes, "JPG").size(), QSize(64, 48));
        QCOMPARE(!picturesOf(bytes).map.isEmpty(), details.isEmpty());
        QCOMPARE(bytes.contains("hdr-gain-map"), details.isEmpty());
    }

    void aPhotoWithoutAMapHasNoIndex()
    {
        ConversionRunFixture fixture;
        const QString photo = fixture.addPicture(u"plain.heic"_s);
        QVERIFY(!photo.isEmpty());
        fixture.run->start();
        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        QCOMPARE(fixture.shell.messages.first().details, QString());
        QFile jpeg(fixture.path(u"plain.jpg"_s));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        const QByteArray bytes = jpeg.readAll();
        QVERIFY(bytes.startsWith("\xFF\xD8"));
        QVERIFY(appPayloads(bytes, 0xE2, MpfName).isEmpty());
        QVERIFY(!bytes.contains("hdrgm"));
    }
};

QTEST_MAIN(TestUltraHdr)
#include "tst_ultrahdr.moc"
