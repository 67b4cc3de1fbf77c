/*
 * Tests FolderImport, the command that asks for a file extension and then a folder, and adds each
 * matching file in that folder and its subfolders to the list. The Command fixture wires it to a
 * scripted shell whose queued answers stand for the user, a settings store in a temporary file, an
 * empty list and a pointer. The typed extension is stored as soon as it is given, but the folder
 * only once it is chosen. The wait pointer shows for the whole scan, which yields to the event
 * loop, and pointer changes by other commands during the scan don't end it early.
 */
#include "filelist/filelist.h"
#include "filelist/folderimport.h"
#include "filelist/scanpacer.h"
#include "formfixture.h"
#include "foundation/errortrap.h"
#include "foundation/settingsstore.h"
#include "foundation/windowpointer.h"
#include "sandboxtree.h"
#include "scriptedshell.h"

#include <QPushButton>
#include <QtTest>

namespace {

// The exact text the input dialog must show; each \r pair breaks the prompt's lines.
const QString Prompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");

// The command on its own: the real store in a temporary file, scripted dialogs, a list and a pointer.
struct Command
{
    QTemporaryDir sandbox;
    ScriptedShell shell;
    // Each Command has its own store file in its own temporary folder, so tests never see each
    // other's settings.
    SettingsStore settings{sandbox.filePath(QStringLiteral("Tarnwick.conf"))};
    ErrorReport report{shell};
    FileList list;
    WindowPointer pointer;

    void run() { FolderImport(shell, settings, list, pointer, report).run(); }
    // "(absent)" comes back for a key that was never written, so a missing value can be told from
    // an empty one.
    QString stored(SettingKey key) { return settings.ReadSetting(key, QStringLiteral("(absent)")); }
};

} // namespace

class TestFolderImport : public QObject
{
    Q_OBJECT

private slots:
    // A zero interval keeps the scans from waiting between steps; the scans still yield to the
    // event loop, as the pointer checks below show.
    void initTestCase() { ScanPacer::setInterval(0); }

    void cancelAtThePromptChangesNothing()
    {
        Command command;
        // An empty answer stands for Cancel at the extension prompt.
        command.shell.inputAnswers.enqueue(QString());
        command.run();
        QCOMPARE(command.shell.prompts, QStringList{Prompt});
        // With nothing stored, the prompt offers "heic".
        QCOMPARE(command.shell.inputDefaults, QStringList{QStringLiteral("heic")});
        // Cancelling at the prompt ends the command before the folder chooser is opened.
        QVERIFY(command.shell.folderRequests.isEmpty());
        QCOMPARE(command.stored(SettingKey::Extension), QStringLiteral("(absent)"));
        QCOMPARE(command.stored(SettingKey::LastFolder), QStringLiteral("(absent)"));
        QVERIFY(command.shell.messages.isEmpty());
    }

    void theExtensionIsKeptWhenTheFolderChoiceIsCancelled()
    {
        Command command;
        // The stored values become the prompt's default and the chooser's start folder.
        command.settings.WriteSetting(SettingKey::Extension, QStringLiteral("txt"));
        command.settings.WriteSetting(SettingKey::LastFolder, QStringLiteral("/old/place"));
        command.shell.inputAnswers.enqueue(QStringLiteral("JPG"));
        command.shell.folderAnswers.enqueue(QString());
        command.run();
        QCOMPARE(command.shell.inputDefaults, QStringList{QStringLiteral("txt")});
        QCOMPARE(command.shell.folderRequests, QStringList{QStringLiteral("/old/place")});
        QCOMPARE(command.shell.folderTitles, QStringList{QStringLiteral("Please select folder:")});
        // The typed extension is saved before the folder is chosen, so cancelling the chooser
        // keeps it.
        QCOMPARE(command.stored(SettingKey::Extension), QStringLiteral("JPG"));
        // A cancelled choice leaves the last folder as it was.
        QCOMPARE(command.stored(SettingKey::LastFolder), QStringLiteral("/old/place"));
        QCOMPARE(command.list.Count(), 0);
        QCOMPARE(command.pointer.value(), MousePointer::Default);
    }

    // The tree holds IMG_0001.HEIC, notes.txt, sub/b.heic and sub/README. "heic" and "HEIC" both
    // find the two photos, so the match ignores case, and sub/b.heic shows that subfolders are
    // scanned. "*" finds all four, even README, which has no extension. " heic" and ".heic" are
    // used exactly as typed and find nothing.
    void importAddsTheTreeWithTheExtensionAsTyped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("files");
        const QStringList heic = {QStringLiteral("IMG_0001.HEIC"), QStringLiteral("sub/b.heic")};
        QTest::newRow("lower case") << QStringLiteral("heic") << heic;
        QTest::newRow("upper case") << QStringLiteral("HEIC") << heic;
        QTest::newRow("every file") << QStringLiteral("*")
                                    << (heic + QStringList{QStringLiteral("notes.txt"),
                                                           QStringLiteral("sub/README")});
        QTest::newRow("not trimmed") << QStringLiteral(" heic") << QStringList{};
        QTest::newRow("leading dot kept") << QStringLiteral(".heic") << QStringList{};
    }

    void importAddsTheTreeWithTheExtensionAsTyped()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, files);
        SandboxTree tree;
        for (const char *name : {"IMG_0001.HEIC", "notes.txt", "sub/b.heic", "sub/README"})
            tree.file(QLatin1String(name));
        Command command;
        command.shell.inputAnswers.enqueue(answer);
        // The answer is the tree's root, so every file lies below it.
        command.shell.folderAnswers.enqueue(tree.root());
        // The wait pointer shows while the scan lets the window work.
        QList<MousePointer> seenDuringScan;
        // A zero-interval timer fires each time the event loop runs, so each entry in
        // seenDuringScan is a pointer value seen while the scan yielded.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] { seenDuringScan.append(command.pointer.value()); });
        watch.start();
        command.run();
        watch.stop();

        QStringList expected;
        for (const QString &file : std::as_const(files))
            expected.append(tree.path(file));
        QStringList found = command.list.items();
        // Only the set of paths is checked, not the scan order, so both lists are sorted.
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        // The extension is stored as typed, with any leading space or dot.
        QCOMPARE(command.stored(SettingKey::Extension), answer);
        QCOMPARE(command.stored(SettingKey::LastFolder), tree.root());
        // A non-empty record proves the scan yielded at least once; the absence of Default proves
        // the wait pointer held throughout.
        QVERIFY(!seenDuringScan.isEmpty());
        QVERIFY(!seenDuringScan.contains(MousePointer::Default));
        QCOMPARE(command.pointer.value(), MousePointer::Default);
        QVERIFY(command.shell.messages.isEmpty());
    }

    // Another long command (a conversion run) can start or end while the import scans, since the scan lets
    // the window work: the wait pointer shows, and the list keeps its items, as long as either one runs.
    void theWaitPointerLastsWhileAnyLongCommandRuns()
    {
        SandboxTree tree;
        for (const char *name : {"a/1.heic", "b/2.heic", "c/3.heic"})
            tree.file(QLatin1String(name));
        Command command;
        const auto answer = [&] {
            command.shell.inputAnswers.enqueue(QStringLiteral("heic"));
            command.shell.folderAnswers.enqueue(tree.root());
        };

        // The import runs inside a command that shows the wait pointer: that command's pointer stays.
        command.pointer.set(MousePointer::Wait);
        answer();
        command.run();
        // The three photos lie in three different subfolders, and all of them are found.
        QCOMPARE(command.list.Count(), 3);
        // The outer command's wait pointer survives the end of the import; that command's own set
        // to Default then clears it.
        QCOMPARE(command.pointer.value(), MousePointer::Wait);
        command.pointer.set(MousePointer::Default);
        QCOMPARE(command.pointer.value(), MousePointer::Default);

        // A command that starts and ends during the scan leaves the import's wait pointer; the import ends
        // with the default pointer, also when the hand showed before.
        command.pointer.set(MousePointer::Custom);
        // On the first timer tick a nested command sets and then ends its wait pointer; each tick,
        // that one included, then records the pointer.
        QList<MousePointer> seenAfterItEnded;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (seenAfterItEnded.isEmpty()) {
                command.pointer.set(MousePointer::Wait);
                command.pointer.set(MousePointer::Default);
            }
            seenAfterItEnded.append(command.pointer.value());
        });
        watch.start();
        answer();
        command.run();
        watch.stop();
        // The list isn't cleared between imports: the second scan adds the same three paths again,
        // giving six.
        QCOMPARE(command.list.Count(), 6);
        QVERIFY(!seenAfterItEnded.isEmpty());
        // The nested command's end didn't reset the pointer while the import was still running.
        QVERIFY(!seenAfterItEnded.contains(MousePointer::Default));
        // After the import the pointer is Default, not the hand that showed before it began.
        QCOMPARE(command.pointer.value(), MousePointer::Default);
        QVERIFY(command.shell.messages.isEmpty());
    }

    void aFolderThatCannotBeListedAddsNothingAndSaysNothing()
    {
        SandboxTree tree;
        // file() returns the full path of the file it created.
        const QString file = tree.file(QStringLiteral("a-file"));
        Command command;
        command.shell.inputAnswers.enqueue(QStringLiteral("*"));
        // A chooser cannot return these, but a stored or typed folder can be gone by the time of the scan.
        command.shell.folderAnswers.enqueue(file + QStringLiteral("/below"));
        command.run();
        // The listing fails silently: no items, no message, and the pointer is still restored.
        QCOMPARE(command.list.Count(), 0);
        QVERIFY(command.shell.messages.isEmpty());
        QCOMPARE(command.pointer.value(), MousePointer::Default);
    }

    void theButtonRunsTheCommandOnTheWindow()
    {
        SandboxTree tree;
        const QString photo = tree.file(QStringLiteral("a/IMG_0002.heic"));
        FormFixture fixture;
        Form1 &form = fixture.load();
        fixture.shell.inputAnswers.enqueue(QStringLiteral("heic"));
        fixture.shell.folderAnswers.enqueue(tree.root());
        // The button on a loaded form runs the same command with the form's own shell, settings
        // and list.
        form.PushButton4->click();
        QCOMPARE(form.fileList().items(), QStringList{photo});
        // The input dialog's caption is the application title.
        QCOMPARE(fixture.shell.inputCaptions, QStringList{QStringLiteral("Quillmoor")});
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::LastFolder), tree.root());
        QVERIFY(fixture.shell.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestFolderImport)
#include "tst_folderimport.moc"
