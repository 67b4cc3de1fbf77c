// The sample photos installed beside the program: small, one of them upright, and each one converts
// through the run as the window starts it.
#include "decoderpipeline.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

namespace {

QFileInfoList samples()
{
    return QDir(QStringLiteral(QUILLMOOR_SOURCE_DIR "/dist/Samples"))
        .entryInfoList(QDir::Files | QDir::Hidden);
}

} // namespace

class TestDistSamples : public QObject
{
    Q_OBJECT

private slots:
    // The upright size is the one the decoder tells (its rotation applied).
    void threeSmallSamplesOneOfThemPortrait()
    {
        const QFileInfoList files = samples();
        QCOMPARE(files.size(), 3);
        int portrait = 0;
        for (const QFileInfo &file : files) {
            QVERIFY2(file.size() < 1024 * 1024, qPrintable(file.fileName()));
            const QList<quint32> size = DecoderPipeline::decode(file.filePath(), {}, 0).size();
            QVERIFY2(size.size() == 4, qPrintable(file.fileName()));
            if (size.at(1) > size.at(0))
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
        const QTemporaryDir out;
        const QString written = out.filePath(QStringLiteral("sample.jpg"));
        DecoderRun run;
        QVERIFY2(DecoderPipeline::convert(path, 85, written, &run), run.errorOutput.constData());
        const QByteArray jpeg = TestFiles::readFile(written);
        QVERIFY(jpeg.size() > 10000);
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF"));
    }
};

QTEST_GUILESS_MAIN(TestDistSamples)
#include "tst_distsamples.moc"
