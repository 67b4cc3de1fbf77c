#include "decoderpipeline.h"

#include "conversionrunfixture.h"

#include "conversionsupport.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Starts the program with the descriptors given as its 0, 1, 2... (the others close), no core file, no new
// privileges, and the address-space limit given (none for 0). Between fork and exec only calls that are
// safe in a child of a threaded process.
pid_t spawn(const QStringList &command, const QList<int> &descriptors, quint64 addressSpace = 0)
{
    QList<QByteArray> encoded;
    for (const QString &argument : command)
        encoded.append(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child != 0)
        return child;
    std::vector<int> copies;
    for (const int descriptor : descriptors)
        copies.push_back(fcntl(descriptor, F_DUPFD_CLOEXEC, 10));
    for (size_t target = 0; target < copies.size(); ++target)
        dup2(copies[target], int(target));
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlimit space{addressSpace, addressSpace};
    if (addressSpace != 0)
        setrlimit(RLIMIT_AS, &space);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    execv(argv[0], argv.data());
    _exit(127);
}

bool readExactly(int descriptor, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(descriptor, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

QByteArray readToEnd(int descriptor)
{
    QByteArray all;
    char buffer[65536];
    for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        all.append(buffer, got);
    }
    return all;
}

// Ends by waiting for the process: its exit status, or -1 and the signal that ended it.
std::pair<int, int> waitFor(pid_t process)
{
    int status = 0;
    while (waitpid(process, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? std::pair{WEXITSTATUS(status), 0} : std::pair{-1, WTERMSIG(status)};
}

// A started decoder: its end of the control socket and of its error output.
struct Decoder
{
    pid_t process = -1;
    int control = -1;
    int errors = -1;

    // Reads records until DONE (true), NOTH or the socket's end.
    bool readHeader(DecoderRun &run) const
    {
        for (;;) {
            char head[8];
            if (!readExactly(control, head, sizeof head))
                return false;
            QByteArray payload(qsizetype(qFromBigEndian<quint32>(head + 4)), Qt::Uninitialized);
            if (!readExactly(control, payload.data(), size_t(payload.size())))
                return false;
            run.records.append({QByteArray(head, 4), payload});
            if (run.records.last().first == "DONE")
                return true;
            if (run.records.last().first == "NOTH")
                return false;
        }
    }

    // Answers the header; the socket stays open after "G" for the records that follow the pixels.
    void answer(char byte)
    {
        if (byte != 0)
            static_cast<void>(write(control, &byte, 1) == 1);
        if (byte == 'G')
            return;
        close(control);
        control = -1;
    }

    // Reads the records after the pixels (the gain map's) until the socket's end.
    void readTrailer(DecoderRun &run) const
    {
        while (control >= 0) {
            char head[8];
            if (!readExactly(control, head, sizeof head))
                return;
            QByteArray payload(qsizetype(qFromBigEndian<quint32>(head + 4)), Qt::Uninitialized);
            if (!readExactly(control, payload.data(), size_t(payload.size())))
                return;
            run.records.append({QByteArray(head, 4), payload});
        }
    }

    void finish(DecoderRun &run)
    {
        if (control >= 0)
            close(control);
        run.errorOutput = readToEnd(errors);
        close(errors);
        std::tie(run.exitStatus, run.signal) = waitFor(process);
    }
};

// Starts the decoder on the photo with its pixels going to the descriptor given.
Decoder startDecoder(const QString &photo, const QStringList &arguments, int pixels, quint64 addressSpace)
{
    Decoder decoder;
    const int file = open(QFile::encodeName(photo).constData(), O_RDONLY | O_CLOEXEC);
    int sockets[2];
    int errors[2];
    if (file < 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        qFatal("The decoder's photo or socket cannot be opened");
    if (pipe2(errors, O_CLOEXEC) != 0)
        qFatal("The decoder's error pipe cannot be made");
    decoder.process = spawn(QStringList{DecoderPipeline::decoderPath()} + arguments,
                            {file, pixels, errors[1], sockets[1]}, addressSpace);
    close(file);
    close(sockets[1]);
    close(errors[1]);
    decoder.control = sockets[0];
    decoder.errors = errors[0];
    return decoder;
}

} // namespace

QStringList DecoderRun::tags() const
{
    QStringList all;
    for (const auto &[tag, payload] : records)
        all.append(QString::fromLatin1(tag));
    return all;
}

QByteArray DecoderRun::record(const char *tag) const
{
    for (const auto &[name, payload] : records) {
        if (name == tag)
            return payload;
    }
    return {};
}

QList<quint32> DecoderRun::size() const
{
    const QByteArray payload = record("SIZE");
    QList<quint32> numbers;
    for (qsizetype at = 0; at + 4 <= payload.size(); at += 4)
        numbers.append(qFromBigEndian<quint32>(payload.constData() + at));
    return numbers;
}

namespace DecoderPipeline {

QString decoderPath()
{
    return QStringLiteral(QUILLMOOR_DECODER_PATH);
}

DecoderRun decode(const QString &photo, const QStringList &arguments, char answer, quint64 addressSpace)
{
    DecoderRun run;
    int pixels[2];
    if (pipe2(pixels, O_CLOEXEC) != 0)
        qFatal("The pixel pipe cannot be made");
    Decoder decoder = startDecoder(photo, arguments, pixels[1], addressSpace);
    close(pixels[1]);
    if (decoder.readHeader(run))
        decoder.answer(answer);
    run.pixels = readToEnd(pixels[0]);
    close(pixels[0]);
    decoder.readTrailer(run);
    decoder.finish(run);
    return run;
}

bool convert(const QString &photo, int quality, const QString &jpeg, DecoderRun *report, bool keepHdr)
{
    // The header the decoder reports, for the test to look at; the JPEG comes from the run itself.
    if (report)
        *report = decode(photo, {}, 0);
    ConversionRunFixture fixture;
    fixture.quality = quality;
    fixture.keepHdr = keepHdr;
    fixture.option1 = true;
    fixture.option2 = false;
    fixture.text1 = fixture.folder(QStringLiteral("out"));
    fixture.fileList.Add(photo);
    fixture.run->start();
    const QString written = ConversionRun::OutputPath(photo, true, fixture.text1);
    if (fixture.shell.messageTexts() != QStringList{QStringLiteral("Done.")}) {
        if (report)
            report->errorOutput += fixture.shell.messageTexts().join(QLatin1Char('\n')).toUtf8();
        return false;
    }
    QFile::remove(jpeg);
    return QFile::rename(written, jpeg);
}

} // namespace DecoderPipeline
