// The output folder of a first start, on set-ups with and without a desktop folder.
#include "conversionsupport.h"
#include "formfixture.h"
#include "foundation/pathhelpers.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestDesktopFolder : public QObject
{
    Q_OBJECT

private slots:
    // The desktop folder where there is one; else the pictures folder, else the home folder: the first
    // conversion with the default settings puts its JPEG there, where it used to fail with "Folder does not
    // exist".
    void firstStartNamesAFolderThatExists_data()
    {
        QTest::addColumn<QStringList>("folders"); // the folders the home folder holds
        QTest::addColumn<QString>("expected");    // the output folder, below the home folder
        QTest::newRow("desktop") << QStringList{u"Desktop"_s, u"Pictures"_s} << u"Desktop/"_s;
        QTest::newRow("no desktop") << QStringList{u"Pictures"_s} << u"Pictures/"_s;
        QTest::newRow("neither") << QStringList{u"Documents"_s} << QString();
    }

    void firstStartNamesAFolderThatExists()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        FormFixture fixture;
        const QString home = fixture.path(u"home"_s);
        for (const QString &folder : folders)
            QVERIFY(QDir(home).mkpath(folder));
        QVERIFY(QDir(fixture.path(QString())).mkpath(u"config"_s));
        // No user-dirs.dirs: the desktop and pictures folders are the usual ones below the home folder.
        EnvironmentGuard homeFolder("HOME", home.toLocal8Bit());
        EnvironmentGuard configFolder("XDG_CONFIG_HOME", fixture.path(u"config"_s).toLocal8Bit());
        EnvironmentGuard temp("TEMP", fixture.path(QString()).toLocal8Bit());
        const QString outputFolder = home + QLatin1Char('/') + expected;
        QCOMPARE(GetDesktopFolder(), outputFolder);

        Form1 &form = fixture.load();
        QCOMPARE(form.Text1->text(), outputFolder);
        const QString picture = fixture.path(u"IMG_0001.HEIC"_s);
        QVERIFY(ConversionSupport::makePicture(picture, QSize(32, 24)));
        form.fileList().Add(picture);
        form.PushButton2->click();
        QCOMPARE(fixture.shell.messageTexts(), QStringList{u"Done."_s});
        QCOMPARE(ConversionSupport::decodedSize(outputFolder + u"IMG_0001.jpg"_s), QSize(32, 24));
    }
};

QTEST_MAIN(TestDesktopFolder)
#include "tst_desktopfolder.moc"
