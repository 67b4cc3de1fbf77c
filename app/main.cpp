#include "app/apptexts.h"
#include "app/commandline.h"
#include "app/form1.h"
#include "conversion/runfolder.h"
#include "conversion/unfinishedconversions.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"
#include "platform/programfolders.h"
#include "platform/qtshell.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int printAndEnd(const CommandLine &commandLine)
{
    std::FILE *stream = commandLine.action() == CommandLine::Action::Fail ? stderr : stdout;
    std::fputs(commandLine.output().toLocal8Bit().constData(), stream);
    return commandLine.exitCode();
}

// A diagnostic for the installation test: with QUILLMOOR_PRINT_LIST_AND_EXIT=1 the program starts as usual
// but prints the list's items, one a line, instead of showing its window, and ends. It never opens the
// home page, so that the test never starts a browser.
bool printListAndExit()
{
    return qEnvironmentVariableIntValue("QUILLMOOR_PRINT_LIST_AND_EXIT") == 1;
}

int printList(Form1 &form, const QStringList &notAdded)
{
    for (const QString &path : notAdded)
        std::fprintf(stderr, "not added: %s\n", path.toLocal8Bit().constData());
    for (const QString &item : form.fileList().items())
        std::printf("%s\n", item.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, version and mistakes are answered before anything needs a display.
    const CommandLine commandLine = CommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
    if (commandLine.action() != CommandLine::Action::Run)
        return printAndEnd(commandLine);
    for (const QString &option : commandLine.ignoredOptions())
        std::fprintf(stderr, "quillmoor: %s is Qt's option, which Quillmoor does not take; ignored\n",
                     option.toLocal8Bit().constData());

    // Qt takes options from the arguments it is given, some of which load code (-platformpluginpath,
    // -plugin, -platformtheme, -style...) or choose the window system: a file name can be made to look like
    // one. So Qt is given the program's name alone; the program's own options and paths were read above.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(AppTexts::ProductName);
    QApplication::setOrganizationName(Texts::MakerName);
    QApplication::setApplicationVersion(QStringLiteral(QUILLMOOR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillmoor"));

    // Converter folders left by an earlier start that was killed in the middle of a run.
    RunFolder::removeLeftovers();

    QtShell shell;
    SettingsStore settings;
    Form1Context context{shell, settings, ProgramFolders::applicationFolder()};
    context.jobs = commandLine.jobs();
    Form1 form(context);
    shell.setOwner(&form);
    if (printListAndExit())
        form.randomDraw = [] { return 0.0; };

    form.Form_Load();
    // Paths given on the command line are added as they are, folders with their HEIC/HEIF photos (the
    // number of other files in them is told on standard error); those not found, and pipes, sockets and
    // devices, are named once.
    QStringList addable;
    QStringList notAdded;
    for (const QString &path : commandLine.paths())
        (CommandLine::isAddable(path) ? addable : notAdded).append(path);
    const int passedOver = form.addOpenedPaths(addable);
    if (passedOver > 0)
        std::fputs((passedOver == 1 ? AppTexts::OnePassedOver : AppTexts::SomePassedOver.arg(passedOver))
                       .toLocal8Bit()
                       .constData(),
                   stderr);
    if (printListAndExit())
        return printList(form, notAdded);

    form.show();
    if (!notAdded.isEmpty())
        QTimer::singleShot(0, &form,
                           [&shell, notAdded] { shell.message(CommandLine::notAddedMessage(notAdded)); });
    const int exitCode = application.exec();
    // Converters still at work when the window was closed finish their photos; the window is gone already.
    UnfinishedConversions::finishAll();
    return exitCode;
}
