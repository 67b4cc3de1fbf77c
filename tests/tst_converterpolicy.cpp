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
// every other rule stays the system's.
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

// A grey picture of the size as a PGM file: what the converter reads as plainly as the decoder's pixels.
bool makeGreyPgm(const QString &path, QSize size)
{
    const QByteArray header =
        QStringLiteral("P5\n%1 %2\n255\n").arg(size.width()).arg(size.height()).toLatin1();
    return TestFiles::writeFile(path,
                                header + QByteArray(qsizetype(size.width()) * size.height(), char(128)));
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

    // A HEIF picture handed to the converter is refused, whatever its name says.
    void theConverterReadsNoHeifPicture()
    {
        const QString photo = m_sandbox.filePath(QStringLiteral("grey.heic"));
        QVERIFY(HeicSupport::makeGreyHeic(photo, QSize(64, 48)));
        const QString jpeg = m_sandbox.filePath(QStringLiteral("grey.jpg"));
        QVERIFY(HeicSupport::convert(photo, jpeg));
        QVERIFY(QFile::remove(jpeg));
        QVERIFY(!HeicSupport::convert(photo, jpeg, {}, m_converterFolder));
        QVERIFY(!QFile::exists(jpeg));
    }

    // The 200-megapixel photo needs 3.2 GB of free space in the temporary folder for the converter's cache.
    void largePhotosConvertOnlyWithThePolicy_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("panorama 16,500 pixels wide") << QSize(16500, 64);
        QTest::newRow("200 megapixels, upright") << QSize(12240, 16320);
    }

    void largePhotosConvertOnlyWithThePolicy()
    {
        QFETCH(QSize, size);
        // The converter keeps the pixels of a 200-megapixel photo on disk twice over.
        constexpr qint64 CacheBytes = 4LL * 1024 * 1024 * 1024;
        const bool large = qint64(size.width()) * size.height() > 100'000'000;
        if (large && !qEnvironmentVariableIsSet("QUILLMOOR_LARGE_TESTS"))
            QSKIP("Runs as a test of its own, tst_converterpolicy_large (ctest -L large)");
        if (large && QStorageInfo(QDir::tempPath()).bytesAvailable() < CacheBytes)
            QSKIP("Too little free space in the temporary folder for a 200-megapixel photo");
        const QString photo = m_sandbox.filePath(QStringLiteral("large.pgm"));
        const QString jpeg = m_sandbox.filePath(QStringLiteral("large.jpg"));
        QVERIFY(makeGreyPgm(photo, size));
        QVERIFY(!HeicSupport::convert(photo, jpeg));
        QVERIFY(HeicSupport::convert(photo, jpeg, {}, m_converterFolder));
        QCOMPARE(QImageReader(jpeg).size(), size);
        QFile::remove(jpeg);
        QFile::remove(photo);
    }
};

QTEST_GUILESS_MAIN(TestConverterPolicy)
#include "tst_converterpolicy.moc"
