#include "conversion/convertercapacity.h"
#include "conversionrunfixture.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

namespace {

// What the converter reads of a JPEG: the description of its colour profile and the camera model of its Exif.
QString profileAndModel(const QString &jpeg)
{
    return ConversionSupport::outputOf(
        QStringLiteral("identify"),
        {QStringLiteral("-format"), QStringLiteral("%[profile:icc]|%[exif:Model]"), jpeg});
}

// Converters at once as the program chooses them (one per core), at least two.
int programsOwnJobs()
{
    return ConverterCapacity::usableCores() >= 2 ? 0 : 2;
}

// This process's resident memory, from the kernel's account of it.
qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.simplified().split(' ').value(1).toLongLong() * 1024;
    }
    return 0;
}

} // namespace

// Photos as current phones write them, through the whole conversion run with the converter the build
// embeds: the JPEG keeps their colours and metadata, and large ones are not refused.
class TestPhonePhotos : public QObject
{
    Q_OBJECT

private slots:
    void anIphonePhotoKeepsItsColoursAndExif()
    {
        if (!HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and refuses current iPhone photos");
        ConversionRunFixture fixture;
        const QString photo = HeicSupport::copyIphonePhoto(fixture.path(QString()));
        QVERIFY(!photo.isEmpty());
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        const QString jpeg = QFileInfo(photo).absolutePath() + QLatin1Char('/') +
                             QFileInfo(photo).completeBaseName() + QStringLiteral(".jpg");
        // The photo's 4032x3024 upright: its rotation applied to the pixels, and the orientation left plain.
        QImageReader reader(jpeg);
        reader.setAutoTransform(false);
        QCOMPARE(reader.size(), QSize(3024, 4032));
        QVERIFY(HeicSupport::exifOf(jpeg).startsWith(QLatin1String("TopLeft\n")));
        QCOMPARE(QColorSpace::fromIccProfile(HeicSupport::profileOf(jpeg)).primaries(),
                 QColorSpace::Primaries::DciP3D65);
        QVERIFY(HeicSupport::exifOf(jpeg).contains(QLatin1String("Model=iPhone 15 Pro")));
    }

    void theProfileAndXmpOfAPhotoAreKept_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("iccProfile");
        QTest::addColumn<QColorSpace>("colours");
        const auto nclx = [](int primaries) { return HeicSupport::nclxOptions(primaries, 13); };
        QTest::newRow("ICC profile, Display P3")
            << QStringList() << true << QColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("nclx, Display P3") << nclx(12) << false << QColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("nclx, sRGB") << nclx(1) << false << QColorSpace();
    }

    void theProfileAndXmpOfAPhotoAreKept()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, iccProfile);
        QFETCH(QColorSpace, colours);
        ConversionRunFixture fixture;
        QImage picture = HeicSupport::testPicture();
        if (iccProfile)
            picture.setColorSpace(colours);
        picture.setText(QStringLiteral("XML:com.adobe.xmp"), QString::fromUtf8(HeicSupport::RatingXmp));
        const QString photo = fixture.path(QStringLiteral("photo.heic"));
        QVERIFY(HeicSupport::encode(picture, photo, options));
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        const QString jpeg = fixture.path(QStringLiteral("photo.jpg"));
        const QByteArray profile = HeicSupport::profileOf(jpeg);
        if (iccProfile)
            QCOMPARE(profile, colours.iccProfile());
        QCOMPARE(profile.isEmpty(), !colours.isValid());
        if (colours.isValid())
            QCOMPARE(QColorSpace::fromIccProfile(profile).primaries(), colours.primaries());
        QCOMPARE(HeicSupport::jpegXmp(TestFiles::readFile(jpeg)), HeicSupport::RatingXmp);
        // The converter folder holds nothing of the photo once the run is over.
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // Photos converted at once keep each their own profile, XMP and Exif: every photo's metadata files in the
    // run's folder are its own.
    void photosConvertedAtOnceKeepEachTheirOwnMetadata()
    {
        if (!HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and refuses current iPhone photos");
        ConversionRunFixture fixture;
        fixture.jobs = programsOwnJobs();
        const QString photo = HeicSupport::copyIphonePhoto(fixture.folder(QStringLiteral("in")));
        QVERIFY(!photo.isEmpty());
        const QStringList iphone = {QStringLiteral("IMG_0001.HEIC"), QStringLiteral("IMG_0002.HEIC"),
                                    QStringLiteral("IMG_0003.HEIC")};
        for (const QString &name : iphone) {
            QVERIFY(QFile::copy(photo, fixture.path(QStringLiteral("in/") + name)));
            fixture.fileList.Add(fixture.path(QStringLiteral("in/") + name));
        }
        // Two more with an XMP packet each and profiles of their own.
        const QList<QColorSpace> colours = {QColorSpace(QColorSpace::AdobeRgb),
                                            QColorSpace(QColorSpace::DisplayP3)};
        for (int i = 0; i < colours.size(); ++i) {
            QImage picture = HeicSupport::testPicture();
            picture.setColorSpace(colours.at(i));
            picture.setText(QStringLiteral("XML:com.adobe.xmp"), QString::fromUtf8(HeicSupport::RatingXmp));
            const QString made = fixture.path(QStringLiteral("in/made%1.heic").arg(i + 1));
            QVERIFY(HeicSupport::encode(picture, made));
            fixture.fileList.Add(made);
        }
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        for (const QString &name : iphone) {
            const QString jpeg = fixture.path(QStringLiteral("in/") + QFileInfo(name).completeBaseName() +
                                              QStringLiteral(".jpg"));
            QCOMPARE(profileAndModel(jpeg), QStringLiteral("Display P3|iPhone 15 Pro"));
            QCOMPARE(QColorSpace::fromIccProfile(HeicSupport::profileOf(jpeg)).primaries(),
                     QColorSpace::Primaries::DciP3D65);
        }
        for (int i = 0; i < colours.size(); ++i) {
            const QString jpeg = fixture.path(QStringLiteral("in/made%1.jpg").arg(i + 1));
            QCOMPARE(QColorSpace::fromIccProfile(HeicSupport::profileOf(jpeg)).primaries(),
                     colours.at(i).primaries());
            QCOMPARE(HeicSupport::jpegXmp(TestFiles::readFile(jpeg)), HeicSupport::RatingXmp);
        }
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    // A burst, a collection or a stereo pair: the file's main picture becomes its one JPEG, the photo counts
    // as converted, and the message's details say how many pictures the file holds.
    void aFileOfSeveralPicturesGivesItsMainPicture()
    {
        ConversionRunFixture fixture;
        const QString photo = fixture.path(QStringLiteral("IMG_0042.HEIC"));
        QList<QImage> pictures{HeicSupport::testPicture(QSize(96, 64))};
        for (int i = 1; i < 5; ++i)
            pictures.append(HeicSupport::testPicture(QSize(40 + i * 8, 30)));
        QVERIFY(HeicSupport::encodePictures(pictures, photo));
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(fixture.shell.messages.last().details,
                 QStringLiteral("Files of several pictures:\n") + photo +
                     QStringLiteral(": 1 of 5 pictures converted (the file's main picture)"));
        QCOMPARE(QDir(fixture.path(QString())).entryList({QStringLiteral("*.jpg")}),
                 QStringList{QStringLiteral("IMG_0042.jpg")});
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("IMG_0042.jpg"))), QSize(96, 64));
    }

    // A photo that makes the decoder fail fails alone: the next photo converts, and the message says which.
    void aPhotoTheDecoderCannotReadFailsAlone()
    {
        ConversionRunFixture fixture;
        const QString photo = HeicSupport::copyIphonePhoto(fixture.path(QString()));
        QVERIFY(!photo.isEmpty());
        const QString head = fixture.path(QStringLiteral("head.heic"));
        QVERIFY(TestFiles::writeFile(head, TestFiles::readFile(photo).left(20)));
        fixture.fileList.Add(head);
        fixture.addPicture(QStringLiteral("next.heic"), QSize(40, 30));
        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{QStringLiteral("head.heic: Invalid input: File size too small.")});
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("next.jpg"))), QSize(40, 30));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("head.jpg"))));
    }

    // A photo that needs more memory than its decoder may have fails with that reason, in the decoder's
    // process: the window's own process does not grow, and the batch goes on.
    void aPhotoOverItsMemoryLimitFailsAlone()
    {
        ConversionRunFixture fixture;
        const QString photo = HeicSupport::copyIphonePhoto(fixture.path(QString()));
        QVERIFY(!photo.isEmpty());
        fixture.fileList.Add(photo);
        QVERIFY(ConversionSupport::makePicture(fixture.path(QStringLiteral("next.png")), QSize(40, 30)));
        fixture.fileList.Add(fixture.path(QStringLiteral("next.png")));
        // Far less than the decoding needs, even of a photo of tiles, which holds two lines of its tiles
        // at most (about 40 MB of address space for this one, the decoder's libraries included).
        fixture.run->decoderLimits.baseBytes = 24 * 1024 * 1024;
        fixture.run->decoderLimits.bytesPerPixel = 0;
        const qint64 before = residentBytes();
        fixture.run->start();

        QCOMPARE(ConversionSupport::failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{QFileInfo(photo).fileName() +
                             QStringLiteral(": the photo needs more memory than allowed")});
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("next.jpg"))), QSize(40, 30));
        QVERIFY2(residentBytes() - before < 64 * 1024 * 1024,
                 qPrintable(QString::number(residentBytes() - before)));
    }

    void aPanoramaWiderThanTheSystemsLimitConverts()
    {
        ConversionRunFixture fixture;
        const QString photo = fixture.path(QStringLiteral("panorama.heic"));
        QVERIFY(HeicSupport::makeGreyHeic(photo, QSize(16500, 64)));
        fixture.fileList.Add(photo);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(QImageReader(fixture.path(QStringLiteral("panorama.jpg"))).size(), QSize(16500, 64));
    }
};

QTEST_MAIN(TestPhonePhotos)
#include "tst_phonephotos.moc"
