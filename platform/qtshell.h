/*
 * Implements the Shell interface with Qt dialogs and desktop calls, holding a weak reference to
 * the widget given by setOwner.
 */
#pragma once

#include "platform/shell.h"

#include <QPointer>

class QWidget;

// The shell of the running program: Qt's message boxes and dialogs, owned by the main window.
class QtShell : public Shell
{
public:
    void setOwner(QWidget *owner) { m_owner = owner; }

    void showMessage(const QString &text, const QString &caption, Icon icon,
                     const QString &details = QString()) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    QString inputText(const QString &prompt, const QString &caption, const QString &defaultText) override;
    QStringList openFileNames(const QString &title, const QString &filterName,
                              const QStringList &patterns) override;
    QString chooseFolder(const QString &title, const QString &initialFolder) override;
    void openFolder(const QString &path) override;
    void openUrl(const QString &url) override;

private:
    // QPointer turns null when the owner widget is destroyed, so a closed window leaves a null
    // owner rather than a dangling pointer.
    QPointer<QWidget> m_owner;
};
