#pragma once

#include <QString>

#include <functional>

class ErrorReport;
class SettingsStore;
class Shell;

// The output-folder browse button: asks for a folder, starting at the one chosen last with this button,
// remembers the choice and shows it as the output folder with one trailing separator.
class OutputFolderBrowse
{
public:
    OutputFolderBrowse(Shell &shell, SettingsStore &settings, ErrorReport &report);

    // setFolderText puts the text into the output-folder box (whose change stores it).
    void run(const std::function<void(const QString &text)> &setFolderText);

private:
    Shell &m_shell;
    SettingsStore &m_settings;
    ErrorReport &m_report;
};
