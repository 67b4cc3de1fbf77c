// A library shaped like a platform plugin of Qt's, for the key "offscreen". Loading it writes the file that
// QUILLMOOR_PLUGIN_MARKER names: a test that offers it to the program on the command line sees whether
// anything was loaded from there.
#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace {

struct Marker
{
    Marker()
    {
        const char *path = std::getenv("QUILLMOOR_PLUGIN_MARKER");
        if (std::FILE *file = path ? std::fopen(path, "w") : nullptr)
            std::fclose(file);
    }
};
const Marker marker;

} // namespace

class FakePlatformPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                          "fakeplatformplugin.json")
};

#include "fakeplatformplugin.moc"
