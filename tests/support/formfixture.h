#pragma once

#include "app/form1.h"
#include "foundation/settingsstore.h"
#include "scriptedshell.h"

#include <QTemporaryDir>

#include <memory>

// A main window on a sandbox: the real settings store in a temporary folder, an empty application folder
// (no skin, cursors or samples unless the test puts them there), and scripted dialogs.
struct FormFixture
{
    QTemporaryDir sandbox;
    ScriptedShell shell;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Form1> form;
    // The converter files the window's conversion runs write; none means the program's own.
    const ConverterResources *converterResources = nullptr;
    // Converters at once as the command line would ask (--jobs); 0 when it does not.
    int jobs = 0;

    FormFixture();
    ~FormFixture();

    QString settingsFile() const { return sandbox.filePath(QStringLiteral("config/Tarnwick.conf")); }
    QString applicationFolder() const { return sandbox.filePath(QStringLiteral("app")); }
    // A path inside the sandbox, for files the test makes.
    QString path(const QString &relative) const { return sandbox.filePath(relative); }

    // Creates the window and runs its load sequence (with a draw that never opens the home page).
    Form1 &load();
    // Loads the window and shows it on the screen, for tests that send it real pointer events and drags.
    Form1 &loadShown();
    // Closes the window and reopens the store on the same file, as the next start-up would see it.
    SettingsStore &reopenSettings();
};
