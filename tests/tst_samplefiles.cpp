#include "app/samplefiles.h"
#include "app/scrambler.h"
#include "filelist/addfolder.h"
#include "formfixture.h"
#include "foundation/texts.h"
#include "testfiles.h"

#include <QDir>
#include <QPushButton>
#include <QtTest>

namespace {

// A Samples folder beside the fixture's executable holding the given files, made in another order than the
// one given (second, third..., first); returns their paths in the order given.
QStringList makeSamples(const FormFixture &fixture, const QStringList &names)
{
    const QString folder = SampleFiles::SamplesFolder(fixture.applicationFolder());
    QDir().mkpath(folder);
    QStringList paths;
    for (const QString &name : names)
        paths.append(QDir(folder).filePath(name));
    for (qsizetype i = 1; i <= paths.size(); ++i) {
        if (!TestFiles::writeFile(paths.at(i % paths.size()), QByteArray()))
            qFatal("cannot create %s", qPrintable(paths.at(i % paths.size())));
    }
    return paths;
}

// In listing order: by name upper-cased, as NTFS sorts ("_" after the letters, unlike a lower-cased sort).
const QStringList ThreeSamples = {QStringLiteral("gardenB.heic"), QStringLiteral("garden_1.HEIC"),
                                  QStringLiteral("Été 写真.heic")};

} // namespace

class TestSampleFiles : public QObject
{
    Q_OBJECT

private slots:
    void firstStartRecordsAndTheButtonAddsOnce()
    {
        FormFixture fixture;
        const QStringList samples = makeSamples(fixture, ThreeSamples);
        QCOMPARE(samples.size(), 3);
        Form1 &form = fixture.load();

        const QString stored = fixture.settings->ReadSetting(SettingKey::Snapshot);
        QCOMPARE(stored, ScrambleText(samples.join(QLatin1Char('|')), QStringLiteral("marmoset")));
        QCOMPARE(SampleFiles::RecordedSampleFiles(*fixture.settings), samples);

        fixture.shell.yesNoAnswers.append({false, false});
        form.PushButton7->click();
        QCOMPARE(form.fileList().items(), samples);
        QCOMPARE(fixture.shell.questions, QStringList{SampleFiles::LoadQuestion});

        form.PushButton7->click();
        QCOMPARE(form.fileList().items(), samples);
        QCOMPARE(fixture.shell.questions.size(), 2);
        QVERIFY(fixture.shell.openedFolders.isEmpty());
        QVERIFY(fixture.shell.errorReports().isEmpty());
        QVERIFY(fixture.shell.unexpected.isEmpty());
    }

    // Made once: files added later, or a record that points elsewhere, do not change it.
    void recordIsNotRefreshedAndYesOpensTheFolderBesideTheProgram()
    {
        FormFixture fixture;
        const QStringList elsewhere = {fixture.path(QStringLiteral("old/a.heic"))};
        QVERIFY(TestFiles::writeFile(elsewhere.first(), QByteArray()));
        fixture.settings->WriteSetting(SettingKey::Snapshot,
                                       ScrambleText(elsewhere.first(), SampleRecordKey));
        makeSamples(fixture, ThreeSamples);

        Form1 &form = fixture.load();
        QCOMPARE(SampleFiles::RecordedSampleFiles(*fixture.settings), elsewhere);
        fixture.shell.yesNoAnswers.append({true});
        form.PushButton7->click();
        QCOMPARE(form.fileList().items(), elsewhere);
        const QString samplesFolder = QDir(fixture.applicationFolder()).filePath(QStringLiteral("Samples/"));
        QCOMPARE(fixture.shell.openedFolders, QStringList{samplesFolder});
    }

    void deletedAndListedSamplesAreSkipped()
    {
        FormFixture fixture;
        const QStringList samples = makeSamples(fixture, ThreeSamples);
        Form1 &form = fixture.load();
        QVERIFY(QFile::remove(samples.at(2)));
        // Listed before, once with the same text and once in another letter case.
        const QString sameText = samples.at(1);
        QString otherCase = samples.at(0);
        otherCase.replace(QLatin1String("garden"), QLatin1String("GARDEN"));
        form.fileList().Add(sameText);
        form.fileList().Add(otherCase);

        fixture.shell.yesNoAnswers.append({false});
        form.PushButton7->click();
        QCOMPARE(form.fileList().items(), (QStringList{sameText, otherCase, samples.at(0)}));
        QCOMPARE(fixture.shell.questions.size(), 1);
    }

    void withoutSamplesNothingIsRecordedOrAdded_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("missing folder") << false;
        QTest::newRow("empty folder") << true;
    }

    void withoutSamplesNothingIsRecordedOrAdded()
    {
        QFETCH(bool, folderExists);
        FormFixture fixture;
        if (folderExists)
            makeSamples(fixture, {});
        Form1 &form = fixture.load();
        // Written, but empty: the next start-up looks again.
        QCOMPARE(fixture.settings->ReadSetting(SettingKey::Snapshot, QStringLiteral("absent")), QString());
        QVERIFY(fixture.shell.errorReports().isEmpty());

        fixture.shell.yesNoAnswers.append({false});
        form.PushButton7->click();
        QCOMPARE(form.fileList().Count(), 0);
        QCOMPARE(fixture.shell.questions.size(), 1);

        // Samples that appear later are found by the next start-up.
        const QStringList samples = makeSamples(fixture, ThreeSamples);
        fixture.reopenSettings();
        fixture.load();
        QCOMPARE(SampleFiles::RecordedSampleFiles(*fixture.settings), samples);
    }

    // A store that never held a record reads "False", which names no file.
    void absentRecordAddsNothingAndStillAsks()
    {
        QTemporaryDir sandbox;
        SettingsStore settings(sandbox.filePath(QStringLiteral("Tarnwick.conf")));
        ScriptedShell shell;
        ErrorReport report(shell);
        FileList list;
        shell.yesNoAnswers.append({false});
        SampleFiles::LoadSampleFiles(list, sandbox.path(), settings, shell, report);
        QCOMPARE(list.Count(), 0);
        QCOMPARE(shell.questions.size(), 1);
        QVERIFY(shell.errorReports().isEmpty());
    }

    // Hundreds of samples make a record far over 32767 characters; it is still recorded and loaded whole.
    void aLongRecordIsKeptWhole()
    {
        FormFixture fixture;
        QStringList names;
        for (int i = 0; i < 400; ++i)
            names.append(QStringLiteral("%1 a sample photograph with a long descriptive name, Été.heic")
                             .arg(i, 3, 10, QLatin1Char('0')));
        const QStringList samples = makeSamples(fixture, names);
        QVERIFY(samples.join(QLatin1Char('|')).size() > 32767);

        Form1 &form = fixture.load();
        QVERIFY(fixture.shell.errorReports().isEmpty());
        fixture.shell.yesNoAnswers.append({false});
        form.PushButton7->click();
        QCOMPARE(form.fileList().items(), samples);
    }

    // A scrambled record may hold any code from 1 to 255, control characters and the characters the file
    // format treats specially among them; the store's own file keeps every one.
    void scrambledRecordSurvivesTheSettingsFile_data()
    {
        QTest::addColumn<QString>("value");
        QString everyCode;
        for (int code = 1; code <= 255; ++code)
            everyCode.append(QChar(code));
        QTest::newRow("every scrambled code") << everyCode;
        QString backwards = everyCode;
        std::reverse(backwards.begin(), backwards.end());
        QTest::newRow("every code, backwards") << backwards;
        QTest::newRow("record") << ScrambleText(QStringLiteral("/opt/quillmoor/Samples/a.heic|/home/zoë/写真/"
                                                               "\"quoted\" ;#=,\\x.heic|") +
                                                    everyCode,
                                                SampleRecordKey);
    }

    void scrambledRecordSurvivesTheSettingsFile()
    {
        QFETCH(QString, value);
        QTemporaryDir sandbox;
        const QString file = sandbox.filePath(QStringLiteral("Tarnwick.conf"));
        SettingsStore(file).WriteSetting(SettingKey::Snapshot, value);
        const SettingsStore reopened(file);
        QCOMPARE(reopened.ReadSetting(SettingKey::Snapshot), value);
    }
};

QTEST_MAIN(TestSampleFiles)
#include "tst_samplefiles.moc"
