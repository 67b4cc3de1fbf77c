#include "conversionrunfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

#include <unistd.h>

// The conversion run with the real ImageMagick converter that the build embeds, on pictures the tests make.
namespace {

QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QStringList messageLines(const ScriptedShell &shell)
{
    return shell.messageTexts().isEmpty() ? QStringList()
                                          : shell.messageTexts().last().split(QStringLiteral("\r\n"));
}

} // namespace

class TestConversionReal : public QObject
{
    Q_OBJECT

private slots:
    void everyItemBecomesAJpegOfItsSize_data()
    {
        QTest::addColumn<bool>("option1");
        QTest::addColumn<bool>("option2");
        QTest::newRow("beside the original") << false << true;
        QTest::newRow("into the chosen folder") << true << false;
        QTest::newRow("neither option") << false << false;
    }

    void everyItemBecomesAJpegOfItsSize()
    {
        QFETCH(bool, option1);
        QFETCH(bool, option2);
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("one/IMG_0001.HEIC"), QSize(64, 48));
        fixture.addPicture(QStringLiteral("two/b.heic"), QSize(40, 30));
        fixture.option1 = option1;
        fixture.option2 = option2;
        fixture.text1 = fixture.folder(QStringLiteral("out"));
        fixture.run->PushButton2_Click();

        const QString first =
            option1 ? QStringLiteral("out/IMG_0001.jpg") : QStringLiteral("one/IMG_0001.jpg");
        const QString second = option1 ? QStringLiteral("out/b.jpg") : QStringLiteral("two/b.jpg");
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(first)), QSize(64, 48));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(second)), QSize(40, 30));
        QCOMPARE(filesIn(fixture.path(QStringLiteral("out"))).size(), option1 ? 2 : 0);
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    void aLowerQualityGivesASmallerFile()
    {
        ConversionRunFixture fixture;
        const QString picture = fixture.addPicture(QStringLiteral("low.heic"), QSize(320, 240));
        QVERIFY(QFile::copy(picture, fixture.path(QStringLiteral("high.heic"))));
        fixture.fileList.Add(fixture.path(QStringLiteral("high.heic")));
        fixture.quality = 20;
        fixture.onCommand = [&](const ProcessCommand &) { fixture.quality = 95; };
        fixture.run->PushButton2_Click();
        const qint64 low = QFileInfo(fixture.path(QStringLiteral("low.jpg"))).size();
        const qint64 high = QFileInfo(fixture.path(QStringLiteral("high.jpg"))).size();
        QVERIFY2(low > 0 && low < high, qPrintable(QStringLiteral("%1 < %2").arg(low).arg(high)));
    }

    void fileNamesAreNeverInstructionsToTheConverter()
    {
        ConversionRunFixture fixture;
        const QStringList names = {QStringLiteral("50%d"),    QStringLiteral("a[1]"),
                                   QStringLiteral("x:y"),     QStringLiteral("-dash"),
                                   QStringLiteral("q\"uote"), QStringLiteral("späce é"),
                                   QStringLiteral("|echo"),   QStringLiteral("@at")};
        const QString folder = fixture.folder(QStringLiteral("names"));
        const QString source = fixture.path(QStringLiteral("source.heic"));
        QVERIFY(ConversionSupport::makePicture(source, QSize(32, 24)));
        QStringList expected;
        for (const QString &name : names) {
            QVERIFY(QFile::copy(source, folder + QLatin1Char('/') + name + QStringLiteral(".heic")));
            fixture.fileList.Add(folder + QLatin1Char('/') + name + QStringLiteral(".heic"));
            expected << name + QStringLiteral(".heic") << name + QStringLiteral(".jpg");
        }
        expected.sort();
        fixture.run->PushButton2_Click();

        QCOMPARE(filesIn(folder), expected);
        for (const QString &name : names)
            QCOMPARE(
                ConversionSupport::decodedSize(folder + QLatin1Char('/') + name + QStringLiteral(".jpg")),
                QSize(32, 24));
        QCOMPARE(fixture.shell.messageTexts(), QStringList{QStringLiteral("Done.")});
    }

    void badInputIsNamedAndEveryGoodFileIsConverted()
    {
        ConversionRunFixture fixture;
        const QString good = fixture.addPicture(QStringLiteral("good.heic"));
        const QByteArray heic = TestFiles::readFile(good);
        const auto add = [&](const char *name, const QByteArray &content) {
            QVERIFY(TestFiles::writeFile(fixture.path(QLatin1String(name)), content));
            fixture.fileList.Add(fixture.path(QLatin1String(name)));
        };
        add("empty.heic", QByteArray());
        add("truncated.heic", heic.left(heic.size() / 2));
        QVERIFY(ConversionSupport::makePicture(fixture.path(QStringLiteral("png.png")), QSize(20, 10)));
        add("png.heic", TestFiles::readFile(fixture.path(QStringLiteral("png.png"))));
        add("text.heic", "just some text\n");
        add("vanished.heic", heic);
        fixture.addPicture(QStringLiteral("good2.heic"));
        // An earlier JPEG of a bad input stays as it was.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("empty.jpg")), "earlier"));
        fixture.onCommand = [&](const ProcessCommand &) {
            QFile::remove(fixture.path(QStringLiteral("vanished.heic")));
        };
        fixture.run->PushButton2_Click();

        const QStringList lines = messageLines(fixture.shell);
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("Done."), QString(),
                                               QStringLiteral("4 of 7 files could not be converted:")}));
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines.at(3).startsWith(QLatin1String("empty.heic: ")));
        QVERIFY(lines.at(4).startsWith(QLatin1String("truncated.heic: ")));
        QVERIFY(lines.at(5).startsWith(QLatin1String("text.heic: ")));
        QVERIFY2(lines.at(6).startsWith(QLatin1String("vanished.heic: unable to open image")),
                 qPrintable(lines.at(6)));
        QVERIFY(!lines.at(6).contains(QLatin1String("@ error/")));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("good.jpg"))), QSize(64, 48));
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("good2.jpg"))), QSize(64, 48));
        // A PNG under a HEIC name is still a picture: it is converted.
        QCOMPARE(ConversionSupport::decodedSize(fixture.path(QStringLiteral("png.jpg"))), QSize(20, 10));
        QCOMPARE(TestFiles::readFile(fixture.path(QStringLiteral("empty.jpg"))),
                 QByteArray("earlier"));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("truncated.jpg"))));
        QVERIFY(!QFile::exists(fixture.path(QStringLiteral("text.jpg"))));
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.converterFolderFiles().isEmpty());
    }

    void anOutputFolderThatFailsAfterTheStart_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "deleted";
        QTest::newRow("replaced by a file") << "file";
        QTest::newRow("read-only") << "read-only";
    }

    void anOutputFolderThatFailsAfterTheStart()
    {
        QFETCH(QString, change);
        if (change == QLatin1String("read-only") && ::geteuid() == 0)
            QSKIP("Permission bits stop nothing for root");
        ConversionRunFixture fixture;
        fixture.addPicture(QStringLiteral("in/a.heic"));
        fixture.addPicture(QStringLiteral("in/b.heic"));
        fixture.addPicture(QStringLiteral("in/c.heic"));
        const QString out = fixture.folder(QStringLiteral("out"));
        fixture.option1 = true;
        fixture.option2 = false;
        fixture.text1 = out;
        // The folder fails after the first item was written into it.
        fixture.onCommand = [&](const ProcessCommand &command) {
            if (!command.arguments.last().endsWith(QLatin1String("/b.jpg")))
                return;
            if (change == QLatin1String("read-only")) {
                QFile(out).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                return;
            }
            QVERIFY(QDir().rename(out, fixture.path(QStringLiteral("moved"))));
            if (change == QLatin1String("file"))
                QVERIFY(TestFiles::writeFile(out, "a file"));
        };
        fixture.run->PushButton2_Click();

        const QStringList lines = messageLines(fixture.shell);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(2), QStringLiteral("2 of 3 files could not be converted:"));
        QVERIFY2(lines.at(3).startsWith(QLatin1String("b.heic: unable to open image")),
                 qPrintable(lines.at(3)));
        QVERIFY(lines.at(4).startsWith(QLatin1String("c.heic: ")));
        const QString firstOutput =
            change == QLatin1String("read-only") ? out : fixture.path(QStringLiteral("moved"));
        QCOMPARE(ConversionSupport::decodedSize(firstOutput + QStringLiteral("/a.jpg")), QSize(64, 48));
        QFile(out).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void aLongFailureListEndsWithHowManyMore()
    {
        ConversionRunFixture fixture;
        for (int i = 1; i <= 12; ++i)
            fixture.fileList.Add(fixture.path(QStringLiteral("missing%1.heic").arg(i)));
        fixture.addPicture(QStringLiteral("good.heic"));
        fixture.run->PushButton2_Click();

        const QStringList lines = messageLines(fixture.shell);
        QCOMPARE(lines.size(), 3 + 10 + 1);
        QCOMPARE(lines.at(2), QStringLiteral("12 of 13 files could not be converted:"));
        QVERIFY(lines.at(3).startsWith(QLatin1String("missing1.heic: unable to open image")));
        QVERIFY(lines.at(12).startsWith(QLatin1String("missing10.heic: ")));
        QCOMPARE(lines.last(), QStringLiteral("and 2 more."));
        QVERIFY(QFile::exists(fixture.path(QStringLiteral("good.jpg"))));
    }
};

QTEST_MAIN(TestConversionReal)
#include "tst_conversionreal.moc"
