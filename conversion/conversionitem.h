#pragma once

#include "conversion/hdrattachment.h"
#include "conversion/outputnames.h"
#include "conversion/pendingoutput.h"
#include "conversion/photodecoder.h"
#include "conversion/photofolder.h"
#include "conversion/runningprocess.h"

#include <QString>
#include <QStringList>

#include <memory>

#include <sys/stat.h>

class RunFolder;

// One list item of a conversion run, from the moment its entry is read to its JPEG: its photo is opened,
// read by a decoder process, converted by the converter, and its JPEG put in place in list order.
struct ConversionItem
{
    enum class Stage
    {
        Reading,    // its decoder reads the photo's header
        Ready,      // the header is in: it waits for room to convert
        Converting, // its decoder and converter run
        Ended       // both ended, or it never got that far: its outcome is known
    };

    ConversionItem() = default;
    ~ConversionItem();
    ConversionItem(const ConversionItem &) = delete;
    ConversionItem &operator=(const ConversionItem &) = delete;

    int index = 0; // its position in the list, from 1
    QString inputPath;
    QString outputPath;
    QString argumentText;
    int quality = 0;
    bool keepFileDate = true;
    bool keepHdr = true;
    Stage stage = Stage::Reading;
    // The photo's folder, held open for the item, and the photo opened in it by the program itself (kept
    // open until its converter has it), and its times.
    PhotoFolder photoFolder;
    int photo = -1;
    struct stat photoStatus = {};
    // What its decoder and converter are expected to need, for deciding how many run at once.
    qint64 memoryNeed = 0;
    // Milliseconds from its decoder's start to its end, once it has ended: the wait an item shown late had.
    qint64 endedAfter = -1;
    // Why it gets no converter at all (its JPEG would be the original itself, it is no regular file...).
    QString refusal;
    std::unique_ptr<PhotoDecoder> decoder;
    std::unique_ptr<RunningProcess> process;
    std::unique_ptr<PendingOutput> output;
    // Keeps the photo's HDR (the KeepHdr setting): set when its converter starts, run once it has ended.
    std::unique_ptr<HdrAttachment> hdr;

    // Opens the photo's folder, then the photo in it without following a link and without blocking on a
    // pipe; false, with the refusal set, when it is no regular file or cannot be opened.
    bool openPhoto();
    void closePhoto();
    // Opens the photo again through its descriptor, for a reader of its own from the start (the decoder
    // moved the one it shared); false, with the refusal set, when it cannot.
    bool rewindPhoto();
    void refuse(const QString &reason);
    // Makes its new JPEG file: in the photo's own folder, as held open, when beside the original, else in
    // the folder outputPath names; false, with the refusal set, when it cannot, or when the name it will
    // get is the photo itself.
    bool createOutput(bool besideOriginal);
    // Its outcome is known: it takes no more time.
    void end();

    // It holds a converter slot: its decoder or converter is at work, or waits to convert.
    bool isRunning() const { return stage != Stage::Ended && (decoder || process); }
    // The converter reads the photo itself: it is no HEIF picture.
    bool isDirect() const { return decoder && decoder->header().notHeif; }
    // The decoder failed, or both ended (and its gain map was attached): moves the stage on; true when it
    // changed.
    bool update();
    // How long it has taken so far, from its decoder's start; up to its end once it has ended.
    qint64 elapsed() const;

    // Puts its complete JPEG in place under the name the run gives it (placedPath), with its photo's file
    // times when it keeps them; false with the reason in output->error(). *takenBy says what held the plain
    // name when the JPEG got a numbered one.
    bool putInPlace(OutputNames &names, QString *placedPath, OutputNames::TakenBy *takenBy = nullptr);

    // Why it gave no JPEG, in the user's words; empty when its converter succeeded.
    QString failureReason() const;

    // Writes the photo's colour profile, XMP and Exif into the run's folder; the converter arguments that
    // put them into the JPEG. Throws StepFailure when a file cannot be written.
    QStringList writeMetadata(const RunFolder &folder) const;
    void removeMetadata(const RunFolder &folder) const;

private:
    // Starts its gain map's converter once its decoder has ended well.
    void startHdr();
    // Once its decoder and converter have ended well: finishes attaching its gain map; true while the map's
    // converter still runs.
    bool attachingHdr();
};
