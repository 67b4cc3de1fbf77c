#include "app/form1.h"
#include "app/settingsstore.h"
#include "app/texts.h"
#include "platform/qtshell.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(Texts::ProductName);
    QApplication::setOrganizationName(Texts::MakerName);
    QApplication::setApplicationVersion(QStringLiteral(QUILLMOOR_VERSION));

    QtShell shell;
    SettingsStore settings;
    Form1 form({shell, settings, QApplication::applicationDirPath()});
    shell.setOwner(&form);

    form.Form_Load();
    form.show();
    return application.exec();
}
