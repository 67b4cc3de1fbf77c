/*
 * Tests the main window Form1, built through FormFixture, which gives each window its own sandbox
 * folder, settings store and scripted shell. It checks the window's layout, fonts and tab order,
 * and that Enter on a focused button does what a click does. It checks how stored choices are
 * restored at load, written back at each change, and reported when they are bad or can't be saved.
 * It also covers the optional skin and hand cursor, the pointer rules, and the help, home page,
 * title and shutdown behaviour. Problems found while loading are shown as error reports, and the
 * load still runs to its end.
 */
#include "app/textprogressbar.h"
#include "formfixture.h"
#include "foundation/pathhelpers.h"
#include "platform/eventpump.h"
#include "testfiles.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeView>
#include <QtTest>

namespace {

// A pointer move without a button held, delivered to the widget as the window system would.
void hover(QWidget *widget)
{
    // The point (3, 3) lies inside any widget of usable size, so the move lands on the widget
    // itself.
    QTest::mouseMove(widget, QPoint(3, 3));
}

// What the window's commands have done so far, as the scripted shell and the list saw it, with the sandbox's
// path written as <sandbox> so that two windows on two sandboxes compare.
QStringList commandTrace(const FormFixture &fixture)
{
    // Entries are grouped by kind, with messages first and list items last, so only the order
    // within each kind is compared, not the order across kinds.
    QStringList trace;
    for (const ScriptedShell::Message &message : fixture.shell.messages)
        trace << QStringLiteral("message: ") + message.text;
    for (const QString &question : fixture.shell.questions)
        trace << QStringLiteral("question: ") + question;
    for (const QString &prompt : fixture.shell.prompts)
        trace << QStringLiteral("prompt: ") + prompt;
    for (const ScriptedShell::OpenFilesRequest &request : fixture.shell.openFilesRequests)
        trace << QStringLiteral("open files: ") + request.title;
    for (const QString &title : fixture.shell.folderTitles)
        trace << QStringLiteral("folder: ") + title;
    for (const QString &item : fixture.form->fileList().items())
        trace << QStringLiteral("item: ") + item;
    // Paths under each fixture's sandbox differ, so they are rewritten to one placeholder before
    // two traces are compared.
    trace.replaceInStrings(fixture.sandbox.path(), QStringLiteral("<sandbox>"));
    return trace;
}

// A window with a photo in its list (unless it is to stay empty) and a sample file beside it.
Form1 &loadForCommands(FormFixture &fixture, bool withPhoto)
{
    // An empty file is enough, because these tests compare dialogs and list items, not file
    // contents.
    TestFiles::writeFile(fixture.path(QStringLiteral("app/Samples/sample.heic")), QByteArray());
    Form1 &form = fixture.loadShown();
    if (withPhoto) {
        TestFiles::writeFile(fixture.path(QStringLiteral("IMG_0001.HEIC")), QByteArray());
        // The photo, also empty, goes straight into the list, so commands that need an item have
        // one.
        form.addPaths({fixture.path(QStringLiteral("IMG_0001.HEIC"))});
    }
    return form;
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void controlsHaveTheirPlacesCaptionsAndFonts()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        // Each rectangle gives x, y, width and height.
        QCOMPARE(form.size(), QSize(536, 541));
        QCOMPARE(form.PushButton3->geometry(), QRect(8, 8, 520, 27));
        QCOMPARE(form.ListView1->geometry(), QRect(8, 42, 520, 169));
        QCOMPARE(form.PushButton2->text(), QStringLiteral("Start Converting"));
        QCOMPARE(form.PushButton4->text(), QStringLiteral("Add All HEIC File(s) In Folder"));
        QCOMPARE(form.PushButton7->text(), QStringLiteral("Load Sample/Example Files"));
        // Text1 and PushButton9 sit in Frame3, Frame3 sits in Frame2, and the slider sits in
        // Frame1.
        QCOMPARE(form.PushButton9->parentWidget(), form.Frame3);
        QCOMPARE(form.Text1->parentWidget(), form.Frame3);
        QCOMPARE(form.Frame3->parentWidget(), form.Frame2);
        QCOMPARE(form.Slider1->parentWidget(), form.Frame1);
        QCOMPARE(form.PushButton1->font().pointSizeF(), 11.25);
        QVERIFY(form.PushButton1->font().bold());
        QCOMPARE(form.Text1->font().pointSizeF(), 9.0);
        QCOMPARE(form.ProgressBar1->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Quillmoor"));
        // The window icon offers six sizes.
        QCOMPARE(form.windowIcon().availableSizes().size(), 6);
        QCOMPARE(fixture.shell.appTitle(), QStringLiteral("Quillmoor"));
        QCOMPARE(form.fileList().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("HEIC File(s)"));
        QCOMPARE(form.ListView1->header()->sectionSize(0), 467);
        QVERIFY(form.ListView1->toolTip().startsWith(QLatin1String("Drag and drop files here.")));
    }

    void tabReachesEveryControlInOrder()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Twelve controls in tab order, ending with the list again so that the walk also checks
        // the wrap from the last control back to the first.
        const QList<QWidget *> order = {
            form.ListView1,   form.PushButton1, form.PushButton4, form.PushButton2, form.PushButton6,
            form.PushButton7, form.Slider1,     form.Text1,       form.PushButton9, form.Option1,
            form.Option2,     form.PushButton3, form.ListView1};
        // The walk starts from the list, and each Tab must move focus to the next entry.
        form.ListView1->setFocus();
        QCOMPARE(QApplication::focusWidget(), form.ListView1);
        // Real Tab presses, all the way round; Shift+Tab walks back.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        // After the wrap, focus is on the list, so a single Shift+Tab lands on the last control.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form.PushButton3);
    }

    // Enter on a focused push button runs its command, as a click does: the same dialogs, the same list.
    void enterClicksTheFocusedPushButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("withPhoto"); // Start Converting gets an empty list: it writes nothing then
        // Seven buttons, each tried with Return and with keypad Enter, give fourteen rows; only
        // Start Converting runs on an empty list.
        const QList<std::pair<const char *, bool>> buttons = {
            {"PushButton1", true}, {"PushButton2", false}, {"PushButton3", true}, {"PushButton4", true},
            {"PushButton6", true}, {"PushButton7", true},  {"PushButton9", true}};
        for (const auto &[button, withPhoto] : buttons) {
            QTest::addRow("%s Return", button)
                << QString::fromLatin1(button) << int(Qt::Key_Return) << withPhoto;
            QTest::addRow("%s keypad Enter", button)
                << QString::fromLatin1(button) << int(Qt::Key_Enter) << withPhoto;
        }
    }

    void enterClicksTheFocusedPushButton()
    {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(bool, withPhoto);
        // One fixture clicks the button and a second, separate one presses the key, so neither
        // sees the other's dialogs or list.
        FormFixture clicked;
        loadForCommands(clicked, withPhoto).findChild<QPushButton *>(button)->click();
        const QStringList clickTrace = commandTrace(clicked);

        FormFixture entered;
        Form1 &form = loadForCommands(entered, withPhoto);
        // The snapshot is taken after the load, so the inequality below proves that the key press
        // itself ran a command.
        const QStringList before = commandTrace(entered);
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *pushButton = form.findChild<QPushButton *>(button);
        pushButton->setFocus();
        QCOMPARE(QApplication::focusWidget(), pushButton);
        // Keypad Enter arrives as Key_Enter with the keypad modifier, while Return has no
        // modifier.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(pushButton, Qt::Key(key), modifiers);
        QVERIFY(commandTrace(entered) != before);
        // Once the sandbox paths are replaced, the key's trace equals the click's trace entry for
        // entry.
        QCOMPARE(commandTrace(entered), clickTrace);
    }

    void firstStartShowsDefaultsAndStoresTheFolder()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        // A first start shows the desktop folder, quality 85, the first option and an enabled
        // Frame3, with no message.
        QCOMPARE(form.Text1->text(), GetDesktopFolder());
        QCOMPARE(form.Slider1->value(), 85);
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: 85%"));
        QVERIFY(form.Option1->isChecked());
        QVERIFY(!form.Option2->isChecked());
        QVERIFY(form.Frame3->isEnabled());
        QVERIFY(fixture.shell.messages.isEmpty());
        // The folder is read back through reopenSettings, so it was stored during the load.
        QCOMPARE(fixture.reopenSettings().ReadSetting(SettingKey::Text1, QStringLiteral("absent")),
                 GetDesktopFolder());
    }

    // Options are stored as text, and both words and numbers load: "0" gives false and "-1" gives
    // true. Slider values 1 and 100 are both accepted, and Frame3 is enabled only when Option1 is
    // selected.
    void storedChoicesAreRestored_data()
    {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("slider1");
        QTest::addColumn<QString>("option1");
        QTest::addColumn<QString>("option2");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("option1Selected");
        QTest::addColumn<bool>("option2Selected");
        QTest::newRow("second option") << "/out/"
                                       << "70"
                                       << "False"
                                       << "True" << 70 << false << true;
        // An empty folder is restored as empty, and two false options leave neither button
        // selected.
        QTest::newRow("neither option") << ""
                                        << "1"
                                        << "False"
                                        << "False" << 1 << false << false;
        QTest::newRow("numbers") << "/x/"
                                 << "100"
                                 << "0"
                                 << "-1" << 100 << false << true;
    }

    void storedChoicesAreRestored()
    {
        QFETCH(QString, text1);
        QFETCH(QString, slider1);
        QFETCH(QString, option1);
        QFETCH(QString, option2);
        QFETCH(int, quality);
        QFETCH(bool, option1Selected);
        QFETCH(bool, option2Selected);
        FormFixture fixture;
        fixture.settings->WriteSetting(SettingKey::Text1, text1);
        fixture.settings->WriteSetting(SettingKey::Slider1, slider1);
        fixture.settings->WriteSetting(SettingKey::Option1, option1);
        fixture.settings->WriteSetting(SettingKey::Option2, option2);
        Form1 &form = fixture.load();
        QCOMPARE(form.Text1->text(), text1);
        QCOMPARE(form.Slider1->value(), quality);
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: %1%").arg(quality));
        QCOMPARE(form.Option1->isChecked(), option1Selected);
        QCOMPARE(form.Option2->isChecked(), option2Selected);
        QCOMPARE(form.Frame3->isEnabled(), option1Selected);
        QVERIFY(fixture.shell.messages.isEmpty());
    }

    // Each expected report is "description|label", split apart below. Text that isn't a number
    // gives a type mismatch for its key, while 150 and 0 are refused as slider values, whereas 1
    // and 100 passed in the test above.
    void badStoredValuesAreReportedAndTheLoadGoesOn_data()
    {
        QTest::addColumn<QString>("slider1");
        QTest::addColumn<QString>("option1");
        QTest::addColumn<QStringList>("reports"); // "description|label"
        QTest::newRow("abc and maybe")
            << "abc"
            << "maybe"
            << QStringList{QStringLiteral("Type mismatch|138"), QStringLiteral("Type mismatch|142")};
        QTest::newRow("150") << "150"
                             << "True" << QStringList{QStringLiteral("Invalid property value|138")};
        QTest::newRow("0") << "0"
                           << "True" << QStringList{QStringLiteral("Invalid property value|138")};
    }

    void badStoredValuesAreReportedAndTheLoadGoesOn()
    {
        QFETCH(QString, slider1);
        QFETCH(QString, option1);
        QFETCH(QStringList, reports);
        FormFixture fixture;
        fixture.settings->WriteSetting(SettingKey::Slider1, slider1);
        fixture.settings->WriteSetting(SettingKey::Option1, option1);
        Form1 &form = fixture.load();

        // After any of these errors the defaults stay in force: quality 85, the first option and
        // an enabled Frame3.
        QCOMPARE(form.Slider1->value(), 85);
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: 85%"));
        QVERIFY(form.Option1->isChecked());
        QVERIFY(form.Frame3->isEnabled());
        const auto shown = fixture.shell.errorReports();
        // One report per bad value, in load order, so the slider's comes before the option's.
        QCOMPARE(shown.size(), reports.size());
        for (qsizetype i = 0; i < reports.size(); ++i) {
            const QStringList parts = reports.at(i).split(QLatin1Char('|'));
            // Each report is the description, then where it happened with its label, then a
            // request to send a screenshot.
            QCOMPARE(shown.at(i).text,
                     parts.at(0) + QStringLiteral("\r\nin QuillmoorApp2021/08/31.Form1.Form_Load at line ") +
                         parts.at(1) +
                         QStringLiteral(
                             "\r\rPlease email screenshot of this message to support@tarnwick.example"));
        }
        // The bad value was not written over: the user's store is left as it was.
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Slider1), slider1);
    }

    void optionsSliderAndFolderAreWrittenAtEveryChange()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.Option2->click();
        QVERIFY(!form.Option1->isChecked());
        QVERIFY(!form.Frame3->isEnabled());
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Option1), QStringLiteral("False"));
        // Each option click writes both option keys.
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Option2), QStringLiteral("True"));
        form.Option2->click(); // a second click keeps it selected
        QVERIFY(form.Option2->isChecked());
        form.Option1->click();
        QVERIFY(form.Option1->isChecked() && !form.Option2->isChecked() && form.Frame3->isEnabled());
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Option1), QStringLiteral("True"));

        // Moving the slider retitles Frame1 and writes the new value.
        form.Slider1->setValue(1);
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: 1%"));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Slider1), QStringLiteral("1"));

        form.Text1->clear();
        // The text is written at each change, so after two keystrokes the store holds "/o".
        QTest::keyClicks(form.Text1, QStringLiteral("/o"));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Text1), QStringLiteral("/o"));
        form.Text1->clear();
        // A cleared folder is stored as an empty string rather than removed, so the "absent"
        // default doesn't come back.
        QCOMPARE(fixture.reopenSettings().ReadSetting(SettingKey::Text1, QStringLiteral("absent")),
                 QString());
    }

    void unwritableSettingsAreToldOnceAndTheWindowKeepsWorking()
    {
        FormFixture fixture;
        // A file where the settings folder should be stops even root.
        QVERIFY(TestFiles::writeFile(fixture.path(QStringLiteral("config")), "not a folder"));
        // The store is rebuilt after the blocking file exists, so its writes fail from the first
        // one on.
        fixture.settings = std::make_unique<SettingsStore>(fixture.settingsFile());
        Form1 &form = fixture.load();
        form.Slider1->setValue(42);
        form.Option2->click();
        // Several failed writes, at load and at the slider and option changes, give only one
        // message.
        QCOMPARE(fixture.shell.messages.size(), 1);
        QVERIFY(
            fixture.shell.messages.first().text.startsWith(QLatin1String("Your settings can't be saved")));
        // Told while the window loads (the sample record is its first write), never without a caption.
        QCOMPARE(fixture.shell.messages.first().caption, QStringLiteral("Quillmoor"));
        QCOMPARE(form.Slider1->value(), 42);
        // The store still returns the values written to it, so the window reads back what it set
        // even though the file couldn't be written.
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Slider1), QStringLiteral("42"));
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Option2), QStringLiteral("True"));
        // Loading went on far enough to fill the folder box with its default.
        QCOMPARE(form.Text1->text(), GetDesktopFolder());
    }

    void skinAndHandCursorAreOptional_data()
    {
        QTest::addColumn<QByteArray>("skin");
        QTest::addColumn<QByteArray>("cursor");
        QTest::addColumn<QStringList>("reportedLabels");
        // A null QByteArray means no file is written. The "" in the empty-cursor row isn't null,
        // so an empty file is written there. A broken skin gives no report, while a broken or
        // empty cursor gives one report, at label 104.
        QTest::newRow("neither") << QByteArray() << QByteArray() << QStringList();
        QTest::newRow("ours") << TestFiles::sourceFile(QStringLiteral("dist/x/o.cjs"))
                              << TestFiles::sourceFile(QStringLiteral("dist/HAND-M.CUR")) << QStringList();
        QTest::newRow("broken skin") << QByteArray("QPushButton { color: ; }}} \x01\xff") << QByteArray()
                                     << QStringList();
        QTest::newRow("broken cursor")
            << QByteArray() << QByteArray("\0\0\2\0garbage", 11) << QStringList{QStringLiteral("104")};
        QTest::newRow("empty cursor") << QByteArray() << QByteArray("") << QStringList{QStringLiteral("104")};
    }

    void skinAndHandCursorAreOptional()
    {
        QFETCH(QByteArray, skin);
        QFETCH(QByteArray, cursor);
        QFETCH(QStringList, reportedLabels);
        FormFixture fixture;
        if (!skin.isNull())
            QVERIFY(TestFiles::writeFile(fixture.applicationFolder() + QStringLiteral("/x/o.cjs"), skin));
        if (!cursor.isNull())
            QVERIFY(
                TestFiles::writeFile(fixture.applicationFolder() + QStringLiteral("/HAND-M.CUR"), cursor));
        Form1 &form = fixture.load();

        QStringList labels;
        // The label is the text between "at line " and the next carriage return of each report.
        for (const auto &report : fixture.shell.errorReports())
            labels.append(
                report.text.section(QStringLiteral("at line "), 1).section(QLatin1Char('\r'), 0, 0));
        QCOMPARE(labels, reportedLabels);
        const QColor background = form.palette().color(QPalette::Window);
        // Any skin file, even a broken one, leaves the background something other than white; only
        // with no skin file is it white.
        QCOMPARE(background == Qt::white, skin.isNull());
        // Only a cursor file longer than 11 bytes yields a picture here: the 11-byte file and the
        // empty file give none.
        QCOMPARE(form.customPointerPicture() != nullptr, cursor.size() > 11);
        // The rest of the load ran.
        QCOMPARE(form.Frame1->title(), QStringLiteral("Output JPG image quality: 85%"));
    }

    // Without a skin the window, its frames inside and its option buttons are plain white.
    void plainLookIsWhite()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The grab is in the form's coordinates, so each point is mapped from its own widget to
        // the form.
        const QImage shown = form.grab().toImage();
        // Points clear of the controls inside each one, in its own coordinates.
        const QList<QPair<QWidget *, QPoint>> points = {
            {&form, QPoint(3, 300)},
            {form.Frame1, QPoint(5, form.Frame1->height() - 5)},
            {form.Frame2, QPoint(8, form.Frame2->height() / 2)},
            {form.Frame3, QPoint(8, form.Frame3->height() - 5)},
            {form.Option1, QPoint(form.Option1->width() - 4, form.Option1->height() / 2)},
            {form.Option2, QPoint(form.Option2->width() - 4, form.Option2->height() / 2)}};
        for (const auto &[widget, point] : points) {
            const QColor colour = shown.pixelColor(widget->mapTo(&form, point));
            // On failure, the message names the widget and the colour that was found.
            QVERIFY2(colour == QColor(Qt::white),
                     qPrintable(widget->objectName() + QLatin1Char(' ') + colour.name()));
        }
    }

    void pointerRuleFollowsTheMouseButNeverTheWaitPointer()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        hover(form.PushButton1);
        // Hovering a push button shows the hand (Custom), and hovering the window's own background
        // restores Default.
        QCOMPARE(form.pointer().value(), MousePointer::Custom);
        hover(&form);
        QCOMPARE(form.pointer().value(), MousePointer::Default);
        hover(form.PushButton2);
        QCOMPARE(form.pointer().value(), MousePointer::Custom);
        hover(form.Slider1); // other controls leave it alone
        QCOMPARE(form.pointer().value(), MousePointer::Custom);

        // While Wait is set, hovering a button, the window or a frame changes nothing, and the
        // real cursor shape is the wait cursor.
        form.pointer().set(MousePointer::Wait);
        hover(form.PushButton3);
        hover(&form);
        hover(form.Frame2);
        QCOMPARE(form.pointer().value(), MousePointer::Wait);
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    void helpNamesTheContactPage()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.PushButton3->click();
        // Help shows exactly one message, with the app title as its caption and no icon.
        QCOMPARE(fixture.shell.messages.size(), 1);
        const auto &help = fixture.shell.messages.first();
        QCOMPARE(
            help.text,
            QStringLiteral("Questions? Please contact Team Tarnwick at https://tarnwick.example/contact/"));
        QCOMPARE(help.caption, QStringLiteral("Quillmoor"));
        QCOMPARE(help.icon, Shell::Icon::None);
    }

    // Draws from 0.06 up to, but not including, 0.07 open the home page; 0.0599, 0.07 and 0 don't.
    void homePageOpensOnTheSeventhDrawOnly_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<bool>("opens");
        QTest::newRow("0.06") << 0.06 << true;
        QTest::newRow("0.0699") << 0.0699 << true;
        QTest::newRow("0.07") << 0.07 << false;
        QTest::newRow("0.0599") << 0.0599 << false;
        QTest::newRow("0") << 0.0 << false;
    }

    void homePageOpensOnTheSeventhDrawOnly()
    {
        QFETCH(double, draw);
        QFETCH(bool, opens);
        FormFixture fixture;
        // The window is built without the fixture's load, so that randomDraw can be replaced
        // before Form_Load runs.
        fixture.form = std::make_unique<Form1>(
            Form1Context{fixture.shell, *fixture.settings, fixture.applicationFolder()});
        fixture.form->randomDraw = [draw] { return draw; };
        fixture.form->Form_Load();
        // openedUrls holds the home page for opening draws and is empty for all others.
        QCOMPARE(fixture.shell.openedUrls,
                 opens ? QStringList{QStringLiteral("https://tarnwick.example/")} : QStringList());
    }

    // Traced rows: a name with no space is kept whole, five short words lose the last one, and
    // five ten-letter words keep three.
    void appTitleCutsAtSpaces_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::newRow("no space") << "Quillmoor"
                                  << "Quillmoor";
        QTest::newRow("five words") << "Quill Photo Batch Image Tool"
                                    << "Quill Photo Batch Image";
        QTest::newRow("long") << "Abcdefghij Abcdefghij Abcdefghij Abcdefghij Abcdefghij"
                              << "Abcdefghij Abcdefghij Abcdefghij";
    }

    void appTitleCutsAtSpaces()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(AppTitleFromProductName(name), title);
    }

    void closingTheWindowEndsARunningCommand()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        form.show();
        bool reachedTheEnd = false;
        // A command that yields, as long commands do, and is cut off by the close.
        QTimer::singleShot(0, &form, [&] { form.close(); });
        // The zero-delay single shot closes the window the first time events are handled, which
        // happens inside the first yield.
        try {
            for (int i = 0; i < 1000; ++i) {
                // Each yield lets events run; once the close has happened, a yield throws
                // ShutdownRequested instead of returning.
                EventPump::yieldAndWait(5);
            }
            reachedTheEnd = true;
        } catch (const ShutdownRequested &) {
        }
        // The exception cut the loop off before its end, and the shutdown flag stays set
        // afterwards.
        QVERIFY(!reachedTheEnd);
        QVERIFY(EventPump::shutdownRequested());
    }
};

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
