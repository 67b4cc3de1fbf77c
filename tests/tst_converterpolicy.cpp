#include "conversion/convertercapacity.h"
#include "conversion/converterprovisioning.h"
#include "conversionrunfixture.h"
#include "conversionsupport.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QImageReader>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

// The converter's policy that the build embeds, placed beside the delegate file as a run places them: the
// size limits fit large phone photos and panoramas, the coders a photo converter never needs are refused,
// every other rule stays the system's. Large photos convert through the run as the window starts it.
namespace {

const QStringList RaisedLimits = {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("area"),
                                  QStringLiteral("disk")};
// Among the coders refused beyond the system's: HEIF pictures, which only the program's decoder reads,
// scripts, text pages, web addresses and formats read through other programs.
const QStringList RefusedCoders = {QStringLiteral("HEIC"), QStringLiteral("HEIF"), QStringLiteral("AVIF"),
                                   QStringLiteral("MSL"),  QStringLiteral("MVG"),  QStringLiteral("TEXT"),
                                   QStringLiteral("URL"),  QStringLiteral("HTTP"), QStringLiteral("HTTPS"),
                                   QStringLiteral("FTP"),  QStringLiteral("PS"),   QStringLiteral("EPS"),
                                   QStringLiteral("PDF"),  QStringLiteral("SVG")};

QString refusal(const QString &coder)
{
    return QStringLiteral("Policy: Coder rights: None pattern: %1").arg(coder);
}

// The policies the converter read from each file, as it lists them (one line each), by the file's path.
QMap<QString, QStringList> policiesByFile(const QString &configureFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), configureFolder);
    const QString listing = ConversionSupport::outputOf(
        ConversionSupport::RealConverter, {QStringLiteral("-list"), QStringLiteral("policy")}, environment);
    QMap<QString, QStringList> policies;
    QString file;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Path: ")))
            file = line.mid(6);
        else if (line.trimmed().startsWith(QLatin1String("Policy: ")))
            policies[file].append(line.trimmed());
        else if (!line.trimmed().isEmpty() && !policies[file].isEmpty())
            policies[file].last() += QLatin1Char(' ') + line.trimmed();
    }
    return policies;
}

// The listing follows no order within a file: the lists are compared sorted.
QStringList withoutRaisedLimits(QStringList policies)
{
    policies.sort();
    policies.removeIf([](const QString &policy) {
        return policy.startsWith(QLatin1String("Policy: Resource")) &&
               std::any_of(RaisedLimits.begin(), RaisedLimits.end(), [&](const QString &name) {
                   return policy.contains(QStringLiteral(" name: %1 ").arg(name));
               });
    });
    return policies;
}

} // namespace

class TestConverterPolicy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_sandbox;
    QString m_converterFolder;

private slots:
    void initTestCase()
    {
        m_converterFolder = m_sandbox.filePath(QStringLiteral("converter"));
        QVERIFY(TestFiles::writeFile(m_converterFolder + QStringLiteral("/policy.xml"),
                                     TestFiles::readFile(QStringLiteral(EMBEDDED_POLICY_FILE))));
        QVERIFY(TestFiles::writeFile(m_converterFolder + QStringLiteral("/delegates.xml"),
                                     TestFiles::readFile(QStringLiteral(EMBEDDED_DELEGATES_FILE))));
    }

    void everyOtherRuleIsTheSystems()
    {
        const QMap<QString, QStringList> policies = policiesByFile(m_converterFolder);
        const QStringList own = policies.value(m_converterFolder + QStringLiteral("/policy.xml"));
        const QStringList system = policies.value(QStringLiteral("/etc/ImageMagick-6/policy.xml"));
        QVERIFY2(!system.isEmpty(), qPrintable(policies.keys().join(QLatin1Char(' '))));
        QCOMPARE(own.size() - withoutRaisedLimits(own).size(), RaisedLimits.size());
        // What is neither a raised limit nor one of the system's rules refuses a coder.
        QStringList added = withoutRaisedLimits(own);
        for (const QString &rule : system)
            added.removeOne(rule);
        QCOMPARE(added.size(), withoutRaisedLimits(own).size() - withoutRaisedLimits(system).size());
        for (const QString &rule : std::as_const(added))
            QVERIFY2(rule.startsWith(refusal(QString())), qPrintable(rule));
        for (const QString &coder : RefusedCoders)
            QVERIFY2(own.contains(refusal(coder)) || system.contains(refusal(coder)), qPrintable(coder));
    }

    // A panorama wider than the system's limit: refused by the converter with the system's own policy in the
    // run's folder, converted with the program's.
    void thePanoramaConvertsOnlyWithThePolicy_data()
    {
        QTest::addColumn<bool>("systemPolicy");
        QTest::newRow("the system's policy") << true;
        QTest::newRow("the program's policy") << false;
    }

    void thePanoramaConvertsOnlyWithThePolicy()
    {
        QFETCH(bool, systemPolicy);
        ConversionRunFixture fixture(QStringLiteral(EMBEDDED_CONVERTER_FILE));
        if (systemPolicy)
            fixture.fileResources()->setFile(ConverterProvisioning::ConverterPolicy,
                                             QStringLiteral("/etc/ImageMagick-6/policy.xml"));
        const QSize size(16500, 64);
        const QString photo = fixture.path(QStringLiteral("panorama.heic"));
        QVERIFY(HeicSupport::makeGreyHeic(photo, size));
        fixture.fileList.Add(photo);
        fixture.run->start();

        const QString jpeg = fixture.path(QStringLiteral("panorama.jpg"));
        const QString message = fixture.shell.messageTexts().value(0);
        QVERIFY2(systemPolicy ? message.contains(QStringLiteral("exceeds limit"))
                              : message == QStringLiteral("Done."),
                 qPrintable(message));
        QCOMPARE(QImageReader(jpeg).size(), systemPolicy ? QSize() : size);
    }

    // The 200-megapixel photo needs 3.2 GB of free space in the temporary folder for the converter's cache.
    void largePhotosConvertThroughTheRun_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("panorama 16,500 pixels wide") << QSize(16500, 2048);
        QTest::newRow("200 megapixels, upright") << QSize(12240, 16320);
    }

    // Through the run as the window starts it, with the program's own limits: the decoder stays within the
    // memory that the run counts for it when it decides how many photos convert at once (and so under its
    // address-space limit, which is larger), libheif's own cap on one allocation notwithstanding.
    void largePhotosConvertThroughTheRun()
    {
        QFETCH(QSize, size);
        // The converter keeps the pixels of a 200-megapixel photo on disk twice over.
        constexpr qint64 CacheBytes = 4LL * 1024 * 1024 * 1024;
        const qint64 pixels = qint64(size.width()) * size.height();
        const bool large = pixels > 100'000'000;
        if (large && !qEnvironmentVariableIsSet("QUILLMOOR_LARGE_TESTS"))
            QSKIP("Runs as a test of its own, tst_converterpolicy_large (ctest -L large)");
        if (large && QStorageInfo(QDir::tempPath()).bytesAvailable() < CacheBytes)
            QSKIP("Too little free space in the temporary folder for a 200-megapixel photo");
        ConversionRunFixture fixture;
        const QString photo = fixture.path(QStringLiteral("large.heic"));
        QVERIFY(HeicSupport::makeGreyHeic(photo, size));
        fixture.fileList.Add(photo);
        const QString record = fixture.path(QStringLiteral("peak.txt"));
        const EnvironmentGuard program("QUILLMOOR_PEAK_PROGRAM", fixture.run->decoderProgram.toLocal8Bit());
        const EnvironmentGuard recorded("QUILLMOOR_PEAK_RECORD", record.toLocal8Bit());
        fixture.run->decoderProgram = QStringLiteral(PEAKMEMORY_PATH);
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(QImageReader(fixture.path(QStringLiteral("large.jpg"))).size(), size);
        const qint64 peak = TestFiles::readFile(record).trimmed().toLongLong();
        qInfo("The decoder's peak: %lld MB, counted for it: %lld MB", peak >> 20,
              ConverterCapacity::decoderMemoryFor(pixels) >> 20);
        QVERIFY(peak > 0);
        QVERIFY(peak <= ConverterCapacity::decoderMemoryFor(pixels));
    }
};

QTEST_GUILESS_MAIN(TestConverterPolicy)
#include "tst_converterpolicy.moc"
