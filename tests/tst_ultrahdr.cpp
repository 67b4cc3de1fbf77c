/*
 * Converts one HEIC photo fixture that carries a gain map and a tone-map item through the
 * conversion run, and checks the Ultra HDR JPEG that comes out. initTestCase does the three slow
 * conversions once: with HDR kept, with HDR off, and with the tone-map item ignored through an
 * environment variable. It stores them in members that most later tests only read; if the
 * installed libheif cannot read the photo, the whole class is skipped. Other tests look at the
 * decoder's records, the window's setting, and JPEGs written from a decoder program that sends
 * broken maps on request.
 */
#include "app/form1.h"
#include "conversionrunfixture.h"
#include "decoderpipeline.h"
#include "formfixture.h"
#include "foundation/settingsstore.h"
#include "hdrrendition.h"
#include "heicsupport.h"

#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QtEndian>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace HdrRendition;

namespace {

// The photo converted through the run with the setting as given; its JPEG's bytes and the run's details.
struct Converted
{
    // Empty when the run wrote no photo.jpg: the file then fails to open and reads nothing.
    QByteArray jpeg;
    // Text of the first message the run showed, or empty when it showed none, since value(0) then
    // gives a default Message.
    QString message;
    QString details;
};

// Each call builds its own fixture and folder, so the three conversions never see each other's
// output; keepHdr must be set before start().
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
    // Holds the files handed to exiftool, which reads paths rather than bytes; it is removed with
    // the test object.
    QTemporaryDir m_sandbox;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so none of them reads unfilled
        // members.
        if (!HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and refuses current iPhone photos");
        m_photo = HeicSupport::iphonePhotoFixture();
        m_hdr = convert(m_photo, true);
        m_sdr = convert(m_photo, false);
        // The Apple path: the same photo read as if it had no tone-map item.
        qputenv("QUILLMOOR_TEST_IGNORE_TONE_MAP", "1");
        m_apple = convert(m_photo, true);
        qunsetenv("QUILLMOOR_TEST_IGNORE_TONE_MAP");
        // Every conversion must end plainly: no details means no note that HDR was dropped, as the
        // failure rows below produce.
        for (const Converted *converted : {&m_hdr, &m_sdr, &m_apple}) {
            QCOMPARE(converted->message, u"Done."_s);
            QCOMPARE(converted->details, QString());
        }
    }

    void theJpegIndexesThePhotoAndItsMap()
    {
        const Pictures pictures = picturesOf(m_hdr.jpeg);
        QVERIFY(!pictures.map.isEmpty());
        // The two parts add up to the whole file, so the map follows the photo with nothing around
        // it.
        QCOMPARE(pictures.photo.size() + pictures.map.size(), m_hdr.jpeg.size());
        // FF D8 opens every JPEG, so the map is a JPEG of its own.
        QVERIFY(pictures.map.startsWith("\xFF\xD8\xFF"));
        const QList<QByteArray> xmp = appPayloads(pictures.photo, 0xE1, XmpName);
        QCOMPARE(xmp.size(), 1);
        // The photo's single XMP packet states the map's byte length, which must match the bytes
        // appended.
        QCOMPARE(attribute(xmp.first(), "Item:Length").toLongLong(), pictures.map.size());
        // The map in the photo's orientation: portrait, with the photo's aspect.
        const QImage map = QImage::fromData(pictures.map, "JPG");
        // The map is half the photo's size each way: 3024 / 2 = 1512 and 4032 / 2 = 2016, both
        // portrait.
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
        // The decoded pixels are identical: keeping HDR adds a map but leaves the SDR picture
        // untouched.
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
        // Median over the picture of how far the JPEG's HDR rendition lies from the HEIC's, in
        // stops or relative luminance as the row says.
        const double difference = medianDifference(tested, reference, inStops);
        qInfo("median difference: %.4f%s", difference, inStops ? " stops" : "");
        QVERIFY2(difference < limit, qPrintable(QString::number(difference)));
        // The SDR picture alone is far from it: the comparison sees a map that is missing or wrong.
        Rendition sdrAlone = tested;
        // Clearing the values leaves only the SDR picture. It must miss by more than three times
        // the limit, over 0.06 or 0.3 stops, so passing within the limit shows the map is in use.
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
        // -G1 prints group names such as [XMP-hdrgm] and -s prints short tag names such as
        // NumberOfImages, which the patterns below match; -a keeps duplicate tags.
        exiftool.start(u"exiftool"_s, {u"-a"_s, u"-G1"_s, u"-s"_s, u"-warning"_s, u"-MPF:all"_s,
                                       u"-XMP-hdrgm:all"_s, u"-XMP-GContainer:all"_s, path});
        QVERIFY(exiftool.waitForFinished(60'000));
        const QString said =
            QString::fromUtf8(exiftool.readAllStandardOutput() + exiftool.readAllStandardError());
        // Any warning exiftool gives fails the test, whatever the tags say.
        QVERIFY2(!said.contains(u"Warning"_s), qPrintable(said));
        // The multi-picture index lists two images, and the length it gives for the second equals
        // the map's bytes.
        QVERIFY2(said.contains(QRegularExpression(u"NumberOfImages\\s*: 2"_s)), qPrintable(said));
        QVERIFY2(said.contains(
                     QRegularExpression(u"MPImageLength\\s*: %1"_s.arg(picturesOf(m_hdr.jpeg).map.size()))),
                 qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression(u"\\[XMP-hdrgm\\]\\s+Version\\s*: 1.0"_s)),
                 qPrintable(said));
        // The photo's Exif and colour profile are the SDR JPEG's, as without HDR.
        const auto tags = [](const QString &jpeg) {
            QProcess reader;
            // -s3 prints values only, one per line, in the order asked: model, profile
            // description, orientation.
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
        // The model line shows the Exif was carried over; the comparison then demands the same
        // three values as the SDR JPEG.
        QVERIFY(tags(path).startsWith("iPhone 15 Pro\n"));
        QCOMPARE(tags(path), tags(sdrPath));
    }

    void theDecoderSendsTheMapAfterThePixels_data()
    {
        QTest::addColumn<bool>("ignoreToneMap");
        QTest::addColumn<char>("answer");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QByteArray>("gamma"); // its fraction, as sent
        // Every run sends these four records first; a kept map adds GAIN and then GMAP after them.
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
        // Unset before any check, so a failing row cannot leave it set for later tests.
        qunsetenv("QUILLMOOR_TEST_IGNORE_TONE_MAP");
        QCOMPARE(run.exitStatus, 0);
        QCOMPARE(run.tags(), tags);
        // Only 'X' leaves the pixels out.
        QCOMPARE(run.pixels.isEmpty(), answer == 'X');
        if (gamma.isEmpty())
            return;
        QCOMPARE(run.record("GAIN").size(), 56);
        // Bytes 32 to 39 of the 56-byte GAIN record hold the gamma fraction, compared as sent.
        QCOMPARE(run.record("GAIN").mid(32, 8), gamma);
        const QByteArray map = run.record("GMAP");
        // GMAP starts with width, then height, as big-endian 32-bit numbers; 1512 wide and 2016
        // high is upright for this portrait photo.
        QCOMPARE(qFromBigEndian<quint32>(map.constData()), 1512u);
        QCOMPARE(qFromBigEndian<quint32>(map.constData() + 4), 2016u);
        // Then comes one byte per pixel: 8 + 1512 × 2016 = 3048200 bytes.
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
        // Nothing is written for the absent row, so the window sees no key at all.
        if (!setting.isNull())
            fixture.settings->WriteSetting(SettingKey::KeepHdr, setting);
        Form1 &form = fixture.load();
        const QString photo = fixture.path(u"photo.heic"_s);
        QVERIFY(QFile::copy(m_photo, photo));
        form.fileList().Add(photo);
        form.setOptionValue(form.Option2, true);
        // The click runs the conversion, which must end in a single "Done." message.
        form.PushButton2->click();
        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        QFile jpeg(fixture.path(u"photo.jpg"_s));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        const QByteArray bytes = jpeg.readAll();
        // Both the map and the XMP marker appear only when the setting keeps HDR.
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
        QTest::newRow("a map larger than the photo")
            << QByteArray("toolarge") << u": HDR not kept: the gain map could not be read"_s;
        QTest::newRow("a map without its values")
            << QByteArray("nogain") << u": HDR not kept: the gain map could not be read"_s;
    }

    // A stand-in decoder sends the map records as the row says; the real converter writes the JPEGs.
    void whateverFailsInTheHdrPartTheSdrJpegStays()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, details);
        ConversionRunFixture fixture;
        // The decoder is replaced by a program that reads the photo file's one line to learn which
        // map to send.
        fixture.run->decoderProgram = QStringLiteral(FAKEDECODER_PATH);
        const QString photo = fixture.path(u"stand-in.heic"_s);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("hdrmap:" + mode + "\n");
        file.close();
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        // A dropped map is reported in the details as the photo's path followed by the row's
        // reason.
        QCOMPARE(fixture.shell.messages.first().details, details.isEmpty() ? QString() : photo + details);
        QFile jpeg(fixture.path(u"stand-in.jpg"_s));
        QVERIFY(jpeg.open(QIODevice::ReadOnly));
        const QByteArray bytes = jpeg.readAll();
        // The 64 × 48 picture is written in every row, map or not.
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
