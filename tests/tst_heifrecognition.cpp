#include "conversionrunfixture.h"
#include "heicsupport.h"
#include "testfiles.h"

#include <QtEndian>
#include <QtTest>

#include <libheif/heif.h>

using namespace Qt::StringLiterals;
using ConversionSupport::failureLines;

// Which files the photo decoder takes as HEIF, seen through the conversion run as the window starts it:
// what it takes is decoded by it (the converter reads its pixels), the rest goes to the converter.
class TestHeifRecognition : public QObject
{
    Q_OBJECT

private:
    // Converts the photo through a run on its own: the run's failure lines ("name: reason"), empty when it
    // converted; commands gets the converter commands.
    static QStringList convert(const QString &photo, QList<ProcessCommand> *commands = nullptr)
    {
        ConversionRunFixture fixture;
        fixture.fileList.Add(photo);
        fixture.run->start();
        if (commands)
            *commands = fixture.commands;
        const QStringList messages = fixture.shell.messageTexts();
        return messages == QStringList{u"Done."_s} ? QStringList() : failureLines(messages.value(0));
    }

    // Rewrites the file-type box: major brand "isom", and libheif's own compatible brands (mif1, heic...)
    // listed after the test's ("x..."). The box keeps its size, so every offset in the file stays right.
    static bool moveHeifBrandsLast(QByteArray &file)
    {
        const quint32 boxSize = qFromBigEndian<quint32>(file.constData());
        if (file.mid(4, 4) != "ftyp" || boxSize > quint32(file.size()))
            return false;
        QList<QByteArray> others;
        QList<QByteArray> heif;
        for (qsizetype at = 16; at + 4 <= qsizetype(boxSize); at += 4)
            (file.mid(at, 4).startsWith('x') ? others : heif).append(file.mid(at, 4));
        file.replace(8, 4, "isom");
        file.replace(16, qsizetype(boxSize) - 16, (others + heif).join());
        return heif.contains("heic") && others.size() > 1100;
    }

    // Whether the libheif the decoder uses (the one the tests link) takes a file of brand mif3 alone.
    static bool libheifReadsCompactFiles()
    {
        const QByteArray box("\0\0\0\x14"
                             "ftypmif3\0\0\0\0mif3",
                             20);
        return heif_has_compatible_filetype(reinterpret_cast<const uint8_t *>(box.constData()),
                                            int(box.size()))
                   .code == heif_error_Ok;
    }

private slots:
    // A photo whose file-type box lists its heic brand after 1,100 others, past the first 4 KB, is read by
    // the decoder: its JPEG is the very one of the same photo with the brand first, made from the decoder's
    // pixels.
    void aHeicBrandPastTheFirstFourKilobytesIsRead()
    {
        QTemporaryDir folder;
        QList<QByteArray> brands;
        for (int i = 0; i < 1200; ++i)
            brands.append(QByteArray("x") + QByteArray::number(i, 36).rightJustified(3, '0'));
        const QImage picture = HeicSupport::testPicture(QSize(97, 65));
        const QString plain = folder.filePath(u"plain.heic"_s);
        const QString late = folder.filePath(u"late.heic"_s);
        QVERIFY(HeicSupport::encodeWithBrands(picture, plain, brands));
        QByteArray file = TestFiles::readFile(plain);
        QVERIFY(moveHeifBrandsLast(file));
        QVERIFY(file.indexOf("heic", 8) > 4096);
        QVERIFY(TestFiles::writeFile(late, file));

        QList<ProcessCommand> commands;
        QCOMPARE(convert(late, &commands), QStringList());
        QCOMPARE(convert(plain), QStringList());
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands[0].arguments.value(0), u"ppm:-"_s);
        const QImage read(folder.filePath(u"late.jpg"_s));
        QVERIFY(!read.isNull());
        QCOMPARE(read, QImage(folder.filePath(u"plain.jpg"_s)));
    }

    // A compact HEIF file (brand mif3, a 'mini' box in place of 'meta') fails with the decoder's reason
    // where this libheif reads no such file; only that recognition is tried: its 'mini' box holds no picture.
    void aCompactHeifFileFailsWithTheDecodersReason()
    {
        if (libheifReadsCompactFiles())
            QSKIP("This libheif reads compact HEIF files.");
        QTemporaryDir folder;
        const QString photo = folder.filePath(u"IMG_0001.HEIC"_s);
        QByteArray file("\0\0\0\x14"
                        "ftypmif3heicmif3",
                        20);
        file += QByteArray("\0\0\0\x20"
                           "mini",
                           8) +
                QByteArray(24, '\0');
        QVERIFY(TestFiles::writeFile(photo, file));
        QCOMPARE(convert(photo),
                 QStringList{
                     u"IMG_0001.HEIC: a compact HEIF file, which this version of libheif does not read"_s});
    }
};

QTEST_GUILESS_MAIN(TestHeifRecognition)
#include "tst_heifrecognition.moc"
