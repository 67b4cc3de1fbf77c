#include "foundation/settingsstore.h"

#include "foundation/errortrap.h"
#include "foundation/texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <sys/stat.h>

namespace {

struct KeyInfo
{
    SettingKey key;
    const char *name;
    const char *defaultText;
};

// One table for every key and its default when absent. The output folder's default, the desktop folder,
// depends on the user and is given by the caller.
constexpr KeyInfo Keys[] = {
    {SettingKey::Text1, "Text1", ""},
    {SettingKey::Slider1, "Slider1", "85"},
    {SettingKey::Option1, "Option1", "1"},
    {SettingKey::Option2, "Option2", "0"},
    {SettingKey::LastFolderDot, "LastFolderDot", ""},
    {SettingKey::LastFolder, "LastFolder", ""},
    {SettingKey::Extension, "Extension", "heic"},
    {SettingKey::Snapshot, "Snapshot", ""},
    {SettingKey::Jobs, "Jobs", ""},
    {SettingKey::KeepFileDate, "KeepFileDate", "True"},
    {SettingKey::KeepHdr, "KeepHdr", "True"},
};

// info() finds a key's row by the key's number: every key has its row, in the order of the enum.
constexpr bool rowsInKeyOrder()
{
    for (int i = 0; i < int(std::size(Keys)); ++i) {
        if (static_cast<int>(Keys[i].key) != i)
            return false;
    }
    return int(std::size(Keys)) == static_cast<int>(SettingKey::KeepHdr) + 1;
}
static_assert(rowsInKeyOrder(), "the key table must list every SettingKey once, in the enum's order");

const KeyInfo &info(SettingKey key)
{
    return Keys[static_cast<int>(key)];
}

const QString Section = QStringLiteral("Quillmoor");

// The key as QSettings names it: section, then key.
QString qualifiedKey(SettingKey key)
{
    return Section + QLatin1Char('/') + QLatin1String(info(key).name);
}

// The current user's file: ~/.config/Tarnwick/Tarnwick.ini, or the same under XDG_CONFIG_HOME.
QString userSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           Texts::MakerName + QLatin1Char('/') + Texts::MakerName + QStringLiteral(".ini");
}

// True when the path names something other than a regular file (a pipe, a socket, a device, a folder),
// links followed; looked at without opening it. A path that is not there is none of these.
bool isOtherThanRegularFile(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

QString describeWriteFailure(const QString &fileName)
{
    const QFileInfo file(fileName);
    if (!QFileInfo(file.absolutePath()).isDir())
        return QStringLiteral("the folder %1 cannot be created").arg(file.absolutePath());
    return QStringLiteral("%1 cannot be written").arg(fileName);
}

} // namespace

SettingsStore::SettingsStore() : SettingsStore(userSettingsFile()) {}

SettingsStore::SettingsStore(const QString &filePath)
{
    if (moveAsideUnlessRegular(filePath))
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::ReadSetting(SettingKey key) const
{
    return ReadSetting(key, QLatin1String(info(key).defaultText));
}

QString SettingsStore::ReadSetting(SettingKey key, const QString &defaultText) const
{
    const auto unsaved = m_unsaved.constFind(key);
    if (unsaved != m_unsaved.constEnd())
        return *unsaved;
    if (!m_settings)
        return defaultText;
    const QVariant value = m_settings->value(qualifiedKey(key));
    if (!value.isValid())
        return defaultText;
    // A hand-edited file may hold a list (a value with commas); the program only ever writes text.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1String(", "));
    return value.toString();
}

void SettingsStore::WriteSetting(SettingKey key, const QString &value)
{
    if (m_settings && m_unsaved.isEmpty() && keepDamagedFile()) {
        m_settings->setValue(qualifiedKey(key), value);
        m_settings->sync();
        if (!lastWriteFailed())
            return;
        m_unwritableFile = m_settings->fileName();
    }
    // Once the store has failed, everything set afterwards lives in memory for the rest of the session.
    m_unsaved.insert(key, value);
    if (!m_failureReported) {
        m_failureReported = true;
        if (onWriteFailure)
            onWriteFailure(describeWriteFailure(m_unwritableFile));
    }
}

// A settings file that is not a regular file (a pipe, a socket, a device, a folder) is never opened: opening
// a pipe waits for a writer for ever, and the window would never show. It is kept aside as a damaged file
// is (renamed, over an older copy), before the store opens, which then starts empty; its owner hears of it
// at the first write. False when it is there and could not be moved: then the store is not opened at all,
// and keeps what is set in memory.
bool SettingsStore::moveAsideUnlessRegular(const QString &filePath)
{
    if (!isOtherThanRegularFile(filePath))
        return true;
    const QString copy = filePath + QStringLiteral(".damaged");
    if (std::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(copy).constData()) == 0) {
        m_keptAside = copy;
        return true;
    }
    m_unwritableFile = filePath;
    return false;
}

// A damaged file reads as a format error, and what Qt could not parse in it is gone from the store: the
// first write would replace the file with the rest. So before that write the file is copied aside (over an
// older copy); when no copy can be made, nothing is written over it. A file moved aside when the store
// opened is told of here too.
bool SettingsStore::keepDamagedFile()
{
    if (!m_damageHandled && !m_keptAside.isEmpty()) {
        m_damageHandled = true;
        if (onDamagedFileKept)
            onDamagedFileKept(m_keptAside);
        return true;
    }
    if (m_damageHandled || m_settings->status() != QSettings::FormatError)
        return true;
    const QString copy = m_settings->fileName() + QStringLiteral(".damaged");
    QFile::remove(copy);
    if (!QFile::copy(m_settings->fileName(), copy)) {
        m_unwritableFile = copy;
        return false;
    }
    m_damageHandled = true;
    if (onDamagedFileKept)
        onDamagedFileKept(copy);
    return true;
}

bool SettingsStore::lastWriteFailed() const
{
    switch (m_settings->status()) {
    case QSettings::NoError:
        return false;
    case QSettings::AccessError:
        return true;
    case QSettings::FormatError:
        // A damaged file reads as a format error, and a write replaces it with what the store knows. The
        // store keeps only its first error, so whether that write failed is asked of the file itself.
        return !m_settings->isWritable();
    }
    return true;
}

int SettingsStore::toInteger(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        throw StepFailure(Texts::Failure::TypeMismatch);
    const double rounded = std::nearbyint(number);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max())
        throw StepFailure(Texts::Failure::Overflow);
    return static_cast<int>(rounded);
}

bool SettingsStore::toBoolean(const QString &text)
{
    const QString word = text.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double number = word.toDouble(&ok);
    if (!ok || std::isnan(number))
        throw StepFailure(Texts::Failure::TypeMismatch);
    return number != 0;
}
