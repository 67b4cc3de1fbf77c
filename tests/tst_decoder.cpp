#include "conversionsupport.h"
#include "decoderpipeline.h"
#include "exifsupport.h"
#include "heicsupport.h"
#include "testfiles.h"
#include "tiledheic.h"

#include <QColorSpace>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>

using namespace Qt::StringLiterals;

// quillmoor-decoder on photos made here with heif-enc and libheif, and on the iPhone photo fixture, run
// the way the conversion run runs it: the decoder's pixels and records through the real converter.
class TestDecoder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_sandbox;

    QString path(const QString &name) const { return m_sandbox.filePath(name); }

    // A picture with smooth 16-bit gradients (so that 10 and 12 bits hold more than 8 do), and when asked
    // transparency from opaque at the left to clear at the right.
    static QImage deepPicture(QSize size, bool transparent)
    {
        QImage picture(size, transparent ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const quint16 across = quint16(65535 * x / (size.width() - 1));
                const quint16 down = quint16(65535 * y / (size.height() - 1));
                const quint16 alpha = transparent ? quint16(65535 - across) : quint16(65535);
                picture.setPixelColor(x, y,
                                      QColor::fromRgba64(across, down, quint16(65535 - down / 2), alpha));
            }
        }
        return picture;
    }

    static QImage transparentPicture(QSize size)
    {
        QImage picture = HeicSupport::testPicture(size).convertToFormat(QImage::Format_RGBA8888);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                QColor colour = picture.pixelColor(x, y);
                colour.setAlpha(255 * x / (size.width() - 1));
                picture.setPixelColor(x, y, colour);
            }
        }
        return picture;
    }

    // The picture as it shows on screen, in sRGB through its own ICC profile or through the colours given
    // when it has none, with transparency put on white first. Pictures of one colour space are compared
    // in it as they are (the transformation to sRGB would be the same for both), only put on white.
    QString onScreen(const QString &picture, const QColorSpace &colours, bool flatten, bool toSrgb)
    {
        const QString srgb = path(u"srgb.icc"_s);
        const QString assigned = path(u"assigned.icc"_s);
        if (!flatten && !toSrgb)
            return picture;
        QStringList arguments{picture};
        if (flatten)
            arguments << u"-background"_s << u"white"_s << u"-alpha"_s << u"remove"_s << u"-alpha"_s
                      << u"off"_s;
        if (toSrgb && colours.isValid() && TestFiles::writeFile(assigned, colours.iccProfile()))
            arguments << u"-profile"_s << assigned;
        if (toSrgb)
            arguments << u"-profile"_s << srgb;
        const QString result = picture + u".shown.png"_s;
        const bool converted = TestFiles::writeFile(srgb, QColorSpace(QColorSpace::SRgb).iccProfile()) &&
                               ConversionSupport::runs(ConversionSupport::RealConverter, arguments << result);
        return converted ? result : QString();
    }

    // ImageMagick's peak signal-to-noise ratio of two pictures of one size, in dB; -1 when it cannot tell.
    static double psnr(const QString &one, const QString &other)
    {
        QProcess compare;
        compare.start(u"compare"_s, {u"-metric"_s, u"PSNR"_s, one, other, u"null:"_s});
        compare.waitForFinished(120000);
        const QString measured = QString::fromLocal8Bit(compare.readAllStandardError()).trimmed();
        if (measured == QLatin1String("inf"))
            return std::numeric_limits<double>::infinity();
        bool isNumber = false;
        const double decibels = measured.toDouble(&isNumber);
        return isNumber ? decibels : -1;
    }

    // The PPM the decoder writes for a picture of the size (8-bit unless a larger maxval is given).
    static QByteArray ppmHeader(QSize size, quint32 maxval = 255)
    {
        return u"P6\n%1 %2\n%3\n"_s.arg(size.width()).arg(size.height()).arg(maxval).toLatin1();
    }
    static qsizetype ppmSize(QSize size)
    {
        return ppmHeader(size).size() + qsizetype(size.width()) * size.height() * 3;
    }

    // A small photo carrying the XMP packet, made and converted through the run at quality 90 into
    // name.jpg; the JPEG's path, or empty (with the run's error output in the log) when it failed.
    QString convertedWithXmp(const QByteArray &packet, const QString &name) const
    {
        const QString photo = path(name + u".heic"_s);
        const QString jpeg = path(name + u".jpg"_s);
        DecoderRun run;
        if (!HeicSupport::encodeWithXmp(HeicSupport::testPicture(QSize(97, 65)), photo, packet) ||
            !DecoderPipeline::convert(photo, 90, jpeg, &run)) {
            qWarning("%s", run.errorOutput.constData());
            return {};
        }
        return jpeg;
    }

    static QString exiftool(const QStringList &arguments)
    {
        return ConversionSupport::outputOf(u"exiftool"_s, arguments);
    }

    // The byte offset of the only big-endian 32-bit number in the file's item location box; -1 when it
    // is not there exactly once.
    static qsizetype ilocField(const QByteArray &file, quint32 value)
    {
        const qsizetype box = file.indexOf("iloc");
        QByteArray number(4, Qt::Uninitialized);
        qToBigEndian(value, number.data());
        const qsizetype found = file.indexOf(number, box);
        const qsizetype boxEnd = box - 4 + qFromBigEndian<quint32>(file.constData() + box - 4);
        const qsizetype again = file.indexOf(number, found + 1);
        const bool once = box > 0 && found > 0 && found < boxEnd && (again < 0 || again >= boxEnd);
        return once ? found : -1;
    }

    // The Exif block of each kind, as a TIFF structure, also written to the path for exiftool to read.
    QByteArray exifBlock(const QString &kind, const QString &source)
    {
        QFile::remove(source);
        if (kind.endsWith(QLatin1String("endian"))) {
            // A camera's Exif of 42 KB: maker notes of 34 KB, a thumbnail of 5 KB.
            const QByteArray block = ExifSupport::cameraExif(kind.startsWith(QLatin1String("little")), 34000,
                                                             thumbnailOf(u"200x150"_s, 80));
            return TestFiles::writeFile(source, block) ? block : QByteArray();
        }
        QStringList tags{
            u"-Make=Xiaomi"_s,         u"-Model=Redmi Note 13"_s, u"-DateTimeOriginal=2024:05:06 07:08:09"_s,
            u"-GPSLatitude=48.8584"_s, u"-GPSLatitudeRef=N"_s,    u"-GPSLongitude=2.2945"_s,
            u"-GPSLongitudeRef=E"_s,   u"-Orientation#=6"_s};
        if (kind == QLatin1String("description"))
            tags << u"-ImageDescription="_s + QString(70000, QLatin1Char('x'));
        if (kind == QLatin1String("thumbnail"))
            tags << u"-ThumbnailImage<="_s + thumbnailFile(u"320x240"_s, 100);
        // Neither over exiv2's own limits (32 KB for a thumbnail, 40 KB for a tag), together over 64 KB.
        if (kind == QLatin1String("thumbnail and tag"))
            tags << u"-ThumbnailImage<="_s + thumbnailFile(u"200x150"_s, 95)
                 << u"-ImageDescription="_s + QString(40000, QLatin1Char('x'));
        if (!ConversionSupport::runs(u"exiftool"_s, QStringList{u"-q"_s, u"-o"_s, source} + tags))
            return {};
        const QByteArray block = TestFiles::readFile(source);
        const bool large = kind != QLatin1String("stray header");
        return !large || block.size() > 65536 ? block : QByteArray();
    }

    // A JPEG thumbnail of the size and quality (the same picture every time): its file's path.
    QString thumbnailFile(const QString &size, int quality)
    {
        const QString thumbnail = path(u"thumbnail.jpg"_s);
        const bool made = ConversionSupport::runs(ConversionSupport::RealConverter,
                                                  {u"-seed"_s, u"7"_s, u"-size"_s, size, u"plasma:fractal"_s,
                                                   u"-quality"_s, QString::number(quality), thumbnail});
        return made ? thumbnail : QString();
    }
    QByteArray thumbnailOf(const QString &size, int quality)
    {
        return TestFiles::readFile(thumbnailFile(size, quality));
    }

private slots:
    void initTestCase() { QVERIFY(m_sandbox.isValid()); }

    void aPhotoConvertsAsLibheifDecodesIt_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<quint32>("maxval");
        QTest::addColumn<QColorSpace>("colours");
        // Odd sizes: libheif crops the coded picture to them.
        const QSize size(97, 65);
        const QImage plain = HeicSupport::testPicture(size);
        const QStringList limited{u"--full_range_flag=0"_s};
        QTest::newRow("8-bit 4:2:0") << plain << QStringList() << 255u << QColorSpace();
        QTest::newRow("8-bit 4:2:2, limited range")
            << plain << QStringList{u"-p"_s, u"chroma=422"_s} + limited << 255u << QColorSpace();
        QTest::newRow("10-bit 4:2:0, Display P3 (nclx)")
            << deepPicture(size, false) << QStringList{u"-b"_s, u"10"_s} + HeicSupport::nclxOptions(12, 13)
            << 1023u << QColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("12-bit 4:4:4, limited range, BT.709 matrix")
            << deepPicture(size, false)
            << QStringList{u"-b"_s, u"12"_s, u"-p"_s, u"chroma=444"_s, u"--matrix_coefficients=1"_s} + limited
            << 4095u << QColorSpace();
        QTest::newRow("8-bit, transparent")
            << transparentPicture(size) << QStringList() << 255u << QColorSpace();
        QTest::newRow("10-bit, transparent")
            << deepPicture(size, true) << QStringList{u"-b"_s, u"10"_s} << 1023u << QColorSpace();
        QTest::newRow("iPhone: tiles, rotated, Display P3 profile, gain map")
            << QImage() << QStringList() << 255u << QColorSpace();
    }

    // At quality 95 the JPEG is within 40 dB of libheif's own decoding (heif-dec), both seen in sRGB
    // through their profiles (heif-dec's picture through the colours the photo was made in where it
    // writes no profile): the decoder's pixels, its depth, its transparency on white and its ICC record
    // together must give the photo's colours.
    void aPhotoConvertsAsLibheifDecodesIt()
    {
        QFETCH(QImage, picture);
        QFETCH(QStringList, options);
        QFETCH(quint32, maxval);
        QFETCH(QColorSpace, colours);
        const QString photo = picture.isNull() ? HeicSupport::iphonePhotoFixture() : path(u"photo.heic"_s);
        if (!picture.isNull())
            QVERIFY(HeicSupport::encode(picture, photo, options));
        const QString jpeg = path(u"photo.jpg"_s);
        DecoderRun run;
        QVERIFY2(DecoderPipeline::convert(photo, 95, jpeg, &run), run.errorOutput.constData());

        const QString reference = path(u"reference.png"_s);
        QVERIFY(ConversionSupport::runs(HeicSupport::HeifDec, {photo, reference}));
        const bool transparent = QImage(reference).hasAlphaChannel();
        const QSize size = QImageReader(reference).size();
        QCOMPARE(run.size(), (QList<quint32>{quint32(size.width()), quint32(size.height()), maxval,
                                             quint32(transparent)}));
        const bool oneColourSpace =
            !colours.isValid() && HeicSupport::profileOf(reference) == HeicSupport::profileOf(jpeg);
        const double quality = psnr(onScreen(reference, colours, transparent, !oneColourSpace),
                                    onScreen(jpeg, QColorSpace(), false, !oneColourSpace));
        QVERIFY2(quality >= 40, qPrintable(u"%1 dB"_s.arg(quality)));
    }

    // Against libheif's lossless decoding, the iPhone photo's JPEG at quality 85 is nearly as close as the
    // one heif-dec writes at that quality.
    void theIphonePhotoAtQuality85IsAsCloseAsLibheifsJpeg()
    {
        const QString photo = HeicSupport::iphonePhotoFixture();
        const QString ours = path(u"ours85.jpg"_s);
        const QString theirs = path(u"theirs85.jpg"_s);
        const QString lossless = path(u"lossless.png"_s);
        QVERIFY(DecoderPipeline::convert(photo, 85, ours));
        QVERIFY(ConversionSupport::runs(HeicSupport::HeifDec, {u"-q"_s, u"85"_s, photo, theirs}));
        QVERIFY(ConversionSupport::runs(HeicSupport::HeifDec, {photo, lossless}));
        const double ourQuality = psnr(lossless, ours);
        const double theirQuality = psnr(lossless, theirs);
        QVERIFY2(ourQuality >= theirQuality - 0.3,
                 qPrintable(u"%1 dB, heif-dec %2 dB"_s.arg(ourQuality).arg(theirQuality)));
    }

    void aTiledPhotoHasLibheifsOwnPixels_data()
    {
        QTest::addColumn<QString>("transformations"); // property boxes and their values, in order
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("deep");
        // Tiles of 64x64 over 200x136: the last column and row of tiles lie partly outside.
        const QSize size(200, 136);
        QTest::newRow("upright") << QString() << size << false;
        QTest::newRow("a quarter turn") << u"irot1"_s << size << false;
        QTest::newRow("a half turn") << u"irot2"_s << size << false;
        QTest::newRow("three quarter turns, as a phone held upright writes") << u"irot3"_s << size << false;
        QTest::newRow("mirror, libheif's horizontal") << u"imir1"_s << size << false;
        QTest::newRow("mirror, libheif's vertical") << u"imir0"_s << size << false;
        QTest::newRow("turned, then mirrored") << u"irot3 imir1"_s << size << false;
        QTest::newRow("mirrored, then turned") << u"imir0 irot1"_s << size << false;
        QTest::newRow("10-bit 4:4:4, turned") << u"irot1"_s << size << true;
        // An odd size of 4:2:0 chroma: libheif turns a converted picture, and the decoder lets it.
        QTest::newRow("odd size, turned") << u"irot3"_s << QSize(199, 135) << false;
        QTest::newRow("iPhone: tiles, turned") << u"iphone"_s << QSize() << false;
    }

    // A photo made of tiles, turned and mirrored in any way, gives exactly the pixels libheif gives when it
    // decodes the picture whole and applies the transformations itself.
    void aTiledPhotoHasLibheifsOwnPixels()
    {
        QFETCH(QString, transformations);
        QFETCH(QSize, size);
        QFETCH(bool, deep);
        QString photo = path(u"tiled.heic"_s);
        if (transformations == QLatin1String("iphone")) {
            photo = HeicSupport::iphonePhotoFixture();
        } else {
            QList<TiledHeic::Transformation> steps;
            for (const QString &step : transformations.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                steps.append({step.left(4).toLatin1(), quint8(step.mid(4).toInt())});
            QVERIFY(TiledHeic::encode(deep ? deepPicture(size, false) : HeicSupport::testPicture(size), photo,
                                      QSize(64, 64), steps,
                                      deep ? TiledHeic::Depth::TenBit444 : TiledHeic::Depth::EightBit420));
        }
        const QByteArray expected = TiledHeic::libheifPixels(photo);
        QVERIFY(!expected.isEmpty());
        const DecoderRun run = DecoderPipeline::decode(photo);
        QCOMPARE(run.exitStatus, 0);
        const QList<quint32> header = run.size();
        const QByteArray start =
            ppmHeader(QSize(int(header.value(0)), int(header.value(1))), header.value(2));
        QVERIFY(run.pixels.startsWith(start));
        QCOMPARE(run.pixels.size(), start.size() + expected.size());
        QVERIFY2(run.pixels.mid(start.size()) == expected, "the decoder's pixels differ from libheif's");
    }

    // A tiled photo cut short in its tiles' data ends with libheif's reason once the tiles before the cut
    // are written, and the decoding threads end with it.
    void aTiledPhotoCutShortEndsWithLibheifsReason()
    {
        const QString photo = path(u"cut.heic"_s);
        const QByteArray whole = TestFiles::readFile(HeicSupport::iphonePhotoFixture());
        QVERIFY(TestFiles::writeFile(photo, whole.left(whole.size() * 3 / 5)));
        const DecoderRun run = DecoderPipeline::decode(photo);
        QCOMPARE(run.signal, 0);
        QCOMPARE(run.exitStatus, 1);
        QVERIFY2(run.errorOutput.count('\n') == 1, run.errorOutput.constData());
        QVERIFY(run.pixels.size() < 3024 * 4032 * 3);
    }

    void theExifComesBackWholeAndSound_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("dropped");
        const QStringList none;
        const QStringList thumbnail{u"[IFD1]"_s};
        QTest::newRow("behind a stray JPEG segment header") << u"stray header"_s << none;
        QTest::newRow("over 64 KB with its thumbnail") << u"thumbnail"_s << thumbnail;
        QTest::newRow("over 64 KB with a long description")
            << u"description"_s << QStringList{u"ImageDescription"_s};
        QTest::newRow("over 64 KB: a thumbnail under 32 KB goes, a 40 KB tag stays")
            << u"thumbnail and tag"_s << thumbnail;
        QTest::newRow("camera, little-endian, maker notes and thumbnail") << u"little-endian"_s << none;
        QTest::newRow("camera, big-endian, maker notes and thumbnail") << u"big-endian"_s << none;
        QTest::newRow("iPhone: rotated, with maker notes") << u"iphone"_s << none;
    }

    // Whatever shape the photo's Exif comes in, the JPEG's is valid (exiftool -validate finds nothing),
    // says the upright size and orientation, in the photo's byte order, and keeps every other tag of the
    // photo, maker notes included; only what does not fit one JPEG segment goes, the thumbnail first.
    void theExifComesBackWholeAndSound()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, dropped);
        QString photo = HeicSupport::iphonePhotoFixture();
        QString source = photo; // where exiftool reads what the JPEG must keep
        if (kind != QLatin1String("iphone")) {
            source = path(u"source.exif"_s);
            QByteArray block = exifBlock(kind, source);
            QVERIFY(!block.isEmpty());
            if (kind == QLatin1String("stray header"))
                block.prepend(QByteArray("\xFF\xE1\x00\x00"
                                         "Exif\0\0",
                                         10));
            photo = path(u"exif.heic"_s);
            QVERIFY(HeicSupport::encodeWithExif(HeicSupport::testPicture(QSize(97, 65)), photo, block));
            if (kind == QLatin1String("stray header")) {
                // libheif points at the TIFF header; some phones write 6, as if the block began "Exif\0\0".
                QByteArray file = TestFiles::readFile(photo);
                const qsizetype offset = file.indexOf(QByteArray("\0\0\0\x0A\xFF\xE1", 6));
                QVERIFY(offset > 0);
                file[offset + 3] = 6;
                QVERIFY(TestFiles::writeFile(photo, file));
            }
        }
        const QString jpeg = path(u"exif.jpg"_s);
        DecoderRun run;
        // The iPhone photo's JPEG without its gain map: exiftool 12.57's validation does not know the
        // Ultra HDR JPEG's ISO record ("Unknown APP2 segment"); tst_ultrahdr checks that JPEG's metadata.
        const bool keepHdr = kind != QLatin1String("iphone");
        QVERIFY2(DecoderPipeline::convert(photo, 90, jpeg, &run, keepHdr), run.errorOutput.constData());

        const QString validation = exiftool({u"-validate"_s, u"-warning"_s, u"-a"_s, jpeg});
        QVERIFY2(!validation.contains(u"Warning"_s) && validation.contains(u"OK"_s), qPrintable(validation));
        QImageReader reader(jpeg);
        reader.setAutoTransform(false);
        QCOMPARE(exiftool({u"-s3"_s, u"-n"_s, u"-Orientation"_s, u"-ExifImageWidth"_s, u"-ExifImageHeight"_s,
                           jpeg}),
                 u"1\n%1\n%2\n"_s.arg(reader.size().width()).arg(reader.size().height()));
        QCOMPARE(exiftool({u"-s3"_s, u"-ExifByteOrder"_s, jpeg}),
                 exiftool({u"-s3"_s, u"-ExifByteOrder"_s, source}));
        const QStringList expected = ExifSupport::tagLines(source);
        const QStringList written = ExifSupport::tagLines(jpeg);
        QVERIFY(expected.size() > 10);
        const auto isDropped = [&](const QString &line) {
            return std::any_of(dropped.begin(), dropped.end(), [&](const QString &what) {
                return what.startsWith(QLatin1Char('[')) ? line.startsWith(what)
                                                         : ExifSupport::tagName(line) == what;
            });
        };
        // What the sanitiser sets; every other tag of the photo comes through as it was.
        const QStringList changed{u"Orientation"_s, u"ExifImageWidth"_s, u"ExifImageHeight"_s,
                                  u"ThumbnailOffset"_s};
        QStringList lost;
        for (const QString &line : expected) {
            if (!written.contains(line) && !changed.contains(ExifSupport::tagName(line)) && !isDropped(line))
                lost.append(line);
        }
        QCOMPARE(lost, QStringList());
        QCOMPARE(std::count_if(written.begin(), written.end(), isDropped), 0);
    }

    void anXmpPacketInAnotherEncodingIsKeptInUtf8_data()
    {
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("Latin-1, declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>") << QByteArray("ISO-8859-1");
        QTest::newRow("Latin-1, undeclared") << QByteArray() << QByteArray("ISO-8859-1");
        QTest::newRow("UTF-16, declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") << QByteArray("UTF-16LE");
    }

    // A packet that a photo program wrote in Latin-1 (or UTF-16) comes through in UTF-8, as a JPEG's XMP
    // must be, with its title, description, creator and rights.
    void anXmpPacketInAnotherEncodingIsKeptInUtf8()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(QByteArray, encoding);
        const QString text =
            QString::fromUtf8(declaration) +
            u"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
            u"xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
            u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
            u"<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Fête à Genève</rdf:li></rdf:Alt></dc:title>"
            u"<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Crème brûlée, façade</rdf:li></rdf:Alt>"
            u"</dc:description><dc:creator><rdf:Seq><rdf:li>Zoë Ångström</rdf:li></rdf:Seq></dc:creator>"
            u"<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">© 2024 Zoë</rdf:li></rdf:Alt></dc:rights>"
            u"</rdf:Description></rdf:RDF></x:xmpmeta>"_s;
        const QByteArray packet =
            encoding == "ISO-8859-1"
                ? text.toLatin1()
                : QByteArray("\xFF\xFE", 2) +
                      QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        const QString jpeg = convertedWithXmp(packet, u"xmp"_s);
        QVERIFY(!jpeg.isEmpty());

        const QByteArray written = HeicSupport::jpegXmp(TestFiles::readFile(jpeg));
        QStringDecoder utf8(QStringDecoder::Utf8);
        QVERIFY(!QString(utf8.decode(written)).isEmpty() && !utf8.hasError());
        QVERIFY2(!written.contains("ISO-8859-1") && !written.contains("UTF-16"), written.constData());
        QCOMPARE(exiftool({u"-s3"_s, u"-XMP-dc:Title"_s, u"-XMP-dc:Description"_s, u"-XMP-dc:Creator"_s,
                           u"-XMP-dc:Rights"_s, jpeg}),
                 u"Fête à Genève\nCrème brûlée, façade\nZoë Ångström\n© 2024 Zoë\n"_s);
    }

    // A JPEG holds one picture: the photo's own claims of a gain map (Adobe's hdrgm properties, a container
    // directory that lists a gain-map item) leave its XMP, and everything else stays.
    void theXmpClaimsNoGainMapTheJpegDoesNotHold()
    {
        const QByteArray packet =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n  <rdf:Description rdf:about=\"\"\n"
            "    xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\"\n"
            "    xmlns:Container=\"http://ns.google.com/photos/1.0/container/\"\n"
            "    xmlns:Item=\"http://ns.google.com/photos/1.0/container/item/\"\n"
            "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
            "    hdrgm:Version=\"1.0\" xmp:Rating=\"4\">\n"
            "   <hdrgm:GainMapMax>2.3</hdrgm:GainMapMax>\n"
            "   <Container:Directory>\n    <rdf:Seq>\n"
            "     <rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"Primary\" "
            "Item:Mime=\"image/jpeg\"/></rdf:li>\n"
            "     <rdf:li rdf:parseType=\"Resource\"><Container:Item Item:Semantic=\"GainMap\" "
            "Item:Mime=\"image/jpeg\" Item:Length=\"52143\"/></rdf:li>\n"
            "    </rdf:Seq>\n   </Container:Directory>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?>";
        const QString jpeg = convertedWithXmp(packet, u"hdrgm"_s);
        QVERIFY(!jpeg.isEmpty());

        const QByteArray written = HeicSupport::jpegXmp(TestFiles::readFile(jpeg));
        for (const char *claim : {"hdr-gain-map", "hdrgm", "GainMap", "Container"})
            QVERIFY2(!written.contains(claim), written.constData());
        QCOMPARE(exiftool({u"-s3"_s, u"-XMP:Rating"_s, jpeg}), u"4\n"_s);
        const QString validation = exiftool({u"-validate"_s, u"-warning"_s, u"-a"_s, jpeg});
        QVERIFY2(!validation.contains(u"Warning"_s), qPrintable(validation));
    }

    void theDecoderEndsAsTheProtocolSays_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<char>("answer");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        const QStringList header{u"SIZE"_s, u"DONE"_s};
        const QStringList none;
        QTest::newRow("photo, decoded") << u"photo"_s << none << 'G' << header << 0 << QString();
        QTest::newRow("photo, another answer") << u"photo"_s << none << 'X' << header << 0 << QString();
        QTest::newRow("photo, no answer") << u"photo"_s << none << '\0' << header << 0 << QString();
        QTest::newRow("first 20 bytes of a photo")
            << u"20 bytes"_s << none << 'G' << none << 1 << u"Invalid input"_s;
        QTest::newRow("first 100 bytes of a photo")
            << u"100 bytes"_s << none << 'G' << none << 1 << u"Invalid input"_s;
        QTest::newRow("text") << u"text"_s << none << 'G' << QStringList{u"NOTH"_s} << 0 << QString();
        QTest::newRow("empty file") << u"empty"_s << none << 'G' << QStringList{u"NOTH"_s} << 0 << QString();
        QTest::newRow("more pixels than the memory limit allows")
            << u"large photo"_s << QStringList{u"--memory-base"_s, u"1"_s, u"--memory-per-pixel"_s, u"1"_s}
            << 'G' << header << 3 << u"the photo needs more memory than allowed"_s;
    }

    // Exit status, records, reason and pixels for each way a run can end. A damaged photo ends with
    // libheif's reason (read from memory, libheif checks the size where its file reader asserts).
    void theDecoderEndsAsTheProtocolSays()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, arguments);
        QFETCH(char, answer);
        QFETCH(QStringList, tags);
        QFETCH(int, status);
        QFETCH(QString, reason);
        const QString photo = path(u"outcome.heic"_s);
        const QByteArray iphone = TestFiles::readFile(HeicSupport::iphonePhotoFixture());
        const QSize size = kind == QLatin1String("large photo") ? QSize(1200, 900) : QSize(97, 65);
        if (kind.endsWith(QLatin1String("photo")))
            QVERIFY(HeicSupport::encode(HeicSupport::testPicture(size), photo));
        else if (kind.endsWith(QLatin1String("bytes")))
            QVERIFY(TestFiles::writeFile(photo, iphone.left(kind.section(QLatin1Char(' '), 0, 0).toInt())));
        else
            QVERIFY(
                TestFiles::writeFile(photo, kind == QLatin1String("text") ? "Not a photo at all.\n" : ""));
        const DecoderRun run = DecoderPipeline::decode(photo, arguments, answer);

        QCOMPARE(run.tags(), tags);
        const bool decoded = status == 0 && answer == 'G' && tags.contains(u"DONE"_s);
        QCOMPARE(run.pixels.size(), decoded ? ppmSize(size) : 0);
        QVERIFY(!decoded || run.pixels.startsWith(ppmHeader(size)));
        // For want of memory libheif may also fail in a way that ends the process by a signal.
        if (kind == QLatin1String("large photo") && run.signal != 0)
            return;
        QCOMPARE(run.signal, 0);
        QCOMPARE(run.exitStatus, status);
        QVERIFY2(reason.isEmpty()
                     ? run.errorOutput.isEmpty()
                     : run.errorOutput.startsWith(reason.toUtf8()) && run.errorOutput.count('\n') == 1,
                 run.errorOutput.constData());
    }

    // A decode that stalls (a codec that waits for ever uses no processor time) is ended by the decoder's own
    // watchdog, with no word and no pixels: here a watchdog of 1 s over a decode stalled for 10 s.
    void aStalledDecodeEndsByItsOwnWatchdog()
    {
        const QString photo = path(u"stalled.heic"_s);
        QVERIFY(HeicSupport::encode(HeicSupport::testPicture(QSize(97, 65)), photo));
        EnvironmentGuard stalled("QUILLMOOR_TEST_STALLED_DECODE", "1");
        const DecoderRun run = DecoderPipeline::decode(photo);

        QCOMPARE(run.tags(), (QStringList{u"SIZE"_s, u"DONE"_s}));
        QCOMPARE(run.signal, SIGALRM);
        QVERIFY(run.pixels.isEmpty());
        QVERIFY(run.errorOutput.isEmpty());
    }

    void anOversizedXmpItemIsNeverRead_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("declared beyond the end of the file") << false;
        QTest::newRow("stored whole, 500 MB") << true;
    }

    // An XMP item declared at 500 MB is left out before libheif opens the file (libheif reads every
    // metadata item whole while opening): the photo converts without it under an address-space limit far
    // below what reading it would take (the file itself is mapped, so the limit leaves room for that).
    void anOversizedXmpItemIsNeverRead()
    {
        QFETCH(bool, stored);
        constexpr quint32 DeclaredSize = 500'000'000;
        const QString photo = path(u"xmp.heic"_s);
        QImage picture = HeicSupport::testPicture(QSize(97, 65));
        picture.setText(u"XML:com.adobe.xmp"_s, QString::fromUtf8(HeicSupport::RatingXmp));
        QVERIFY(HeicSupport::encode(picture, photo));
        QByteArray file = TestFiles::readFile(photo);
        const qsizetype packet = file.indexOf(HeicSupport::RatingXmp);
        const qsizetype length = ilocField(file, quint32(HeicSupport::RatingXmp.size()));
        QVERIFY(packet > 0 && length > 0);
        qToBigEndian(DeclaredSize, file.data() + length);
        QVERIFY(TestFiles::writeFile(photo, file));
        if (stored)
            QVERIFY(QFile::resize(photo, packet + DeclaredSize)); // sparse: no disk space is taken

        const DecoderRun run = DecoderPipeline::decode(photo, {}, 'G', quint64(DeclaredSize) + 400'000'000);
        QVERIFY2(run.exitStatus == 0, run.errorOutput.constData());
        QCOMPARE(run.tags(), (QStringList{u"SIZE"_s, u"DONE"_s}));
        QCOMPARE(run.pixels.size(), ppmSize(QSize(97, 65)));
    }

    void aLargePhotoDecodesWithinTheDefaultLimit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("iPhone, 12 megapixels in tiles") << QSize(3024, 4032);
        QTest::newRow("panorama, 16,500 pixels wide") << QSize(16500, 2048);
    }

    // With the memory limit the program gives by default (256 MiB and 10 bytes a pixel) the decoder's
    // own address space (its libraries, mapped file, thread stacks and malloc arena) leaves the picture room.
    void aLargePhotoDecodesWithinTheDefaultLimit()
    {
        QFETCH(QSize, size);
        QString photo = HeicSupport::iphonePhotoFixture();
        if (size.width() > 10000) {
            photo = path(u"panorama.heic"_s);
            QVERIFY(HeicSupport::makeGreyHeic(photo, size));
        }
        const DecoderRun run = DecoderPipeline::decode(photo);
        QVERIFY2(run.exitStatus == 0, run.errorOutput.constData());
        QCOMPARE(run.size().mid(0, 2), (QList<quint32>{quint32(size.width()), quint32(size.height())}));
        QCOMPARE(run.pixels.size(), ppmSize(size));
    }
};

QTEST_GUILESS_MAIN(TestDecoder)
#include "tst_decoder.moc"
