#pragma once

class ErrorReport;
class FileList;
class SettingsStore;
class Shell;
class WindowPointer;

// The "Add All HEIC File(s) In Folder" command: asks for an extension and a folder, then adds every file
// of that extension in the folder's tree to the list, showing the wait pointer while it scans.
class FolderImport
{
public:
    FolderImport(Shell &shell, SettingsStore &settings, FileList &list, WindowPointer &pointer,
                 ErrorReport &report);

    void run();

private:
    Shell &m_shell;
    SettingsStore &m_settings;
    FileList &m_list;
    WindowPointer &m_pointer;
    ErrorReport &m_report;
};
