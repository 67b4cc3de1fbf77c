#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QSettings;

// The keys the program remembers, each named after the control it mirrors or its use.
enum class SettingKey
{
    Text1,
    Slider1,
    Option1,
    Option2,
    LastFolderDot,
    LastFolder,
    Extension,
    Snapshot,
    Jobs,         // how many converters run at once; absent: one per core
    KeepFileDate, // "True": each JPEG keeps its photo's modification time
    KeepHdr       // "True": a photo with a gain map becomes an Ultra HDR JPEG
};

// The per-user store of text values under the application name "Tarnwick" and the section "Quillmoor".
// Every write goes to disk at once. A store that cannot be written keeps what was set in memory for the
// rest of the session and tells its owner once, through onWriteFailure. A file that could not be read
// whole is kept beside it as "<file>.damaged" before the first write (onDamagedFileKept); so is, unopened,
// a settings file that is no regular file (a pipe, a socket, a device, a folder).
class SettingsStore
{
public:
    // The current user's store: ~/.config/Tarnwick/Tarnwick.ini (under XDG_CONFIG_HOME when it is set).
    SettingsStore();
    // A store kept in the given file (tests point it into a temporary folder).
    explicit SettingsStore(const QString &filePath);
    ~SettingsStore();

    // The stored text, or the key's default when the key is absent.
    QString ReadSetting(SettingKey key) const;
    // The stored text, or the given default when the key is absent.
    QString ReadSetting(SettingKey key, const QString &defaultText) const;
    void WriteSetting(SettingKey key, const QString &value);

    // Called once, with a plain description, the first time a write cannot be saved.
    std::function<void(const QString &reason)> onWriteFailure;
    // Called once, with the copy's path, when a file that could not be read whole was kept aside before the
    // first write replaced it (a write keeps only what could be read).
    std::function<void(const QString &copy)> onDamagedFileKept;

    // Typed conversions of stored text; both throw StepFailure ("Type mismatch", "Overflow") on bad text.
    // A number is rounded to the nearest integer, halves to the even neighbour.
    static int toInteger(const QString &text);
    // "True" and "False" in any letter case, or a number (true when not zero).
    static bool toBoolean(const QString &text);
    static QString fromBoolean(bool value)
    {
        return value ? QStringLiteral("True") : QStringLiteral("False");
    }

private:
    bool moveAsideUnlessRegular(const QString &filePath);
    bool keepDamagedFile();
    bool lastWriteFailed() const;

    std::unique_ptr<QSettings> m_settings; // none when the file is no regular file and stayed where it is
    QString m_keptAside;                   // where a file that was no regular file was moved, before opening
    QHash<SettingKey, QString> m_unsaved;  // what could not be written, so that reads still see it
    QString m_unwritableFile;              // what could not be written, for the description
    bool m_failureReported = false;
    bool m_damageHandled = false;
};
