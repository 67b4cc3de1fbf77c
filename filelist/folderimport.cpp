#include "filelist/folderimport.h"

#include "filelist/addfolder.h"
#include "filelist/filelisttexts.h"
#include "foundation/errortrap.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"
#include "foundation/windowpointer.h"
#include "platform/shell.h"

FolderImport::FolderImport(Shell &shell, SettingsStore &settings, FileList &list, WindowPointer &pointer,
                           ErrorReport &report)
    : m_shell(shell), m_settings(settings), m_list(list), m_pointer(pointer), m_report(report)
{
}

void FolderImport::run()
{
    ErrorTrap trap(m_report, FileListTexts::Location::AddFolder);
    QString extension;
    trap.step(100, [&] {
        // No caption of its own: the prompt shows the application title.
        extension = m_shell.inputText(FileListTexts::ExtensionPrompt, QString(),
                                      m_settings.ReadSetting(SettingKey::Extension));
        if (!extension.isEmpty())
            m_settings.WriteSetting(SettingKey::Extension, extension);
    });
    if (!trap.test(102, [&] { return !extension.isEmpty(); }))
        return;
    QString folder;
    trap.step(104, [&] {
        folder = AddFolder::BrowseForFolder(m_shell, FileListTexts::SelectFolderTitle,
                                            m_settings.ReadSetting(SettingKey::LastFolder));
    });
    if (!trap.test(106, [&] { return !folder.isEmpty(); }))
        return;
    trap.step(108, [&] { m_settings.WriteSetting(SettingKey::LastFolder, folder); });
    // Held rather than set: a conversion run that starts and ends during the scan leaves it in place.
    trap.step(116, [&] { m_pointer.holdWait(); });
    // The extension is used exactly as typed: "*" gives "*.*", every file.
    AddFolder::AddFilesInFolderTree(folder, FileListTexts::ExtensionPatternPrefix + extension, m_list, trap);
    trap.step(140, [&] { m_pointer.releaseWait(); });
}
