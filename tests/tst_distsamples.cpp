// The sample photos installed beside the program: small, one of them upright, and each one converts.
#include "conversionsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QFileInfoList samples()
{
    return QDir(QStringLiteral(QUILLMOOR_SOURCE_DIR "/dist/Samples"))
        .entryInfoList(QDir::Files | QDir::Hidden);
}

// Runs the converter; its standard output, or a failure naming its exit code and standard error.
QString runConverter(const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(ConversionSupport::RealConverter, arguments);
    *ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0 && process.readAllStandardError().isEmpty();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestDistSamples : public QObject
{
    Q_OBJECT

private slots:
    void threeSmallSamplesOneOfThemPortrait()
    {
        const QFileInfoList files = samples();
        QCOMPARE(files.size(), 3);
        int portrait = 0;
        for (const QFileInfo &file : files) {
            QVERIFY2(file.size() < 1024 * 1024, qPrintable(file.fileName()));
            bool ok = false;
            const QStringList size =
                runConverter({file.filePath(), QStringLiteral("-auto-orient"), QStringLiteral("-format"),
                              QStringLiteral("%w %h"), QStringLiteral("info:")},
                             &ok)
                    .split(QLatin1Char(' '));
            QVERIFY2(ok && size.size() == 2, qPrintable(file.fileName()));
            if (size.at(1).toInt() > size.at(0).toInt())
                ++portrait;
        }
        QCOMPARE(portrait, 1);
    }

    void everySampleConvertsCleanly_data()
    {
        QTest::addColumn<QString>("path");
        const QFileInfoList files = samples();
        for (const QFileInfo &file : files)
            QTest::newRow(qPrintable(file.fileName())) << file.filePath();
    }

    void everySampleConvertsCleanly()
    {
        QFETCH(QString, path);
        QVERIFY(path.endsWith(QLatin1String(".heic"), Qt::CaseInsensitive));
        QTemporaryDir out;
        const QString jpeg = out.filePath(QStringLiteral("out.jpg"));
        bool ok = false;
        runConverter({path, QStringLiteral("-quality"), QStringLiteral("85"), jpeg}, &ok);
        QVERIFY(ok);
        QFile result(jpeg);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.size() > 10000);
        QCOMPARE(result.read(3), QByteArray("\xFF\xD8\xFF"));
    }
};

QTEST_GUILESS_MAIN(TestDistSamples)
#include "tst_distsamples.moc"
