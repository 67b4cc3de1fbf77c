/*
 * The shell's dialogs are replaced by queues that tests fill beforehand. Each call first records
 * what it was asked, then takes the next queued answer. When a queue is empty, the call returns
 * false or empty, as if cancelled, and adds a line to unexpected. The read-back helpers filter the
 * recorded messages.
 */
#include "scriptedshell.h"

void ScriptedShell::showMessage(const QString &text, const QString &caption, Icon icon,
                                const QString &details)
{
    const Message message{text, captionOrTitle(caption), icon, details};
    // The message is recorded before onMessage runs, so the callback already sees it in messages.
    messages.append(message);
    if (onMessage)
        onMessage(message);
}

bool ScriptedShell::askYesNo(const QString &text, const QString &caption)
{
    questions.append(text);
    Q_UNUSED(caption);
    // The question is recorded even when no answer is queued, so questions lists every one asked.
    if (yesNoAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("question: ") + text);
        return false;
    }
    return yesNoAnswers.dequeue();
}

QString ScriptedShell::inputText(const QString &prompt, const QString &caption, const QString &defaultText)
{
    // The three lists grow together, so index i in each describes the same prompt.
    prompts.append(prompt);
    inputCaptions.append(captionOrTitle(caption));
    inputDefaults.append(defaultText);
    if (inputAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("prompt: ") + prompt);
        return {};
    }
    return inputAnswers.dequeue();
}

QStringList ScriptedShell::openFileNames(const QString &title, const QString &filterName,
                                         const QStringList &patterns)
{
    openFilesRequests.append({title, filterName, patterns});
    if (openFileAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("open files: ") + title);
        return {};
    }
    return openFileAnswers.dequeue();
}

QString ScriptedShell::chooseFolder(const QString &title, const QString &initialFolder)
{
    folderRequests.append(initialFolder);
    folderTitles.append(title);
    if (folderAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("folder: ") + title);
        return {};
    }
    return folderAnswers.dequeue();
}

void ScriptedShell::openFolder(const QString &path)
{
    openedFolders.append(path);
}

void ScriptedShell::openUrl(const QString &url)
{
    openedUrls.append(url);
}

QStringList ScriptedShell::messageTexts() const
{
    QStringList texts;
    for (const Message &message : messages)
        texts.append(message.text);
    return texts;
}

QList<ScriptedShell::Message> ScriptedShell::errorReports() const
{
    QList<Message> reports;
    for (const Message &message : messages) {
        // The match is on the caption after captionOrTitle, the one stored in the message.
        if (message.caption == QLatin1String("Application Error"))
            reports.append(message);
    }
    return reports;
}
