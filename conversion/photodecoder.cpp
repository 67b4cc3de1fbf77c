#include "conversion/photodecoder.h"

#include "conversion/childenvironment.h"
#include "conversion/conversiontexts.h"
#include "conversion/folderaccess.h"
#include "conversion/runningprocess.h"

#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The decoder's numbers for its control socket, and its exit code for a limit it hit.
constexpr int ControlDescriptor = 3;
constexpr int LimitExitCode = 3;
// The pixel pipe's size: a megabyte (the most a user may ask for) lets the decoder hand over its rows in
// a few large writes, with far fewer switches between it and the converter than the default 64 KB.
constexpr int PixelPipeBytes = 1024 * 1024;

// "SIGABRT" for 6.
QString signalName(int number)
{
    const char *name = ::sigabbrev_np(number);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QStringLiteral("signal %1").arg(number);
}

} // namespace

PhotoDecoder::PhotoDecoder() : m_process(std::make_unique<RunningProcess>()) {}

PhotoDecoder::~PhotoDecoder()
{
    closeControl();
    FolderAccess::closeQuietly(m_pixels);
}

QString PhotoDecoder::libheifVersion(const QString &program)
{
    QProcess decoder;
    decoder.start(program, {QStringLiteral("--version")});
    if (!decoder.waitForFinished(10'000) || decoder.exitCode() != 0)
        return QStringLiteral("unknown");
    return QString::fromUtf8(decoder.readAllStandardOutput()).trimmed();
}

bool PhotoDecoder::start(const QString &program, int photoDescriptor, const DecoderLimits &limits)
{
    int control[2] = {-1, -1};
    int pixels[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0 ||
        ::pipe2(pixels, O_CLOEXEC) != 0) {
        m_startFailure = ConversionTexts::DecoderNotStarted.arg(FolderAccess::systemError(errno));
        for (int fd : {control[0], control[1], pixels[0], pixels[1]})
            FolderAccess::closeQuietly(fd);
        return false;
    }
    // Where the system refuses, the default size only costs time.
    ::fcntl(pixels[1], F_SETPIPE_SZ, PixelPipeBytes);
    ProcessCommand command;
    command.program = program;
    command.environment = ChildEnvironment::withHugePageMalloc(QProcessEnvironment::systemEnvironment());
    command.arguments =
        QStringList{QStringLiteral("--memory-base"), QString::number(limits.baseBytes),
                    QStringLiteral("--memory-per-pixel"), QString::number(limits.bytesPerPixel)};
    command.commandLine = program;
    command.descriptors = {
        {STDIN_FILENO, photoDescriptor}, {STDOUT_FILENO, pixels[1]}, {ControlDescriptor, control[1]}};
    command.limits.addressSpaceBytes = limits.baseBytes + limits.bytesPerPixel * limits.maxPixels;
    command.limits.processorSeconds = limits.processorSeconds;
    command.limits.confined = true;
    m_process->onEnded = [this] {
        // What the decoder wrote before it ended is still to be read.
        if (m_notifier && m_notifier->isEnabled())
            readHeader();
        closeControl();
        if (onChange)
            onChange();
    };
    const bool started = m_process->start(command);
    // The decoder has its own copies now.
    ::close(control[1]);
    ::close(pixels[1]);
    m_control = control[0];
    m_pixels = pixels[0];
    if (!started) {
        m_startFailure = ConversionTexts::DecoderNotStarted.arg(m_process->outcome().startError);
        closeControl();
        return false;
    }
    ::fcntl(m_control, F_SETFL, ::fcntl(m_control, F_GETFL) | O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(m_control, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, &m_watcher, [this] { readHeader(); });
    // The decoding's time grows with the photo's size, which the header tells.
    m_limits = limits;
    m_process->stopAfter(limits.headerMs);
    return true;
}

void PhotoDecoder::readHeader()
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(m_control, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno == EAGAIN)
            return;
        const bool wasReady = headerReady();
        if (count <= 0 || !m_reader.feed(QByteArray(buffer, int(count)))) {
            // The decoder closed its end, or says what no decoder says: it is done talking either way.
            m_notifier->setEnabled(false);
            if (m_reader.broken() || (count == 0 && !headerReady()))
                m_process->kill();
            break;
        }
        // After the header, the gain map's records come in while the decoder decodes.
        if (headerReady() && !wasReady) {
            m_process->stopAfter(0);
            if (onChange)
                onChange();
            return;
        }
    }
}

int PhotoDecoder::takePixels()
{
    const int pixels = m_pixels;
    m_pixels = -1;
    return pixels;
}

void PhotoDecoder::go(bool withGainMap)
{
    if (m_told || m_control < 0)
        return;
    m_told = true;
    const char go = withGainMap ? 'G' : 'S';
    if (::send(m_control, &go, 1, MSG_NOSIGNAL) != 1) {
        m_process->kill();
        return;
    }
    m_process->stopAfter(
        int(m_limits.decodeBaseMs + header().pixelCount() / 1'000'000 * m_limits.decodeMsPerMegapixel));
}

void PhotoDecoder::cancel()
{
    m_told = true;
    closeControl();
    FolderAccess::closeQuietly(m_pixels);
}

void PhotoDecoder::closeControl()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_notifier.reset();
    FolderAccess::closeQuietly(m_control);
}

bool PhotoDecoder::hasEnded() const
{
    return m_process->hasEnded();
}

qint64 PhotoDecoder::elapsed() const
{
    return m_process->elapsed();
}

bool PhotoDecoder::endedByBrokenPipe() const
{
    const ProcessOutcome outcome = m_process->outcome();
    return outcome.crashed && outcome.exitCode == SIGPIPE;
}

QString PhotoDecoder::failureReason() const
{
    if (!m_startFailure.isEmpty())
        return m_startFailure;
    if (!hasEnded())
        return QString();
    const ProcessOutcome outcome = m_process->outcome();
    if (outcome.timedOut)
        return ConversionTexts::DecoderTooSlow;
    if (outcome.crashed)
        return ConversionTexts::DecoderStopped.arg(signalName(outcome.exitCode));
    if (outcome.exitCode == 0) {
        // Done talking without a complete header, or decoding without being told to: not a photo read.
        return headerReady() || m_told ? QString() : ConversionTexts::DecoderSaidNothing;
    }
    const QString said = QString::fromUtf8(outcome.errorOutput).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!said.isEmpty())
        return said;
    return outcome.exitCode == LimitExitCode ? ConversionTexts::DecoderLimit
                                             : ConversionTexts::DecoderFailed.arg(outcome.exitCode);
}
