/*
 * ConversionItem's methods carry one photo from its opening to a JPEG on disk. openPhoto holds a
 * descriptor that the later steps rely on: createOutput compares the new JPEG's name against it by
 * device and inode, and rewindPhoto reopens it. update moves Reading to Ready, and each stage
 * still at work to Ended. refuse and end both leave the item Ended with its photo closed.
 * failureReason looks at the refusal first, then the decoder, then the converter's outcome.
 */
#include "conversion/conversionitem.h"

#include "conversion/conversionfailures.h"
#include "conversion/conversiontexts.h"
#include "conversion/metadataarguments.h"
#include "conversion/outputnames.h"
#include "conversion/runfolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

// Closes the photo of an item dropped before refuse or end ran.
ConversionItem::~ConversionItem()
{
    closePhoto();
}

bool ConversionItem::openPhoto()
{
    // Non-blocking: a pipe put in the photo's place must not hang the run in open().
    photo = photoFolder.open(inputPath) ? photoFolder.openPhoto() : -1;
    if (photo < 0) {
        // ELOOP is what opening a link without following it gives. Both errors are told as "no
        // regular file"; any other error is told with the system's message.
        refuse(errno == ELOOP || errno == ENXIO
                   ? ConversionTexts::NotARegularFile
                   : ConversionTexts::PhotoNotOpened.arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // fstat checks the descriptor already opened, so the check is about the very file the decoder
    // will read, not whatever the name points at later.
    if (::fstat(photo, &photoStatus) != 0 || !S_ISREG(photoStatus.st_mode)) {
        refuse(ConversionTexts::NotARegularFile);
        return false;
    }
    if (photoStatus.st_size == 0) {
        refuse(ConversionTexts::EmptyFile);
        return false;
    }
    ::fcntl(photo, F_SETFL, ::fcntl(photo, F_GETFL) & ~O_NONBLOCK);
    return true;
}

void ConversionItem::closePhoto()
{
    if (photo >= 0)
        ::close(photo);
    photo = -1;
}

bool ConversionItem::rewindPhoto()
{
    // Opening /proc/self/fd/N reopens the same file, whatever its name now points at, with a new
    // offset at 0. The shared descriptor's offset was moved by the decoder.
    const QByteArray own = "/proc/self/fd/" + QByteArray::number(photo);
    const int fresh = photo >= 0 ? ::open(own.constData(), O_RDONLY | O_CLOEXEC) : -1;
    if (fresh < 0) {
        refuse(ConversionTexts::PhotoNotOpened.arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    closePhoto();
    photo = fresh;
    return true;
}

void ConversionItem::refuse(const QString &reason)
{
    // failureReason returns this refusal ahead of anything the decoder or converter says.
    refusal = reason;
    end();
    closePhoto();
    if (decoder)
        decoder->cancel();
}

void ConversionItem::end()
{
    // endedAfter is set only on the first end, so later calls do not change the time already kept.
    if (stage != Stage::Ended && decoder)
        endedAfter = decoder->elapsed();
    stage = Stage::Ended;
    closePhoto();
}

bool ConversionItem::createOutput(bool besideOriginal)
{
    output = std::make_unique<PendingOutput>();
    const QString path = QFileInfo(outputPath).absoluteFilePath();
    if (!(besideOriginal ? output->create(photoFolder.descriptor(), path) : output->create(path))) {
        refuse(output->error());
        return false;
    }
    // A listed JPEG would be written over itself: re-encoded at the slider's quality, its original lost.
    struct stat named = {};
    // For example, a listed "a.jpg" written beside its original gets the output name "a.jpg" too.
    // The name is looked up in the output's folder and matches the photo's device and inode, so it
    // is refused.
    if (::fstatat(output->folderDescriptor(), QFile::encodeName(QFileInfo(path).fileName()).constData(),
                  &named, 0) == 0 &&
        named.st_dev == photoStatus.st_dev && named.st_ino == photoStatus.st_ino) {
        output->discard();
        refuse(ConversionTexts::OutputIsOriginal);
        return false;
    }
    return true;
}

qint64 ConversionItem::elapsed() const
{
    if (stage == Stage::Ended && endedAfter >= 0)
        return endedAfter;
    return decoder ? decoder->elapsed() : 0;
}

bool ConversionItem::update()
{
    switch (stage) {
    case Stage::Reading:
        // A header that came with a failure reason does not make the item Ready. The item waits
        // for its decoder to end, then ends.
        if (decoder->headerReady() && decoder->failureReason().isEmpty()) {
            stage = Stage::Ready;
            return true;
        }
        if (decoder->hasEnded()) {
            end();
            return true;
        }
        return false;
    case Stage::Ready:
        // A decoder waiting to be told to go ends only when something went wrong.
        if (!isDirect() && decoder->hasEnded()) {
            end();
            return true;
        }
        return false;
    case Stage::Converting:
        startHdr();
        // The item ends only when the converter and decoder have ended and no gain-map converter
        // is still running.
        if (process->hasEnded() && decoder->hasEnded() && !attachingHdr()) {
            end();
            return true;
        }
        return false;
    case Stage::Ended:
        return false;
    }
    return false;
}

void ConversionItem::startHdr()
{
    // The map's converter starts once the decoder has sent the map, beside the photo's converter.
    if (!hdr || hdr->wasTried() || !decoder->hasEnded() || !decoder->failureReason().isEmpty() ||
        (process->hasEnded() && !process->outcome().succeeded()))
        return;
    // Whoever waits for its converter waits for the map's too.
    hdr->onEnded = [this] {
        if (process->onEnded)
            process->onEnded();
    };
    hdr->start(decoder->header());
}

bool ConversionItem::attachingHdr()
{
    // Returns false when there is no map to attach or the item already failed, so update can end
    // the item.
    if (!hdr || !hdr->hasStarted() || !failureReason().isEmpty())
        return false;
    if (hdr->isRunning())
        return true;
    hdr->attachTo(*output);
    return false;
}

QString ConversionItem::failureReason() const
{
    if (!refusal.isEmpty() || (!decoder && !process))
        return refusal;
    // A decoder that failed says why, unless it only stopped because its converter had stopped reading.
    const QString decoderReason = decoder ? decoder->failureReason() : QString();
    // A broken pipe means the converter stopped reading first, so the converter's outcome is
    // checked for the real reason.
    if (!decoderReason.isEmpty() && !decoder->endedByBrokenPipe())
        return decoderReason;
    if (!process)
        return decoderReason.isEmpty() ? ConversionTexts::DecoderSaidNothing : decoderReason;
    const ProcessOutcome outcome = process->outcome();
    if (!outcome.started)
        return ConversionTexts::ConverterNotStarted.arg(outcome.startError);
    // Past its wall-clock time, or its processor time, which the system ends with SIGXCPU.
    if (outcome.timedOut || (outcome.crashed && outcome.exitCode == SIGXCPU))
        return ConversionTexts::ConverterTooSlow;
    if (outcome.crashed)
        return ConversionTexts::ConverterStopped.arg(outcome.exitCode);
    if (outcome.exitCode != 0) {
        const QString said = ConversionFailures::ReasonFrom(outcome.errorOutput);
        // A file that libheif did not take for HEIF and the converter read nothing from either (or has no
        // coder for): libheif's word says more than the converter's "no images defined".
        if (isDirect() && (said.startsWith(ConversionTexts::NoImagesDefined) ||
                           said.startsWith(ConversionTexts::NoDecodeDelegate)))
            return ConversionTexts::NotHeifPicture;
        // When the converter exits non-zero and its error output gives no reason, the exit code is
        // reported instead.
        return said.isEmpty() ? ConversionTexts::ConverterFailed.arg(outcome.exitCode) : said;
    }
    // The converter exited with 0: the decoder's reason stands, which is empty when neither of
    // them failed.
    return decoderReason;
}

bool ConversionItem::putInPlace(OutputNames &names, QString *placedPath, OutputNames::TakenBy *takenBy)
{
    if (keepFileDate) {
        // Access time first, then modification time, both taken from the photo when it was opened.
        const timespec times[2] = {photoStatus.st_atim, photoStatus.st_mtim};
        output->setFileTimes(times);
    }
    return names.place(*output, QFileInfo(outputPath).absoluteFilePath(), placedPath, takenBy);
}

QStringList ConversionItem::writeMetadata(const RunFolder &folder) const
{
    if (!decoder || isDirect())
        return {};
    const DecoderHeader &header = decoder->header();
    // An empty part leaves its path empty, so forFiles gets no file for it.
    QString files[3];
    const QString names[3] = {MetadataArguments::iccFileName(index), MetadataArguments::xmpFileName(index),
                              MetadataArguments::exifFileName(index)};
    const QByteArray *contents[3] = {&header.iccProfile, &header.xmp, &header.exif};
    for (int i = 0; i < 3; ++i) {
        if (contents[i]->isEmpty())
            continue;
        folder.writeFile(names[i], *contents[i], false);
        files[i] = folder.descriptorPath(names[i]);
    }
    return MetadataArguments::forFiles(files[0], files[1], files[2]);
}

void ConversionItem::removeMetadata(const RunFolder &folder) const
{
    // All three names are removed, including any that writeMetadata skipped because that part was
    // empty.
    for (const QString &name : {MetadataArguments::iccFileName(index), MetadataArguments::xmpFileName(index),
                                MetadataArguments::exifFileName(index)})
        folder.removeFile(name);
}
