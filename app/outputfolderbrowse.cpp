/*
 * Runs the output-folder browse command as a series of labelled trap steps. It reads the folder
 * last chosen here, asks through AddFolder::BrowseForFolder starting there, and stops when the
 * answer is empty. Otherwise it stores the answer under LastFolderDot and hands the caller's
 * callback the folder with one trailing native separator.
 */
#include "app/outputfolderbrowse.h"

#include "app/apptexts.h"
#include "filelist/addfolder.h"
#include "filelist/filelisttexts.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"

OutputFolderBrowse::OutputFolderBrowse(Shell &shell, SettingsStore &settings, ErrorReport &report)
    : m_shell(shell), m_settings(settings), m_report(report)
{
}

void OutputFolderBrowse::run(const std::function<void(const QString &)> &setFolderText)
{
    ErrorTrap trap(m_report, AppTexts::Location::BrowseOutputFolder);
    QString chosen;
    trap.step(100, [&] {
        const QString lastFolder = m_settings.ReadSetting(SettingKey::LastFolderDot, QString());
        chosen = AddFolder::BrowseForFolder(m_shell, FileListTexts::SelectFolderTitle, lastFolder);
    });
    if (!trap.test(102, [&] { return !chosen.isEmpty(); }))
        return;
    trap.step(104, [&] { m_settings.WriteSetting(SettingKey::LastFolderDot, chosen); });
    const QChar separator = PathStyle::native().separator;
    // For example, "/home/u/Pictures" gets a separator added and becomes "/home/u/Pictures/",
    // while a folder already ending in one, such as a drive root, is passed on unchanged.
    if (trap.test(106, [&] { return !chosen.endsWith(separator); }))
        trap.step(108, [&] { setFolderText(chosen + separator); });
    else
        trap.step(110, [&] { setFolderText(chosen); });
}
