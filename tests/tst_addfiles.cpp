/*
 * Tests the Add File(s) command: how a selection is packed into the classic result form, and that
 * the command adds the dialog's answers to the list in order. A selection longer than the fixed
 * result buffer must add nothing and show one message. The form's button must run the command, and
 * the real Qt dialog, set up as the program does it, must list the right names. Answers come from
 * ScriptedShell's queue, so only the last test builds a dialog.
 */
#include "filelist/addfiles.h"
#include "filelist/filelist.h"
#include "formfixture.h"
#include "foundation/errortrap.h"
#include "platform/openfilesdialog.h"
#include "sandboxtree.h"
#include "testfiles.h"

#include <QFileDialog>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QChar Nul(0);

// NUL goes between the parts only, with none at the end, which is the form the expected
// DialogResult values take.
QString nulJoined(const QStringList &parts)
{
    return parts.join(Nul);
}

// A selection of count names of 13 characters ("IMG_00001.HEIC" less one digit) in a folder whose length
// makes the dialog's result, terminators included, exactly bufferChars long.
QStringList selectionFilling(int count, int bufferChars)
{
    // The result is the folder, a NUL, each 13-character name with its NUL (14 each) and one final
    // NUL. Example: 2 names in a 100-character buffer leave a folder of 100 - 2 - 28 = 70
    // characters.
    const int folderLength = bufferChars - 2 - 14 * count;
    // A leading "/" plus folderLength - 1 letters gives a folder of exactly folderLength
    // characters.
    const QString folder = QLatin1Char('/') + QString(folderLength - 1, QLatin1Char('f'));
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + QStringLiteral("/IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')));
    return paths;
}

} // namespace

class TestAddFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt's file dialog keeps its own state in the user's configuration: keep it in the test area.
        QStandardPaths::setTestModeEnabled(true);
    }

    void dialogResultTakesTheClassicForm_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("windowsStyle");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << QStringList() << false << QString();
        // A single path comes back unchanged, doubled separator included, with no folder split
        // off.
        QTest::newRow("one, as returned") << QStringList{u"/p//a.heic"_s} << false << "/p//a.heic";
        QTest::newRow("three in a folder")
            << QStringList{u"/p/q/b.HEIC"_s, u"/p/q/a.heic"_s, u"/p/q/c.heif"_s} << false
            << nulJoined({u"/p/q"_s, u"b.HEIC"_s, u"a.heic"_s, u"c.heif"_s});
        QTest::newRow("root keeps its separator") << QStringList{u"/a.heic"_s, u"/b.heic"_s} << false
                                                  << nulJoined({u"/"_s, u"a.heic"_s, u"b.heic"_s});
        // Windows style splits at backslashes, and the drive root keeps its trailing separator, as
        // "/" does in the row above.
        QTest::newRow("drive root") << QStringList{u"C:\\a.heic"_s, u"C:\\b.heic"_s} << true
                                    << nulJoined({u"C:\\"_s, u"a.heic"_s, u"b.heic"_s});
        QTest::newRow("drive folder") << QStringList{u"C:\\p\\a.heic"_s, u"C:\\p\\b.heic"_s} << true
                                      << nulJoined({u"C:\\p"_s, u"a.heic"_s, u"b.heic"_s});
        // Names typed into the dialog may come from elsewhere: they are named from the folder they share,
        // which is cut at a separator, never inside a name.
        QTest::newRow("two folders") << QStringList{u"/p/ab/x.heic"_s, u"/p/a/y.heic"_s} << false
                                     << nulJoined({u"/p"_s, u"ab/x.heic"_s, u"a/y.heic"_s});
    }

    void dialogResultTakesTheClassicForm()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, windowsStyle);
        QFETCH(QString, result);
        // The PathStyle passed in decides which separator splits folder from name.
        QCOMPARE(AddFiles::DialogResult(paths, windowsStyle ? PathStyle::windows() : PathStyle::posix()),
                 result);
    }

    void commandAddsTheSelection_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("cancel") << QStringList() << QStringList() << QStringList();
        QTest::newRow("one, as returned")
            << QStringList() << QStringList{u"/p//IMG_0001.HEIC"_s} << QStringList{u"/p//IMG_0001.HEIC"_s};
        QTest::newRow("three, in the dialog's order")
            << QStringList{u"/x.heic"_s} << QStringList{u"/p/q/c.heic"_s, u"/p/q/a.heic"_s, u"/p/q/b.heif"_s}
            << QStringList{u"/x.heic"_s, u"/p/q/c.heic"_s, u"/p/q/a.heic"_s, u"/p/q/b.heif"_s};
        QTest::newRow("root") << QStringList() << QStringList{u"/a.heic"_s, u"/b.heic"_s}
                              << QStringList{u"/a.heic"_s, u"/b.heic"_s};
        QTest::newRow("already listed") << QStringList{u"/p/a.heic"_s} << QStringList{u"/p/a.heic"_s}
                                        << QStringList{u"/p/a.heic"_s, u"/p/a.heic"_s};
        QTest::newRow("two folders") << QStringList() << QStringList{u"/p/ab/x.heic"_s, u"/p/a/y.heic"_s}
                                     << QStringList{u"/p/ab/x.heic"_s, u"/p/a/y.heic"_s};
        // A selection whose result uses the buffer to its last character is still accepted whole.
        const QStringList filling = selectionFilling(2000, AddFiles::ResultBufferSize);
        QTest::newRow("exactly fills the buffer") << QStringList() << filling << filling;
        // A single path is returned with one terminator, so "/" plus ResultBufferSize - 2 letters
        // fills the buffer exactly.
        const QString longest = QLatin1Char('/') + QString(AddFiles::ResultBufferSize - 2, QLatin1Char('n'));
        QTest::newRow("longest single path") << QStringList() << QStringList{longest} << QStringList{longest};
    }

    void commandAddsTheSelection()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, items);
        ScriptedShell shell;
        ErrorReport report(shell);
        FileList list;
        for (const QString &path : listed)
            list.Add(path);
        // The queued list is what the scripted dialog answers; an empty list stands for cancel.
        shell.openFileAnswers.enqueue(chosen);

        AddFiles::AddHeicFiles(shell, list, report);

        QCOMPARE(list.items(), items);
        QVERIFY(shell.messages.isEmpty());
        // The dialog is asked for exactly once, cancel included, with the title checked next.
        QCOMPARE(shell.openFilesRequests.size(), 1);
        QCOMPARE(shell.openFilesRequests.first().title,
                 QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    }

    void selectionBeyondTheBufferAddsNothing_data()
    {
        QTest::addColumn<QStringList>("chosen");
        // Same count of names in a folder one character longer, so the result is one over the
        // buffer.
        QTest::newRow("one character too many") << selectionFilling(2000, AddFiles::ResultBufferSize + 1);
        QTest::newRow("single path too long")
            << QStringList{QLatin1Char('/') + QString(AddFiles::ResultBufferSize - 1, QLatin1Char('n'))};
    }

    void selectionBeyondTheBufferAddsNothing()
    {
        QFETCH(QStringList, chosen);
        ScriptedShell shell;
        // The title set here is what the refusal's caption must match.
        shell.setAppTitle(QStringLiteral("Quillmoor"));
        ErrorReport report(shell);
        FileList list;
        list.Add(QStringLiteral("/kept.heic"));
        shell.openFileAnswers.enqueue(chosen);

        AddFiles::AddHeicFiles(shell, list, report);

        // The list already held is left untouched; nothing of the refused selection is added.
        QCOMPARE(list.items(), QStringList{u"/kept.heic"_s});
        QCOMPARE(shell.messages.size(), 1);
        QCOMPARE(
            shell.messages.first().text,
            QStringLiteral(
                "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
        QCOMPARE(shell.messages.first().caption, QStringLiteral("Quillmoor"));
        QCOMPARE(shell.messages.first().icon, Shell::Icon::None);
    }

    void addButtonRunsTheCommand()
    {
        FormFixture fixture;
        Form1 &form = fixture.load();
        // Clicking the button goes through the form to the fixture's shell, which returns these
        // queued paths.
        fixture.shell.openFileAnswers.enqueue({u"/p/a.heic"_s, u"/p/b.heic"_s});
        form.PushButton1->click();
        QCOMPARE(form.fileList().items(), (QStringList{u"/p/a.heic"_s, u"/p/b.heic"_s}));
        // No shell call the script did not expect was made.
        QVERIFY(fixture.shell.unexpected.isEmpty());
    }

    // The dialog the program shows, set up as the program sets it up, lists HEIC and HEIF files whatever
    // the case of their names, and nothing else but folders.
    void dialogListsHeicFilesOfAnyCase()
    {
        SandboxTree folder;
        for (const QString &name : {u"IMG_0001.HEIC"_s, u"a.heic"_s, u"b.heif"_s, u"c.Heif"_s, u"d.jpg"_s,
                                    u"notes.txt"_s, u"heic"_s})
            folder.file(name);
        folder.folder(u"sub"_s);

        QFileDialog dialog(nullptr, AddFiles::DialogTitle);
        setUpOpenFilesDialog(dialog, AddFiles::FilterName, AddFiles::FilterPatterns);
        dialog.setDirectory(folder.root());
        // The non-native dialog holds a QFileSystemModel that namesShown can read; a native dialog
        // would hold none.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
        QCOMPARE(dialog.nameFilters(), QStringList{u"HEIC Files (*.hei*)"_s});

        // Waits for five entries: four photos whatever their case, and the folder. "d.jpg",
        // "notes.txt" and the bare "heic" do not match "*.hei*" and stay out.
        QCOMPARE(TestFiles::namesShown(dialog, folder.root(), 5),
                 (QStringList{u"IMG_0001.HEIC"_s, u"a.heic"_s, u"b.heif"_s, u"c.Heif"_s, u"sub"_s}));
    }
};

QTEST_MAIN(TestAddFiles)
#include "tst_addfiles.moc"
