#include "conversionrunfixture.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QColorSpace>
#include <QImageReader>
#include <QtTest>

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
