#pragma once

#include <QString>
#include <QStringList>

// The program's one door to dialogs, message boxes and the desktop shell. The program uses QtShell;
// the tests use a scripted shell, so that no test shows a real modal dialog or opens a browser.
class Shell
{
public:
    enum class Icon
    {
        None,
        Warning
    };

    virtual ~Shell() = default;

    // The caption of every message box that names no title of its own.
    QString appTitle() const { return m_appTitle; }
    void setAppTitle(const QString &title) { m_appTitle = title; }

    // A message box with only an OK button; an empty caption means the application title. Details, when
    // there are any, are shown on request below the text, where they can be read and copied whole.
    virtual void showMessage(const QString &text, const QString &caption, Icon icon,
                             const QString &details = QString()) = 0;
    // A plain message: OK button, no icon, the application title as caption.
    void message(const QString &text, const QString &details = QString())
    {
        showMessage(text, QString(), Icon::None, details);
    }

    // A yes/no question; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
    // A text-input prompt; empty text on Cancel.
    virtual QString inputText(const QString &prompt, const QString &caption, const QString &defaultText) = 0;
    // A multi-selection open-files dialog; the chosen files' full paths in the dialog's order, none on
    // Cancel.
    virtual QStringList openFileNames(const QString &title, const QString &filterName,
                                      const QStringList &patterns) = 0;
    // A folder chooser (directories only) opening at initialFolder; empty text on Cancel.
    virtual QString chooseFolder(const QString &title, const QString &initialFolder) = 0;
    // Shows a folder in the file manager.
    virtual void openFolder(const QString &path) = 0;
    // Opens a web address in the browser.
    virtual void openUrl(const QString &url) = 0;

protected:
    QString captionOrTitle(const QString &caption) const { return caption.isEmpty() ? m_appTitle : caption; }

private:
    QString m_appTitle;
};
