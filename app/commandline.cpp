/*
 * Turns the program's arguments into a CommandLine value: one action, the text to print for it,
 * absolute paths, the jobs count and the Qt options that were given. Qt's own options are
 * registered on the parser, hidden from the help, so that their values are used up instead of read
 * as paths; afterwards they are only reported as ignored. parse checks in a fixed order: failures
 * first, then help, then version, and only then paths. The two static helpers check paths before
 * they are added and word the message about those that were not.
 */
#include "app/commandline.h"

#include "conversion/photodecoder.h"
#include "filelist/fileattributes.h"
#include "foundation/pathhelpers.h"
#include "platform/programfolders.h"

#include <QCommandLineParser>
#include <QDir>

namespace {

// Fixed rather than taken from the first argument, so messages read the same however the program
// was started.
const QString ProgramName = QStringLiteral("quillmoor");
const QString UsageLine = QStringLiteral("Usage: quillmoor [options] [file or folder]...");

// Options that Qt's application object and its window-system plugins take from a command line (those of
// Qt 5 and of X11 programs too). The program reads them with their values, so that a value is not taken
// for a path, and ignores them: Qt is never given the command line, as some of them load code.
const char *const QtOptionsWithValue[] = {"platform",
                                          "platformpluginpath",
                                          "platformtheme",
                                          "plugin",
                                          "qmljsdebugger",
                                          "style",
                                          "stylesheet",
                                          "session",
                                          "display",
                                          "name",
                                          "title",
                                          "icon",
                                          "qwindowgeometry",
                                          "qwindowicon",
                                          "qwindowtitle",
                                          "geometry",
                                          "visual",
                                          "ncols",
                                          "cmap",
                                          "im",
                                          "inputstyle",
                                          "background",
                                          "bg",
                                          "foreground",
                                          "fg",
                                          "button",
                                          "btn",
                                          "font",
                                          "fn",
                                          "dialogs",
                                          "fontengine",
                                          "graphicssystem"};
const char *const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// Options in the first table take one value each and flags take none. The names are returned so
// that parse can tell Qt's options apart from the program's own.
QStringList addQtOptions(QCommandLineParser &parser)
{
    QStringList names;
    for (const char *name : QtOptionsWithValue) {
        QCommandLineOption option(QLatin1String(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
        names.append(QLatin1String(name));
    }
    for (const char *name : QtFlags) {
        QCommandLineOption option{QLatin1String(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
        names.append(QLatin1String(name));
    }
    return names;
}

QString helpText(const QCommandLineParser &parser)
{
    // Qt's text starts with its own usage line, which names the executable only once an application
    // object exists; the help is printed before there is one.
    QString text = parser.helpText();
    // With no newline, indexOf gives -1 and mid(0) keeps the whole text.
    text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
    return UsageLine + QLatin1Char('\n') + text +
           QStringLiteral("\nFolders are added with the HEIC/HEIF photos (.heic, .heif, .hif) in them and\n"
                          "in their subfolders; files named are added as they are.\n"
                          "Quillmoor converts as many photos at once as the computer has cores, fewer when\n"
                          "their size would not fit in the free memory. --jobs, or the line Jobs=N in the\n"
                          "[Quillmoor] section of ~/.config/Tarnwick/Tarnwick.ini, sets another number;\n"
                          "1 converts one photo after the other.\n"
                          "A path that begins with \"-\" goes after \"--\", which ends the options:\n"
                          "  quillmoor -- -beach.heic\n");
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments, const QString &currentFolder)
{
    QCommandLineParser parser;
    // A single dash starts a long option, so "-style fusion" matches the registered name "style"
    // instead of being read as the letters s, t, y, l, e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Quillmoor converts HEIC photos into JPEG files in batches."));
    parser.addPositionalArgument(QStringLiteral("paths"),
                                 QStringLiteral("HEIC files or folders to add to the list."),
                                 QStringLiteral("[file or folder]..."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Convert <n> photos at once (default: one per core)."),
                                  QStringLiteral("n"));
    parser.addOptions({help, version, jobs});
    const QStringList qtOptions = addQtOptions(parser);

    CommandLine result;
    // Starts true so that the check below passes when --jobs was not given at all.
    bool jobsRead = true;
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.isSet(jobs))
        result.m_jobs = parser.value(jobs).toInt(&jobsRead);
    // The failure branch comes before help, so "--help --jobs 0" fails with exit code 2 instead of
    // printing the help.
    if (!parsed || !jobsRead || (parser.isSet(jobs) && result.m_jobs < 1)) {
        // After a parse error the parser's own text is used, for example for an unknown option;
        // otherwise only --jobs can be at fault.
        const QString error =
            parsed ? QStringLiteral("--jobs takes a whole number from 1 up") : parser.errorText();
        result.m_action = Action::Fail;
        // %1 appears twice, and arg with three strings fills both places with the program name.
        result.m_output = QStringLiteral("%1: %2\n%3\nTry '%1 --help' for more information.\n")
                              .arg(ProgramName, error, UsageLine);
    } else if (parser.isSet(help)) {
        result.m_action = Action::ShowHelp;
        result.m_output = helpText(parser);
    } else if (parser.isSet(version)) {
        result.m_action = Action::ShowVersion;
        // Which photos convert depends on the version of libheif the decoder reads them with.
        result.m_output = ProgramName + QLatin1Char(' ') + QStringLiteral(QUILLMOOR_VERSION) +
                          QStringLiteral("\nlibheif ") +
                          PhotoDecoder::libheifVersion(ProgramFolders::decoderProgram()) + QLatin1Char('\n');
    } else {
        // Names come back in the order given. Each is reported with one dash, so "--style" is
        // listed as "-style".
        const QStringList given = parser.optionNames();
        for (const QString &name : given) {
            if (qtOptions.contains(name))
                result.m_ignoredOptions.append(QLatin1Char('-') + name);
        }
        // Relative paths are resolved against the folder passed in, not against the process's own
        // working folder. cleanPath then removes "." and "..": "../a.heic" given in /home/u/p
        // becomes /home/u/a.heic.
        const QDir current(currentFolder);
        const QStringList positional = parser.positionalArguments();
        for (const QString &path : positional) {
            // An empty argument names nothing (it must not stand for the current folder).
            if (!path.isEmpty())
                result.m_paths.append(QDir::cleanPath(current.absoluteFilePath(path)));
        }
    }
    return result;
}

bool CommandLine::isAddable(const QString &path)
{
    // Both tests must pass; a name that does not exist fails before any file-type check is made.
    return PathExists(path) && !FileAttributes::isSpecialFile(path);
}

QString CommandLine::notAddedMessage(const QStringList &notAdded)
{
    // At most this many paths are listed. With 13 not added, 10 are shown and then "(and 3 more)".
    constexpr qsizetype Shown = 10;
    QString text = notAdded.size() == 1
                       ? QStringLiteral("This was not added (not found, or not a regular file):")
                       : QStringLiteral("These were not added (not found, or not regular files):");
    // The message uses '\r' as its line break. Each listed path also begins with one, so an empty
    // line separates the header from the list.
    text += QLatin1Char('\r');
    for (qsizetype i = 0; i < qMin(Shown, notAdded.size()); ++i)
        text += QLatin1Char('\r') + notAdded.at(i);
    if (notAdded.size() > Shown)
        text += QStringLiteral("\r(and %1 more)").arg(notAdded.size() - Shown);
    return text;
}
