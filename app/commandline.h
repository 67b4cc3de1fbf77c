#pragma once

#include <QString>
#include <QStringList>

// What the program was asked to do on its command line: open with some files and folders in the list (as
// "Open With" and "quillmoor ~/Pictures/*.HEIC" ask), or print its help or version and end.
class CommandLine
{
public:
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        Fail
    };

    // Reads the arguments (the program's name first). Relative paths are made absolute against
    // currentFolder. "--" ends the options: every argument after it is a path, also one that begins with
    // "-". Qt's own options (-platform, -platformpluginpath, -style...) are read with their values, so that
    // these are not taken for paths, and ignored: Qt never sees the command line.
    static CommandLine parse(const QStringList &arguments, const QString &currentFolder);

    Action action() const { return m_action; }
    // The paths given, absolute, in the order given.
    const QStringList &paths() const { return m_paths; }
    // How many photos to convert at once (--jobs); 0 when not given.
    int jobs() const { return m_jobs; }
    // Qt's options that were given, as given ("-style"), in order; they are ignored.
    const QStringList &ignoredOptions() const { return m_ignoredOptions; }

    // The text printed for each action: help and version (with the version of libheif, which the converter
    // reads HEIC photos with) on standard output, a failure's short usage message on standard error.
    QString output() const { return m_output; }
    int exitCode() const { return m_action == Action::Fail ? 2 : 0; }

    // True when a path given can be added: an existing file or folder, but no pipe, socket or device (the
    // converter would wait on one for ever).
    static bool isAddable(const QString &path);
    // Tells the user, once, which of the paths given were not added.
    static QString notAddedMessage(const QStringList &notAdded);

private:
    Action m_action = Action::Run;
    QStringList m_paths;
    QStringList m_ignoredOptions;
    int m_jobs = 0;
    QString m_output;
};
