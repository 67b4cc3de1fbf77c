/*
 * Drives the form's output-folder controls and quality slider through FormFixture, whose fake
 * shell answers folder requests from a queue and records each start folder and title. Browsing
 * stores the chosen folder as LastFolderDot without a trailing separator, and shows it in Text1
 * and its setting with exactly one. Cancelling leaves Text1 and the settings alone. The last
 * choice, not the typed text, becomes the next start folder, across a reopen of the settings too.
 * The final test builds the folder dialog through setUpFolderDialog and checks its options,
 * listing and fallback start folder.
 */
#include "filelist/filelisttexts.h"
#include "formfixture.h"
#include "foundation/settingsstore.h"
#include "platform/folderdialog.h"
#include "sandboxtree.h"
#include "testfiles.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

class TestOutputFolder : public QObject
{
    Q_OBJECT

private slots:
    void browsedFolderIsStoredAndShownWithOneSeparator_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("lastFolder");
        QTest::addColumn<QString>("text");
        // Columns: the chooser's answer, the stored last folder without a trailing separator, and
        // the shown text with one.
        QTest::newRow("folder") << QStringLiteral("/data/Out") << QStringLiteral("/data/Out")
                                << QStringLiteral("/data/Out/");
        QTest::newRow("chooser adds a separator")
            << QStringLiteral("/data/Out/") << QStringLiteral("/data/Out") << QStringLiteral("/data/Out/");
        // Root keeps its single separator in both places, as stripping it would leave nothing.
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/") << QStringLiteral("/");
    }

    void browsedFolderIsStoredAndShownWithOneSeparator()
    {
        QFETCH(QString, answer);
        QFETCH(QString, lastFolder);
        QFETCH(QString, text);
        FormFixture fixture;
        Form1 &form = fixture.load();
        // The fake chooser returns queued answers in order, one per request.
        fixture.shell.folderAnswers.enqueue(answer);
        form.PushButton9->click();
        QCOMPARE(fixture.shell.folderRequests, QStringList{QString()}); // nothing chosen before
        QCOMPARE(fixture.shell.folderTitles, QStringList{QStringLiteral("Please select folder:")});
        // For example, "/data/Out/" from the chooser is stored as "/data/Out".
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::LastFolderDot), lastFolder);
        QCOMPARE(form.Text1->text(), text);
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Text1), text);
        QVERIFY(form.Option1->isChecked()); // browsing changes no option
        QVERIFY(fixture.shell.messages.isEmpty());
    }

    void cancelChangesNothingAndTheNextBrowseStartsAtTheLastChoice()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        fixture.shell.folderAnswers.enqueue(QStringLiteral("/data/First"));
        form.PushButton9->click();
        // Edited by hand: the browser still starts at the folder chosen last.
        form.Text1->setText(QStringLiteral("/typed/elsewhere/"));
        // An empty answer stands for a cancelled chooser.
        fixture.shell.folderAnswers.enqueue(QString());
        form.PushButton9->click();
        // The second request starts at the last chosen folder, ignoring the text typed into Text1.
        QCOMPARE(fixture.shell.folderRequests, (QStringList{QString(), QStringLiteral("/data/First")}));
        QCOMPARE(form.Text1->text(), QStringLiteral("/typed/elsewhere/"));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Text1), QStringLiteral("/typed/elsewhere/"));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::LastFolderDot), QStringLiteral("/data/First"));

        // The next start remembers where the browser was last.
        fixture.reopenSettings();
        // A form loaded after reopening reads LastFolderDot from the stored settings, so the start
        // folder survives.
        Form1 &next = fixture.load();
        fixture.shell.folderAnswers.enqueue(QString());
        next.PushButton9->click();
        QCOMPARE(fixture.shell.folderRequests.last(), QStringLiteral("/data/First"));
    }

    void theBrowseButtonIsOnlyUsableWithTheFolderOption()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        // Choosing Option2 disables the browse button, and a real mouse click on a disabled button
        // reaches no handler.
        form.Option2->click();
        QVERIFY(!form.PushButton9->isEnabled());
        QTest::mouseClick(form.PushButton9, Qt::LeftButton);
        QVERIFY(fixture.shell.folderRequests.isEmpty());
    }

    void anEmptiedFolderStaysEmptyAtTheNextStart()
    {
        FormFixture fixture;
        // Clearing the field stores an empty Text1, which the next load must show as empty.
        fixture.load().Text1->clear();
        fixture.reopenSettings();
        QCOMPARE(fixture.load().Text1->text(), QString());
    }

    void keysMoveTheSliderByOneAndByFive_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("quality");
        // Single keys step by one and page keys by five, clamped to 1..100: page up from 98 gives
        // 100, not 103, and left at 1 stays 1.
        QTest::newRow("right") << int(Qt::Key_Right) << 85 << 86;
        QTest::newRow("left") << int(Qt::Key_Left) << 85 << 84;
        QTest::newRow("up") << int(Qt::Key_Up) << 85 << 86;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 85 << 90;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 85 << 80;
        QTest::newRow("page up at the top") << int(Qt::Key_PageUp) << 98 << 100;
        QTest::newRow("left at the bottom") << int(Qt::Key_Left) << 1 << 1;
        // Home and End jump to the range ends, 1 and 100.
        QTest::newRow("home") << int(Qt::Key_Home) << 85 << 1;
        QTest::newRow("end") << int(Qt::Key_End) << 85 << 100;
    }

    void keysMoveTheSliderByOneAndByFive()
    {
        QFETCH(int, key);
        QFETCH(int, start);
        QFETCH(int, quality);
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.Slider1->setValue(start);
        QTest::keyClick(form.Slider1, Qt::Key(key));
        QCOMPARE(form.Slider1->value(), quality);
        // The frame title and the stored setting follow the slider's new value.
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: %1%").arg(quality));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Slider1), QString::number(quality));
    }

    // The folder chooser the program shows is Qt's own on every desktop, as the open-files dialog is: it
    // lists folders only and opens at the folder it is given, or at its own start when that is gone.
    void folderChooserIsQtsOwnAndShowsFoldersOnly()
    {
        SandboxTree folder;
        folder.file(QStringLiteral("IMG_0001.HEIC"));
        folder.folder(QStringLiteral("Trip"));
        folder.folder(QStringLiteral("Out"));
        // Built directly rather than through the form, so its options can be read without showing
        // it.
        QFileDialog dialog(nullptr, FileListTexts::SelectFolderTitle);
        setUpFolderDialog(dialog, folder.root());
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
        QCOMPARE(dialog.directory().absolutePath(), folder.root());

        // The HEIC file is not listed; only the two folders appear, in name order.
        QCOMPARE(TestFiles::namesShown(dialog, folder.root(), 2),
                 (QStringList{QStringLiteral("Out"), QStringLiteral("Trip")}));

        QFileDialog gone(nullptr, FileListTexts::SelectFolderTitle);
        // A path under the sandbox that was never created.
        setUpFolderDialog(gone, folder.path(QStringLiteral("gone")));
        // With its given folder missing, the dialog opens somewhere else.
        QVERIFY(gone.directory().absolutePath() != folder.path(QStringLiteral("gone")));
    }
};

QTEST_MAIN(TestOutputFolder)
#include "tst_outputfolder.moc"
