/*
 * Encodes a photo's gain map into a JPEG of its own and merges it with the photo's SDR JPEG into
 * one Ultra HDR JPEG. start() writes the map as a PGM into an unnamed file and runs the converter
 * with that file as input and a second unnamed file as output; attachTo() reads both JPEGs back,
 * assembles them and rewrites the output's file. Failures go through refuse(), which keeps the
 * note and closes both files.
 */
#include "conversion/hdrattachment.h"

#include "conversion/conversionfailures.h"
#include "conversion/conversiontexts.h"
#include "conversion/decoderheader.h"
#include "conversion/folderaccess.h"
#include "conversion/pendingoutput.h"
#include "conversion/runningprocess.h"
#include "conversion/ultrahdrjpeg.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The most a JPEG may weigh for the program to read it back: far above any photo's.
constexpr qint64 MaxJpegBytes = qint64(1) << 31;

// A new unnamed file in the folder, open for reading and writing; -1 when none can be made.
int unnamedFile(int folder)
{
    // O_TMPFILE gives a file on the run folder's filesystem with no name, gone once closed; where
    // that is refused, memfd_create gives one in memory.
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::memfd_create("quillmoor-gainmap", MFD_CLOEXEC);
}

bool writeAt(int fd, const QByteArray &bytes, off_t offset)
{
    qsizetype done = 0;
    // pwrite may write less than asked, so it loops; EINTR is retried and a zero count ends as
    // failure rather than spinning.
    while (done < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), offset + done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The whole file; empty when it cannot be read or is larger than the limit.
QByteArray readAll(int fd)
{
    struct stat status = {};
    // The size comes from fstat: 1 << 31 bytes is 2 GiB, and an empty file also gives an empty
    // result.
    if (::fstat(fd, &status) != 0 || status.st_size <= 0 || status.st_size > MaxJpegBytes)
        return {};
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        // A file that shrank while being read ends here with nothing.
        if (count <= 0)
            return {};
        done += count;
    }
    return bytes;
}

// The file holds the bytes and nothing else.
bool replaceContents(int fd, const QByteArray &bytes)
{
    // pwrite at offset 0 needs no seek; truncating first drops any longer old contents.
    return ::ftruncate(fd, 0) == 0 && writeAt(fd, bytes, 0);
}

} // namespace

HdrAttachment::HdrAttachment(const ProcessCommand &photoCommand, int runFolderDescriptor, int quality)
    : m_command(photoCommand), m_folder(runFolderDescriptor)
{
    // The map's converter reads a PGM from standard input and writes a JPEG to standard output;
    // commandLine is rebuilt to show these arguments.
    m_command.arguments = QStringList{QStringLiteral("pgm:-"), QStringLiteral("-quality"),
                                      QString::number(quality), QStringLiteral("jpg:-")};
    m_command.commandLine = m_command.program + QLatin1Char(' ') + m_command.arguments.join(QLatin1Char(' '));
}

HdrAttachment::~HdrAttachment()
{
    closeFiles();
}

QByteArray HdrAttachment::pgm(quint32 width, quint32 height, const QByteArray &samples)
{
    // For a 3 x 2 map: "P5\n3 2\n255\n" followed by the six samples.
    return QByteArrayLiteral("P5\n") + QByteArray::number(width) + ' ' + QByteArray::number(height) +
           QByteArrayLiteral("\n255\n") + samples;
}

bool HdrAttachment::start(const DecoderHeader &header)
{
    // Set first, so wasTried() is true even when nothing starts.
    m_tried = true;
    if (!header.hasGainMap()) {
        if (header.photoHasGainMap)
            refuse(header.gainMapNotKept.isEmpty() ? ConversionTexts::GainMapNotRead : header.gainMapNotKept);
        return false;
    }
    m_metadata = header.gainMap;
    m_input = unnamedFile(m_folder);
    m_output = unnamedFile(m_folder);
    if (m_input < 0 || m_output < 0 ||
        !writeAt(m_input, pgm(header.gainMapWidth, header.gainMapHeight, header.gainMapSamples), 0)) {
        refuse(ConversionTexts::GainMapNotEncoded.arg(FolderAccess::systemError(errno)));
        return false;
    }
    // Its standard input and output are these files; every other descriptor stays the photo's.
    for (auto &[number, own] : m_command.descriptors) {
        // Only descriptors 0 and 1 are redirected; the photo's other descriptors are passed on
        // unchanged.
        if (number == STDIN_FILENO || number == STDOUT_FILENO)
            own = number == STDIN_FILENO ? m_input : m_output;
    }
    m_process = std::make_unique<RunningProcess>();
    // onEnded is read when the process ends, not now, so it may be assigned after start().
    m_process->onEnded = [this] {
        if (onEnded)
            onEnded();
    };
    m_started = m_process->start(m_command);
    if (!m_started)
        refuse(ConversionTexts::GainMapNotEncoded.arg(m_process->outcome().startError));
    return m_started;
}

bool HdrAttachment::isRunning() const
{
    return m_process && !m_process->hasEnded();
}

void HdrAttachment::waitUntilEnded()
{
    if (m_process)
        m_process->waitUntilEnded();
}

void HdrAttachment::attachTo(PendingOutput &output)
{
    // Needs a started converter: m_process is dereferenced directly.
    const ProcessOutcome outcome = m_process->outcome();
    if (!outcome.succeeded()) {
        const QString said = ConversionFailures::ReasonFrom(outcome.errorOutput);
        refuse(ConversionTexts::GainMapNotEncoded.arg(
            said.isEmpty() ? ConversionTexts::ConverterFailed.arg(outcome.exitCode) : said));
        return;
    }
    const QByteArray photo = readAll(output.descriptor());
    const QByteArray map = readAll(m_output);
    // Both JPEGs are in memory now, so the unnamed files are let go.
    closeFiles();
    QString error;
    const QByteArray file = UltraHdrJpeg::assemble(photo, map, m_metadata, &error);
    if (file.isEmpty()) {
        refuse(error);
        return;
    }
    if (!replaceContents(output.descriptor(), file)) {
        const QString reason = FolderAccess::systemError(errno);
        // The SDR JPEG goes back as it was: the file had room for it before.
        replaceContents(output.descriptor(), photo);
        refuse(reason);
    }
}

void HdrAttachment::refuse(const QString &reason)
{
    // closeFiles() is harmless when the files are already closed.
    m_note = ConversionTexts::HdrNotKept.arg(reason);
    closeFiles();
}

void HdrAttachment::closeFiles()
{
    FolderAccess::closeQuietly(m_input);
    FolderAccess::closeQuietly(m_output);
}
