#include "formfixture.h"
#include "foundation/errortrap.h"
#include "foundation/settingsstore.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using TestFiles::writeFile;

namespace {

// The kind of a directory entry, links not followed; 0 when there is none.
mode_t entryType(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

bool makeSocket(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool made =
        handle >= 0 && ::bind(handle, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (handle >= 0)
        ::close(handle);
    return made;
}

// Makes a directory entry of the given kind at path (and the folders above it); a link's target is made
// at target.
bool makeEntry(const QString &kind, const QString &path, const QString &target)
{
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("pipe"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("socket"))
        return makeSocket(path);
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path);
    if (kind == QLatin1String("link to a pipe"))
        return makeEntry(QStringLiteral("pipe"), target, QString()) && QFile::link(target, path);
    if (kind == QLatin1String("link to a file"))
        return writeFile(target, "[Quillmoor]\nSlider1=70\n") && QFile::link(target, path);
    return false;
}

// Set in a copy of this test program that runs one test function's row on its own.
constexpr char TimedChild[] = "TST_SETTINGSSTORE_TIMED_CHILD";
constexpr int TimedChildSeconds = 20;

bool inTimedChild()
{
    return qEnvironmentVariableIsSet(TimedChild);
}

// Runs the current test function's current row in a copy of this test program, which must pass and end
// within TimedChildSeconds: a settings file opened by mistake (a pipe waits for ever for a writer) fails the
// test within seconds instead of hanging it. Empty when the copy passed; else what went wrong.
QString timedChildFailure()
{
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += QLatin1Char(':') + QString::fromLocal8Bit(QTest::currentDataTag());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(TimedChild), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {function});
    const bool ended = child.waitForFinished(TimedChildSeconds * 1000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    if (!ended)
        return QStringLiteral("still running after %1 s: was the settings file opened?")
            .arg(TimedChildSeconds);
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return QString();
    // What the copy said from its first failure on.
    const QString output = QString::fromLocal8Bit(child.readAll());
    return output.mid(qMax(qsizetype(0), output.indexOf(QStringLiteral("FAIL!"))));
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

private slots:
    void absentKeysGiveTheirDefaults()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("Tarnwick.conf")));
        QCOMPARE(store.ReadSetting(SettingKey::Slider1), QStringLiteral("85"));
        QCOMPARE(store.ReadSetting(SettingKey::Option1), QStringLiteral("1"));
        QCOMPARE(store.ReadSetting(SettingKey::Option2), QStringLiteral("0"));
        QCOMPARE(store.ReadSetting(SettingKey::Extension), QStringLiteral("heic"));
        QCOMPARE(store.ReadSetting(SettingKey::LastFolder), QString());
        QCOMPARE(store.ReadSetting(SettingKey::Snapshot, QStringLiteral("False")), QStringLiteral("False"));
    }

    void writesReachTheFileAtOnceAsText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tarnwick.conf"));
        {
            SettingsStore store(path);
            store.WriteSetting(SettingKey::Slider1, QStringLiteral("70"));
            store.WriteSetting(SettingKey::Option1, SettingsStore::fromBoolean(false));
            store.WriteSetting(SettingKey::Text1, QString());
            store.WriteSetting(SettingKey::LastFolder, QStringLiteral("/home/me/Pictures, 2024/späce é"));
            // Another store on the same file sees the values before the first one is gone: nothing is
            // buffered.
            SettingsStore other(path);
            QCOMPARE(other.ReadSetting(SettingKey::Slider1), QStringLiteral("70"));
        }
        SettingsStore reopened(path);
        QCOMPARE(reopened.ReadSetting(SettingKey::Slider1), QStringLiteral("70"));
        QCOMPARE(reopened.ReadSetting(SettingKey::Option1), QStringLiteral("False"));
        // An emptied text stays empty: the default applies only to an absent key.
        QCOMPARE(reopened.ReadSetting(SettingKey::Text1, QStringLiteral("/default/")), QString());
        QCOMPARE(reopened.ReadSetting(SettingKey::LastFolder),
                 QStringLiteral("/home/me/Pictures, 2024/späce é"));

        const QByteArray content = TestFiles::readFile(path);
        QVERIFY(content.contains("[Quillmoor]"));
        QVERIFY(content.contains("Slider1=70"));
        QVERIFY(content.contains("Option1=False"));
    }

    void unwritableStoreKeepsValuesAndTellsOnce_data()
    {
        QTest::addColumn<QByteArray>("damagedContent"); // the file the store opens on, if any
        QTest::newRow("no file") << QByteArray();
        // A damaged file leaves a format error behind, which must not hide the failure to write.
        QTest::newRow("damaged file") << QByteArray("[Quillmoor\nSlider1=70\n");
    }

    void unwritableStoreKeepsValuesAndTellsOnce()
    {
        QFETCH(QByteArray, damagedContent);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Tarnwick"));
        const QString path = folder + QStringLiteral("/Tarnwick.conf");
        if (!damagedContent.isNull()) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(writeFile(path, damagedContent));
        }
        SettingsStore store(path);
        (void)store.ReadSetting(SettingKey::Slider1);
        // The folder is replaced by a file while the program runs: a place that stops even root.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(writeFile(folder, "not a folder"));
        QStringList reasons;
        store.onWriteFailure = [&](const QString &reason) { reasons.append(reason); };

        store.WriteSetting(SettingKey::Slider1, QStringLiteral("40"));
        store.WriteSetting(SettingKey::Text1, QStringLiteral("/out/"));
        store.WriteSetting(SettingKey::Slider1, QStringLiteral("41"));

        QCOMPARE(reasons.size(), 1);
        QVERIFY(!reasons.first().isEmpty());
        QCOMPARE(store.ReadSetting(SettingKey::Slider1), QStringLiteral("41"));
        QCOMPARE(store.ReadSetting(SettingKey::Text1), QStringLiteral("/out/"));
    }

    void damagedFilesNeverCrash_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7919) % 256));
        QTest::newRow("binary") << binary;
        QTest::newRow("unterminated section") << QByteArray("[Quillmoor\nSlider1=70\n");
        QTest::newRow("bad escapes") << QByteArray("[Quillmoor]\nSlider1=\"\\x\\u12\nText1=@Invalid(\n");
        QTest::newRow("list value") << QByteArray("[Quillmoor]\nSlider1=70, 80\n");
        // A stored list that claims two thousand million items.
        QTest::newRow("huge variant")
            << QByteArray("[Quillmoor]\nSlider1=@Variant(\\0\\0\\0\\v\\0\\x7f\\xff\\xff\\xff)\n");
    }

    void damagedFilesNeverCrash()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tarnwick.conf"));
        QVERIFY(writeFile(path, content));

        {
            SettingsStore store(path);
            bool failed = false;
            store.onWriteFailure = [&](const QString &) { failed = true; };
            (void)store.ReadSetting(SettingKey::Slider1);
            (void)store.ReadSetting(SettingKey::Text1);
            store.WriteSetting(SettingKey::Slider1, QStringLiteral("60"));
            QCOMPARE(store.ReadSetting(SettingKey::Slider1), QStringLiteral("60"));
            QVERIFY(!failed);
        }
        // The damaged file was replaced by a sound one.
        QCOMPARE(SettingsStore(path).ReadSetting(SettingKey::Slider1), QStringLiteral("60"));
    }

    // A file that cannot be read whole loses what could not be parsed (here a line without "=", and the
    // section after a broken header would follow it). Before the first write replaces it, it is kept beside
    // the store, byte for byte and over an older copy, and its owner hears once where it went. Reading alone
    // changes nothing; a sound file is never copied.
    void damagedFileIsKeptBeforeTheFirstWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tarnwick.ini"));
        const QString copy = dir.filePath(QStringLiteral("Tarnwick.ini.damaged"));
        const QByteArray damaged("[Quillmoor]\nText1=/home/ann/Out/\nLastFolder\nSlider1=70\n");
        QVERIFY(writeFile(path, damaged));
        QVERIFY(writeFile(copy, "an older copy"));
        QStringList kept;
        QStringList failures;
        {
            SettingsStore store(path);
            store.onDamagedFileKept = [&](const QString &keptAs) { kept.append(keptAs); };
            store.onWriteFailure = [&](const QString &reason) { failures.append(reason); };
            QCOMPARE(store.ReadSetting(SettingKey::Slider1), QStringLiteral("70"));
            QCOMPARE(TestFiles::readFile(path), damaged);
            QCOMPARE(TestFiles::readFile(copy), QByteArray("an older copy"));

            store.WriteSetting(SettingKey::Option2, QStringLiteral("True"));
            QCOMPARE(kept, QStringList{copy});
            QCOMPARE(TestFiles::readFile(copy), damaged);
            store.WriteSetting(SettingKey::Option1, QStringLiteral("False"));
            QCOMPARE(kept.size(), 1);
            QCOMPARE(TestFiles::readFile(copy), damaged);
        }
        QVERIFY(failures.isEmpty());
        SettingsStore reopened(path);
        reopened.onDamagedFileKept = [&](const QString &keptAs) { kept.append(keptAs); };
        QCOMPARE(reopened.ReadSetting(SettingKey::Text1), QStringLiteral("/home/ann/Out/"));
        QCOMPARE(reopened.ReadSetting(SettingKey::Option2), QStringLiteral("True"));
        reopened.WriteSetting(SettingKey::Slider1, QStringLiteral("60"));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(TestFiles::readFile(copy), damaged);
    }

    // The window tells the user where the damaged file went, once, with the program's name as caption
    // (the store is first written while the window loads).
    void windowTellsWhereTheDamagedFileWent()
    {
        FormFixture fixture;
        QVERIFY(writeFile(fixture.settingsFile(), "[Quillmoor]\nSlider1=70\nOption1\n"));
        fixture.settings = std::make_unique<SettingsStore>(fixture.settingsFile());
        Form1 &form = fixture.load();
        form.Slider1->setValue(20);
        QCOMPARE(fixture.shell.messages.size(), 1);
        const ScriptedShell::Message &told = fixture.shell.messages.first();
        QVERIFY2(told.text.contains(fixture.settingsFile() + QStringLiteral(".damaged")),
                 qPrintable(told.text));
        QCOMPARE(told.caption, QStringLiteral("Quillmoor"));
        QCOMPARE(TestFiles::readFile(fixture.settingsFile() + QStringLiteral(".damaged")),
                 QByteArray("[Quillmoor]\nSlider1=70\nOption1\n"));
    }

    // A settings file that is no regular file is never opened (opening a pipe would wait for ever, and the
    // window would never show): it is kept aside as a damaged file is, the store starts empty and saves in a
    // new file, and the window tells the user where it went. A link to a regular file is used as it is. Run
    // in a timed copy of this program, so that a pipe opened by mistake fails within seconds.
    void otherThanRegularFileIsKeptAsideUnopened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("keptAside");
        QTest::newRow("pipe") << QStringLiteral("pipe") << true;
        QTest::newRow("link to a pipe") << QStringLiteral("link to a pipe") << true;
        QTest::newRow("socket") << QStringLiteral("socket") << true;
        QTest::newRow("folder") << QStringLiteral("folder") << true;
        QTest::newRow("link to a file") << QStringLiteral("link to a file") << false;
    }

    void otherThanRegularFileIsKeptAsideUnopened()
    {
        if (!inTimedChild()) {
            const QString failure = timedChildFailure();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QFETCH(QString, kind);
        QFETCH(bool, keptAside);
        FormFixture fixture;
        const QString path = fixture.settingsFile();
        const QString copy = path + QStringLiteral(".damaged");
        QVERIFY(makeEntry(kind, path, fixture.path(QStringLiteral("elsewhere"))));
        const mode_t type = entryType(path);
        fixture.settings = std::make_unique<SettingsStore>(path);
        Form1 &form = fixture.load();
        form.Slider1->setValue(20);

        if (keptAside) {
            QCOMPARE(entryType(copy), type);
            QCOMPARE(fixture.shell.messages.size(), 1);
            QVERIFY2(fixture.shell.messages.first().text.contains(copy),
                     qPrintable(fixture.shell.messages.first().text));
        } else {
            QCOMPARE(entryType(path), type);
            QVERIFY(!QFileInfo::exists(copy));
            QVERIFY(fixture.shell.messages.isEmpty());
            QCOMPARE(form.Slider1->value(), 20);
        }
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(fixture.reopenSettings().ReadSetting(SettingKey::Slider1), QStringLiteral("20"));
    }

    // The user's own store lives under XDG_CONFIG_HOME; a pipe there is kept aside too.
    void userStoreIsUnderTheConfigFolder()
    {
        if (!inTimedChild()) {
            const QString failure = timedChildFailure();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QTemporaryDir dir;
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        const QString path = dir.filePath(QStringLiteral("Tarnwick/Tarnwick.ini"));
        QVERIFY(makeEntry(QStringLiteral("pipe"), path, QString()));
        QStringList kept;
        {
            SettingsStore store;
            store.onDamagedFileKept = [&](const QString &copy) { kept.append(copy); };
            store.WriteSetting(SettingKey::Slider1, QStringLiteral("60"));
        }
        configHome.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", configHome);
        QCOMPARE(kept, QStringList{path + QStringLiteral(".damaged")});
        QVERIFY(S_ISFIFO(entryType(kept.first())));
        QVERIFY(TestFiles::readFile(path).contains("Slider1=60"));
    }

    void typedConversions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asInteger"); // "error" when it is one
        QTest::addColumn<QString>("asBoolean");
        QTest::newRow("85") << "85"
                            << "85"
                            << "true";
        QTest::newRow("0") << "0"
                           << "0"
                           << "false";
        QTest::newRow("True") << "True"
                              << "error"
                              << "true";
        QTest::newRow("false lower") << "false"
                                     << "error"
                                     << "false";
        QTest::newRow("-1") << "-1"
                            << "-1"
                            << "true";
        QTest::newRow("84.5 to even") << "84.5"
                                      << "84"
                                      << "true";
        QTest::newRow("85.5 to even") << "85.5"
                                      << "86"
                                      << "true";
        QTest::newRow("spaces") << " 70 "
                                << "70"
                                << "true";
        QTest::newRow("abc") << "abc"
                             << "error"
                             << "error";
        QTest::newRow("maybe") << "maybe"
                               << "error"
                               << "error";
        QTest::newRow("empty") << ""
                               << "error"
                               << "error";
        QTest::newRow("huge") << "1e12"
                              << "error"
                              << "true";
    }

    void typedConversions()
    {
        QFETCH(QString, text);
        QFETCH(QString, asInteger);
        QFETCH(QString, asBoolean);
        QString integer;
        try {
            integer = QString::number(SettingsStore::toInteger(text));
        } catch (const StepFailure &) {
            integer = QStringLiteral("error");
        }
        QCOMPARE(integer, asInteger);
        QString boolean;
        try {
            boolean = SettingsStore::toBoolean(text) ? QStringLiteral("true") : QStringLiteral("false");
        } catch (const StepFailure &) {
            boolean = QStringLiteral("error");
        }
        QCOMPARE(boolean, asBoolean);
    }
};

QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
