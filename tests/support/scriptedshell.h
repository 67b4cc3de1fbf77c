#pragma once

#include "platform/shell.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

// A shell whose dialogs answer from a script: tests queue the answers, then read what was shown.
// A dialog that finds no answer queued counts as cancelled and is recorded in unexpected.
class ScriptedShell : public Shell
{
public:
    struct Message
    {
        QString text;
        QString caption;
        Icon icon;
        QString details;
    };

    // What was shown, in order.
    QList<Message> messages;
    QStringList questions;
    QStringList prompts;
    QStringList inputCaptions;  // the caption each text-input prompt showed
    QStringList inputDefaults;  // the default text of each text-input prompt
    QStringList folderRequests; // the initial folder of each folder chooser
    QStringList folderTitles;   // the title of each folder chooser
    QStringList openedFolders;
    QStringList openedUrls;
    QStringList unexpected; // dialogs that found no scripted answer
    struct OpenFilesRequest
    {
        QString title;
        QString filterName;
        QStringList patterns;
    };
    QList<OpenFilesRequest> openFilesRequests;

    // Answers, taken in order.
    QQueue<bool> yesNoAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openFileAnswers;
    QQueue<QString> folderAnswers;

    // Runs while a message box is "open" (for tests that act while a modal box shows).
    std::function<void(const Message &)> onMessage;

    void showMessage(const QString &text, const QString &caption, Icon icon,
                     const QString &details = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputText(const QString &prompt, const QString &caption, const QString &defaultText) override;
    QStringList openFileNames(const QString &title, const QString &filterName,
                              const QStringList &patterns) override;
    QString chooseFolder(const QString &title, const QString &initialFolder) override;
    void openFolder(const QString &path) override;
    void openUrl(const QString &url) override;

    // The texts of the messages shown, in order.
    QStringList messageTexts() const;
    // The reports shown ("Application Error" boxes).
    QList<Message> errorReports() const;
};
