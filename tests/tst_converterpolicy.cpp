#include "conversionsupport.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QDir>
#include <QImageReader>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

// The converter's policy that the build embeds, placed beside the delegate file as a run places them: the
// size limits fit large phone photos and panoramas, every other rule stays the system's.
namespace {

const QStringList RaisedLimits = {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("area"),
                                  QStringLiteral("disk")};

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
        QCOMPARE(withoutRaisedLimits(own), withoutRaisedLimits(system));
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
        const QString photo = m_sandbox.filePath(QStringLiteral("large.heic"));
        const QString jpeg = m_sandbox.filePath(QStringLiteral("large.jpg"));
        QVERIFY(HeicSupport::makeGreyHeic(photo, size));
        QVERIFY(!HeicSupport::convert(photo, jpeg));
        QVERIFY(HeicSupport::convert(photo, jpeg, {}, m_converterFolder));
        QCOMPARE(QImageReader(jpeg).size(), size);
        QFile::remove(jpeg);
    }
};

QTEST_GUILESS_MAIN(TestConverterPolicy)
#include "tst_converterpolicy.moc"
