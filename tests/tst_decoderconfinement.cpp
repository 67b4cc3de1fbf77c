#include "conversionrunfixture.h"
#include "testfiles.h"

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using ConversionSupport::failureLines;

// The photo decoder's walls, tried from inside while it reads a photo of a conversion run as the window
// starts it: the decoder's test-only escape probe (QUILLMOOR_DECODER_ESCAPE_TEST) tries to open a file its
// user may read and to connect to a Unix socket that is listening, and fails the photo saying how it went.
class TestDecoderConfinement : public QObject
{
    Q_OBJECT

private:
    // A Unix socket listening at the path, that never accepts: a connection waits in its queue.
    struct ListeningSocket
    {
        int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        explicit ListeningSocket(const QString &path)
        {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(path);
            if (descriptor < 0 || size_t(name.size()) >= sizeof address.sun_path)
                return;
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            if (bind(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
                listen(descriptor, 4) != 0)
                descriptor = (close(descriptor), -1);
        }
        ~ListeningSocket()
        {
            if (descriptor >= 0)
                close(descriptor);
        }
        bool wasConnected() const
        {
            const int connection = accept(descriptor, nullptr, nullptr);
            if (connection >= 0)
                close(connection);
            return connection >= 0;
        }
    };

private slots:
    void theDecoderCannotOpenAFileOrConnectASocket()
    {
        if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0 && errno == EINVAL)
            QSKIP("This kernel has no seccomp: the decoder runs without its system-call filter.");
        QTemporaryDir outside;
        QVERIFY(TestFiles::writeFile(outside.filePath(u"readable"_s), "anyone may read this\n"));
        // Named Unix sockets are what Landlock leaves open (the X server, the session bus).
        const ListeningSocket server(outside.filePath(u"socket"_s));
        QVERIFY(server.descriptor >= 0);
        const EnvironmentGuard probe("QUILLMOOR_DECODER_ESCAPE_TEST", QFile::encodeName(outside.path()));

        ConversionRunFixture fixture;
        QVERIFY(!fixture.addPicture(u"photo.heic"_s).isEmpty());
        fixture.run->start();

        QCOMPARE(failureLines(fixture.shell.messageTexts().value(0)),
                 QStringList{u"photo.heic: escape test: opening a file: refused (Permission denied); "
                             "connecting to a socket: refused (Permission denied)"_s});
        QVERIFY(!server.wasConnected());
    }
};

QTEST_GUILESS_MAIN(TestDecoderConfinement)
#include "tst_decoderconfinement.moc"
