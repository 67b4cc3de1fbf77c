/*
 * Gives tests a main window built on a temporary sandbox. Construction makes the empty application
 * folder and opens a settings store on a file inside the sandbox. load builds the window from the
 * fixture's own parts and runs its load sequence. reopenSettings drops the window before opening a
 * fresh store on the same file. The event pump's shutdown state is reset on both construction and
 * destruction.
 */
#include "formfixture.h"

#include "conversion/conversionrun.h"
#include "platform/eventpump.h"

#include <QDir>
#include <QTest>

FormFixture::FormFixture()
{
    QDir(sandbox.path()).mkpath(QStringLiteral("app"));
    settings = std::make_unique<SettingsStore>(settingsFile());
    EventPump::resetShutdown();
}

FormFixture::~FormFixture()
{
    // The window goes before the shutdown reset, so nothing it does while closing is left behind
    // for the next test.
    form.reset();
    EventPump::resetShutdown();
}

Form1 &FormFixture::load()
{
    form = std::make_unique<Form1>(
        Form1Context{shell, *settings, applicationFolder(), converterResources, jobs});
    form->randomDraw = [] { return 0.5; };
    // The program starts the photo decoder from its own folder; a test program's folder has none.
    form->conversionRun().decoderProgram = QStringLiteral(QUILLMOOR_DECODER_PATH);
    form->Form_Load();
    return *form;
}

Form1 &FormFixture::loadShown()
{
    load();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the window did not show");
    return *form;
}

SettingsStore &FormFixture::reopenSettings()
{
    // The window was built on the old store, so it goes before that store is replaced.
    form.reset();
    settings = std::make_unique<SettingsStore>(settingsFile());
    return *settings;
}
