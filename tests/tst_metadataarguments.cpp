/*
 * Checks that converting with metadata arguments yields a JPEG that carries the photo's ICC
 * profile and XMP. The pixels and Exif of that JPEG must still match a conversion made without
 * those arguments. Each photo's metadata comes from HeifPhoto::readMetadata and is written to
 * files named by MetadataArguments::iccFileName and xmpFileName. MetadataArguments::forFiles then
 * passes those files to HeicSupport::convert. A second test attaches a Display P3 profile to a
 * PPM, which has no profile of its own.
 */
#include "conversion/heifphoto.h"
#include "conversion/metadataarguments.h"
#include "conversionsupport.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QColorSpace>
#include <QTemporaryDir>
#include <QtTest>

// The real converter, given the metadata arguments, puts the photo's own profile and XMP into the JPEG and
// leaves its pixels and Exif alone.
namespace {

// XMP given to the made photo through the "XML:com.adobe.xmp" text key; the JPEG is compared
// against what readMetadata returns, not against this literal.
const QByteArray Xmp = QByteArrayLiteral(
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject><rdf:Bag>"
    "<rdf:li>harbour</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>");

// Drops whatever colour space the JPEG's embedded profile gave the image, so that two JPEGs are
// compared on their pixels alone.
QImage pixelsOf(const QString &path)
{
    QImage image(path);
    image.setColorSpace(QColorSpace());
    return image;
}

} // namespace

class TestMetadataArguments : public QObject
{
    Q_OBJECT

private:
    // One sandbox for the whole object: both rows use the same folder and file names, the second
    // row writing over the first.
    QTemporaryDir m_sandbox;

private slots:
    void theJpegKeepsProfileXmpExifAndPixels_data()
    {
        // True uses a copied iPhone photo, which carries a profile and Exif but no XMP; false
        // encodes the test picture with a Display P3 profile and the XMP above.
        QTest::addColumn<bool>("iphonePhoto");
        QTest::newRow("iPhone photo: profile and Exif") << true;
        QTest::newRow("made photo: profile and XMP") << false;
    }

    void theJpegKeepsProfileXmpExifAndPixels()
    {
        QFETCH(bool, iphonePhoto);
        if (iphonePhoto && !HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and cannot read current iPhone photos");
        // A folder whose name the converter must not read as instructions.
        const QString folder = m_sandbox.filePath(QStringLiteral("run [1] %d:x"));
        QVERIFY(QDir().mkpath(folder));
        QString photo = folder + QStringLiteral("/photo.heic");
        if (iphonePhoto) {
            photo = HeicSupport::copyIphonePhoto(folder);
        } else {
            QImage picture = HeicSupport::testPicture();
            picture.setColorSpace(QColorSpace::DisplayP3);
            picture.setText(QStringLiteral("XML:com.adobe.xmp"), QString::fromUtf8(Xmp));
            QVERIFY(HeicSupport::encode(picture, photo));
        }
        const HeifPhoto::Metadata metadata = HeifPhoto::readMetadata(photo);
        QVERIFY(!metadata.iccProfile.isEmpty());
        // XMP must be present exactly when the row made the photo itself.
        QCOMPARE(metadata.xmp.isEmpty(), iphonePhoto);
        const QString icc = folder + QLatin1Char('/') + MetadataArguments::iccFileName(1);
        // An empty path means no XMP file is written and forFiles is given an empty path for it.
        const QString xmp = metadata.xmp.isEmpty()
                                ? QString()
                                : folder + QLatin1Char('/') + MetadataArguments::xmpFileName(1);
        QVERIFY(TestFiles::writeFile(icc, metadata.iccProfile));
        QVERIFY(xmp.isEmpty() || TestFiles::writeFile(xmp, metadata.xmp));

        const QString plain = folder + QStringLiteral("/plain.jpg");
        const QString kept = folder + QStringLiteral("/kept.jpg");
        // Baseline conversion without metadata arguments, against which pixels and Exif are
        // compared.
        QVERIFY(HeicSupport::convert(photo, plain));
        QVERIFY(HeicSupport::convert(photo, kept, MetadataArguments::forFiles(icc, xmp, QString())));
        QCOMPARE(HeicSupport::profileOf(kept), metadata.iccProfile);
        QCOMPARE(HeicSupport::jpegXmp(TestFiles::readFile(kept)), metadata.xmp);
        QCOMPARE(pixelsOf(kept), pixelsOf(plain));
        QCOMPARE(HeicSupport::exifOf(kept), HeicSupport::exifOf(plain));
        // The iPhone row also proves its camera Exif survived, not just that both JPEGs agree.
        if (iphonePhoto)
            QVERIFY(HeicSupport::exifOf(kept).contains(QLatin1String("Model=iPhone 15 Pro")));
    }

    // The decoder's pixels (a PPM, which carries no profile) get the photo's profile attached, their values
    // unchanged: the profile describes them, nothing is converted into it.
    void theProfileIsAttachedToTheDecodersPixelsUnchanged()
    {
        const QImage picture = HeicSupport::testPicture();
        const QString ppm = m_sandbox.filePath(QStringLiteral("pixels.ppm"));
        QVERIFY(picture.save(ppm, "PPM"));
        const QString icc = m_sandbox.filePath(MetadataArguments::iccFileName(1));
        // The same bytes are later expected back from the JPEG, so the profile must pass through
        // unaltered.
        const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
        QVERIFY(TestFiles::writeFile(icc, p3));
        const QString plain = m_sandbox.filePath(QStringLiteral("plain.jpg"));
        const QString kept = m_sandbox.filePath(QStringLiteral("kept.jpg"));
        QVERIFY(HeicSupport::convert(ppm, plain));
        QVERIFY(HeicSupport::convert(ppm, kept, MetadataArguments::forFiles(icc, QString(), QString())));
        QCOMPARE(HeicSupport::profileOf(kept), p3);
        QCOMPARE(pixelsOf(kept), pixelsOf(plain));
    }
};

QTEST_GUILESS_MAIN(TestMetadataArguments)
#include "tst_metadataarguments.moc"
