#include "conversionrunfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QtTest>

// Two photos of one run with the same name, converted into one folder: a numbered name is used only when a
// JPEG of the plain name was really written, and the closing message counts only what was saved.
namespace {

const QString FakeConverter = QStringLiteral(FAKECONVERTER_PATH);
const QString Numbered =
    QStringLiteral("1 file was saved under a numbered name, as another photo of this run had the same name.");

// Lists cam1/dup.heic and cam2/dup.heic for conversion into one folder, "out"; its path.
QString listTwoOfOneName(ConversionRunFixture &fixture)
{
    const QString out = fixture.folder(u"out"_qs);
    fixture.option1 = true;
    fixture.option2 = false;
    fixture.text1 = out;
    for (const QString &camera : {u"cam1"_qs, u"cam2"_qs}) {
        fixture.folder(camera);
        const QString photo = fixture.path(camera + u"/dup.heic"_qs);
        if (!TestFiles::writeFile(photo, "heic"))
            qWarning("Could not make %s", qPrintable(photo));
        fixture.fileList.Add(photo);
    }
    return out;
}

} // namespace

class TestNumberedNames : public QObject
{
    Q_OBJECT

private slots:
    void theSentenceAndNamesCountWhatWasSaved_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("failing"); // what the failing inputs' paths contain
        QTest::addColumn<QStringList>("jpegs");
        QTest::addColumn<bool>("numbered");
        for (const int jobs : {1, 2}) {
            const QByteArray k = " at K = " + QByteArray::number(jobs);
            QTest::newRow("both convert" + k)
                << jobs << QString() << QStringList{u"dup (2).jpg"_qs, u"dup.jpg"_qs} << true;
            QTest::newRow("only the first fails" + k)
                << jobs << u"cam1/"_qs << QStringList{u"dup.jpg"_qs} << false;
            QTest::newRow("only the second fails" + k)
                << jobs << u"cam2/"_qs << QStringList{u"dup.jpg"_qs} << false;
            QTest::newRow("both fail" + k) << jobs << u"dup.heic"_qs << QStringList() << false;
        }
    }

    void theSentenceAndNamesCountWhatWasSaved()
    {
        QFETCH(int, jobs);
        QFETCH(QString, failing);
        QFETCH(QStringList, jpegs);
        QFETCH(bool, numbered);
        ConversionRunFixture fixture(FakeConverter);
        fixture.jobs = jobs;
        const QString out = listTwoOfOneName(fixture);
        EnvironmentGuard fail("FAKECONVERTER_FAIL_FOR", failing.toUtf8());
        fixture.run->start();

        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), jpegs);
        const QString message = fixture.shell.messageTexts().value(0);
        QCOMPARE(message.contains(Numbered), numbered);
        const QString details = fixture.shell.messages.value(0).details;
        QCOMPARE(details.contains(fixture.path(u"cam2/dup.heic"_qs) + u": saved as "_qs + out +
                                  u"/dup (2).jpg"_qs),
                 numbered);
        // Two failing photos of one name are told apart by their folders.
        const int failures = 2 - int(jpegs.size());
        QCOMPARE(message.count(u"could not be converted"_qs), failures > 0 ? 1 : 0);
        if (failures == 2) {
            QVERIFY2(message.contains(fixture.path(u"cam1"_qs)) && message.contains(fixture.path(u"cam2"_qs)),
                     qPrintable(message));
        }
    }

    // The sentence says what held the plain name: a folder of that name, or a file saved there while the
    // run went on (another run's JPEG).
    void theSentenceSaysWhatHeldThePlainName_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("a folder") << true
                                  << u"1 file was saved under a numbered name, as its name was already taken "
                                     "by a folder."_qs;
        QTest::newRow("a file saved meanwhile")
            << false
            << u"1 file was saved under a numbered name, as its name was already taken by a file saved there "
               "meanwhile."_qs;
    }

    void theSentenceSaysWhatHeldThePlainName()
    {
        QFETCH(bool, folder);
        QFETCH(QString, sentence);
        ConversionRunFixture fixture(FakeConverter);
        const QString out = fixture.folder(u"out"_qs);
        fixture.option1 = true;
        fixture.option2 = false;
        fixture.text1 = out;
        QVERIFY(!fixture.addInput(u"a.heic"_qs).isEmpty());
        const QString plain = out + u"/a.jpg"_qs;
        if (folder)
            QVERIFY(QDir().mkpath(plain));
        else
            fixture.onCommand = [&](const ProcessCommand &) { TestFiles::writeFile(plain, "another run's"); };
        fixture.run->start();

        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done.\r\n\r\n"_qs + sentence});
        QCOMPARE(TestFiles::readFile(out + u"/a (2).jpg"_qs), ConversionSupport::FakeJpeg);
        if (!folder)
            QCOMPARE(TestFiles::readFile(plain), QByteArray("another run's"));
    }

    // Converting the batch again gives the same names: this run's own earlier JPEGs are replaced.
    void convertingAgainGivesTheSameNames()
    {
        ConversionRunFixture fixture(FakeConverter);
        const QString out = listTwoOfOneName(fixture);
        fixture.run->start();
        fixture.run->start();
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 (QStringList{u"dup (2).jpg"_qs, u"dup.jpg"_qs}));
        QCOMPARE(fixture.shell.messageTexts().value(1), u"Done.\r\n\r\n"_qs + Numbered);
    }
};

QTEST_GUILESS_MAIN(TestNumberedNames)
#include "tst_numberednames.moc"
