/*
 * Checks the path helpers two ways: text routines run from one table under both the Windows and
 * the POSIX path style, and file system questions asked of a real temporary folder. Each table row
 * names the routine, so one test method dispatches all of them. The last test asks only that the
 * desktop folder ends in a single separator.
 */
#include "foundation/pathhelpers.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>

// Path texts are written with "\" in the table; the POSIX rows use the same cases spelled with "/".
class TestPathHelpers : public QObject
{
    Q_OBJECT

private:
    // Adds two rows per case, a Windows one with the input as written and a POSIX one with every
    // backslash turned into a slash. The expected results are given separately because they
    // differ, as in GetFolderPath where the folder is "C:\a\" on one side and "C:/a/" on the
    // other.
    static void addRow(const char *routine, const char *input, const char *windowsResult,
                       const char *posixResult)
    {
        const QString in = QString::fromUtf8(input);
        const QString win = QString::fromUtf8(windowsResult);
        const QString posix = QString::fromUtf8(posixResult);
        // Row names come from the routine and the raw input plus the style suffix, so each routine
        // and input pair may appear only once in the table.
        QTest::addRow("%s(%s) windows", routine, input) << routine << in << true << win;
        QString posixInput = in;
        posixInput.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QTest::addRow("%s(%s) posix", routine, input) << routine << posixInput << false << posix;
    }

private slots:
    void textRoutines_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected");

        addRow("GetFileName", "C:\\a\\b.heic", "b.heic", "b.heic");
        addRow("GetFileName", "b.heic", "b.heic", "b.heic");
        addRow("GetFileName", "C:\\a\\", "", "");
        addRow("GetFolderPath", "C:\\a\\b.heic", "C:\\a\\", "C:/a/");
        addRow("GetFolderPath", "b.heic", "", "");
        addRow("RemoveExtension", "a.b.heic", "a.b", "a.b");
        addRow("RemoveExtension", "photo", "photo", "photo");
        addRow("RemoveExtension", ".heic", ".heic", ".heic");
        addRow("RemoveExtension", "a.", "a", "a");
        addRow("RemoveExtension", "", "", "");
        addRow("CollapseBackslashes", "D:\\Out\\\\IMG.jpg", "D:\\Out\\IMG.jpg", "D:/Out/IMG.jpg");
        // A run of three separators is expected to leave two, and a run of four also leaves two,
        // in both styles.
        addRow("CollapseBackslashes", "C:\\x\\\\\\y", "C:\\x\\\\y", "C:/x//y");
        addRow("CollapseBackslashes", "C:\\x\\\\\\\\y", "C:\\x\\\\y", "C:/x//y");
        addRow("CollapseBackslashes", "\\\\server\\share\\\\x.jpg", "\\\\server\\share\\x.jpg",
               "/server/share/x.jpg");
        addRow("CollapseBackslashes", "\\\\\\server\\x", "\\\\server\\x", "/server/x");
        // A single leading backslash is expected to come back doubled under the Windows style,
        // while the POSIX row collapses "/a//b" to "/a/b".
        addRow("CollapseBackslashes", "\\a\\\\b", "\\\\a\\b", "/a/b");
        // Three separators alone give "\\" under Windows but "/" under POSIX: only the Windows
        // style keeps a double separator at the start.
        addRow("CollapseBackslashes", "\\\\\\", "\\\\", "/");
        addRow("CollapseBackslashes", "", "", "");
        // A forward slash is an ordinary character to the Windows style.
        QTest::addRow("GetFileName keeps / on windows") << "GetFileName"
                                                        << "C:\\a/b\\c/d.heic" << true << "c/d.heic";
    }

    void textRoutines()
    {
        QFETCH(QString, routine);
        QFETCH(QString, input);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        // The style comes from the row's flag, so the same routine name runs once per style.
        const PathStyle style = windows ? PathStyle::windows() : PathStyle::posix();
        QString result;
        // Any routine name other than the first three falls through to CollapseBackslashes.
        // RemoveExtension takes no style, so its two rows make the same call.
        if (routine == QLatin1String("GetFileName"))
            result = GetFileName(input, style);
        else if (routine == QLatin1String("GetFolderPath"))
            result = GetFolderPath(input, style);
        else if (routine == QLatin1String("RemoveExtension"))
            result = RemoveExtension(input);
        else
            result = CollapseBackslashes(input, style);
        QCOMPARE(result, expected);
    }

    void fileSystemQuestions()
    {
        // The temporary folder and the file written into it are removed when the test returns.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("photo.heic"));
        const QString missing = dir.filePath(QStringLiteral("missing.heic"));
        QVERIFY(TestFiles::writeFile(file, "x"));

        QVERIFY(FolderExists(dir.path()));
        QVERIFY(!FolderExists(file));
        QVERIFY(!FolderExists(missing));
        // An empty path is neither a folder nor an existing path.
        QVERIFY(!FolderExists(QString()));
        QVERIFY(PathExists(file));
        QVERIFY(PathExists(dir.path()));
        QVERIFY(!PathExists(missing));
        QVERIFY(!PathExists(QString()));
        // A path through a file cannot exist, whoever asks.
        QVERIFY(!PathExists(file + QStringLiteral("/inner.heic")));
    }

    void desktopFolderEndsInOneSeparator()
    {
        const QString desktop = GetDesktopFolder();
        QVERIFY(desktop.endsWith(QLatin1Char('/')));
        QVERIFY(!desktop.endsWith(QLatin1String("//")));
        // The size check rules out a bare "/" passing as a desktop folder.
        QVERIFY(desktop.size() > 1);
    }
};

QTEST_GUILESS_MAIN(TestPathHelpers)
#include "tst_pathhelpers.moc"
