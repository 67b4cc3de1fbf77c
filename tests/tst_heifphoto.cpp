/*
 * Checks HeifPhoto's metadata reader and its unreadable-file reason against the iPhone fixture and
 * small HEIC files that HeicSupport::encode writes into one temporary folder. Each slot builds a
 * picture, then encodes or damages it. It then compares what readMetadata or unreadableReason
 * returns with Qt's own colour spaces or the row's expectation. Slots that need a newer libheif or
 * an nclx-writing heif-enc skip instead of failing.
 */
#include "conversion/conversiontexts.h"
#include "conversion/heifphoto.h"
#include "conversionsupport.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QColorSpace>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// What libheif reads from a photo's headers, on the iPhone photo fixture and HEIC files made by heif-enc.
class TestHeifPhoto : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole object, so slots and rows that reuse a name, such as photo.heic,
    // overwrite the earlier file.
    QTemporaryDir m_sandbox;

    // Gives an empty path when encoding fails, which callers check with isEmpty before reading.
    QString encoded(const QString &name, const QImage &picture, const QStringList &options = {})
    {
        const QString path = m_sandbox.filePath(name);
        return HeicSupport::encode(picture, path, options) ? path : QString();
    }

private slots:
    void anIphonePhotoGivesItsDisplayP3ProfileAndSize()
    {
        if (!HeicSupport::libheifReadsIphonePhotos())
            QSKIP("The installed libheif is older than 1.18.2 and cannot read current iPhone photos");
        const QString photo = HeicSupport::copyIphonePhoto(m_sandbox.path());
        QVERIFY(!photo.isEmpty());
        const HeifPhoto::Metadata metadata = HeifPhoto::readMetadata(photo);
        const QColorSpace colours = QColorSpace::fromIccProfile(metadata.iccProfile);
        QCOMPARE(colours.primaries(), QColorSpace::Primaries::DciP3D65);
        QCOMPARE(colours.transferFunction(), QColorSpace::TransferFunction::SRgb);
        // qint64 on one side makes both QCOMPARE arguments the same type.
        QCOMPARE(metadata.pixelCount, qint64(4032) * 3024);
        QVERIFY(metadata.xmp.isEmpty());
    }

    void theIccProfileAndXmpAreReadAsStored()
    {
        QImage picture = HeicSupport::testPicture(QSize(64, 48));
        picture.setColorSpace(QColorSpace::DisplayP3);
        picture.setText(QStringLiteral("XML:com.adobe.xmp"), QString::fromUtf8(HeicSupport::RatingXmp));
        const QString photo = encoded(QStringLiteral("profile.heic"), picture);
        QVERIFY(!photo.isEmpty());
        const HeifPhoto::Metadata metadata = HeifPhoto::readMetadata(photo);
        // The bytes must equal Qt's own Display P3 profile, which the encoder was given, so the
        // profile has to come back exactly as stored.
        QCOMPARE(metadata.iccProfile, QColorSpace(QColorSpace::DisplayP3).iccProfile());
        QCOMPARE(metadata.xmp, HeicSupport::RatingXmp);
        QCOMPARE(metadata.pixelCount, qint64(64 * 48));
    }

    void nclxColoursGiveAnEquivalentProfile_data()
    {
        QTest::addColumn<QStringList>("nclx");
        QTest::addColumn<QColorSpace>("colours");
        const auto options = HeicSupport::nclxOptions;
        QTest::newRow("Display P3") << options(12, 13) << QColorSpace(QColorSpace::DisplayP3);
        QTest::newRow("Display P3, linear")
            << options(12, 8)
            << QColorSpace(QColorSpace::Primaries::DciP3D65, QColorSpace::TransferFunction::Linear);
        QTest::newRow("sRGB") << options(1, 13) << QColorSpace();
        QTest::newRow("BT.709") << options(1, 1) << QColorSpace();
        QTest::newRow("unspecified") << options(2, 2) << QColorSpace();
    }

    void nclxColoursGiveAnEquivalentProfile()
    {
        QFETCH(QStringList, nclx);
        QFETCH(QColorSpace, colours);
        const QString photo = encoded(QStringLiteral("nclx.heic"), HeicSupport::testPicture(), nclx);
        QVERIFY(!photo.isEmpty());
        if (!ConversionSupport::outputOf(u"heif-info"_s, {photo}).contains(u"color profile: nclx"_s))
            QSKIP("This heif-enc writes no nclx colour description (the one of libheif 1.15 does not)");
        const QByteArray profile = HeifPhoto::readMetadata(photo).iccProfile;
        // For sRGB, BT.709 and unspecified the expected colour space is invalid, so no profile may
        // come back. For the P3 rows a profile must come back whose primaries and transfer
        // function match.
        QCOMPARE(profile.isEmpty(), !colours.isValid());
        if (colours.isValid()) {
            QCOMPARE(QColorSpace::fromIccProfile(profile).primaries(), colours.primaries());
            QCOMPARE(QColorSpace::fromIccProfile(profile).transferFunction(), colours.transferFunction());
        }
    }

    void theFailureReasonIsLibheifsOwn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reasonStart");
        QTest::newRow("truncated HEIC") << u"truncated"_s << u"Invalid input: "_s;
        QTest::newRow("PNG named .heic") << u"png"_s << ConversionTexts::NotHeifPicture;
        QTest::newRow("empty file") << u"empty"_s << ConversionTexts::NotHeifPicture;
        QTest::newRow("removed file") << u"removed"_s << u"Input file does not exist: "_s;
        QTest::newRow("readable HEIC") << u"whole"_s << QString();
    }

    void theFailureReasonIsLibheifsOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reasonStart);
        const QString photo = m_sandbox.filePath(QStringLiteral("photo.heic"));
        const QImage picture = HeicSupport::testPicture(QSize(320, 240));
        if (kind == QLatin1String("png")) {
            QVERIFY(picture.save(photo, "PNG"));
        } else {
            QVERIFY(HeicSupport::encode(picture, photo));
            const QByteArray whole = TestFiles::readFile(photo);
            // Bytes kept per kind: truncated keeps two thirds (a 3000-byte file keeps 2000) and
            // empty keeps none. The other kinds rewrite the whole file unchanged.
            const QHash<QString, qsizetype> kept = {{u"truncated"_s, whole.size() * 2 / 3}, {u"empty"_s, 0}};
            QVERIFY(TestFiles::writeFile(photo, whole.left(kept.value(kind, whole.size()))));
            // The removed file is encoded first and then deleted, so the reason must concern a
            // missing file.
            if (kind == QLatin1String("removed"))
                QVERIFY(QFile::remove(photo));
        }
        const QString reason = HeifPhoto::unreadableReason(photo);
        // An empty reasonStart means the readable file must give no reason at all. The reason is
        // printed when the check fails.
        QVERIFY2(reasonStart.isEmpty() ? reason.isEmpty() : reason.startsWith(reasonStart),
                 qPrintable(reason));
    }
};

QTEST_GUILESS_MAIN(TestHeifPhoto)
#include "tst_heifphoto.moc"
