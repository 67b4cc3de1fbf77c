#pragma once

#include "conversion/decoderheader.h"
#include "conversion/processrunner.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;
class RunningProcess;

// The limits one decoder process runs under.
struct DecoderLimits
{
    // Address space: a base for the libraries and the photo's headers, and so much per pixel of the photo
    // (the decoder lowers its own limit to this once it knows the size). 8-bit photos need 4 to 6 bytes a
    // pixel, 10- and 12-bit photos without chroma subsampling about 17.
    qint64 baseBytes = 256 * 1024 * 1024;
    qint64 bytesPerPixel = 20;
    // The most pixels a photo may have; sets the limit the decoder starts with.
    qint64 maxPixels = 200'000'000;
    int processorSeconds = 300;
    // Wall-clock time for the headers, and for the decoding once it was told to go.
    int headerMs = 30'000;
    int decodeBaseMs = 120'000;
    int decodeMsPerMegapixel = 2'000;
};

// One photo read by a decoder process of its own: the program never parses a photo itself. The decoder gets
// the photo as an open file, tells its size, colour profile and metadata, waits to be told to go, and
// then writes the pixels (a PPM stream) into a pipe that the converter reads as its standard input. A
// decoder that crashes, hits a limit or runs past its time fails only its own photo.
class PhotoDecoder
{
public:
    PhotoDecoder();
    ~PhotoDecoder();

    // The version of libheif the decoder reads photos with ("1.19.7"), asked of the decoder; "unknown" when
    // it does not answer.
    static QString libheifVersion(const QString &program);
    PhotoDecoder(const PhotoDecoder &) = delete;
    PhotoDecoder &operator=(const PhotoDecoder &) = delete;

    // Starts the decoder on the photo's open descriptor (which it hands on, and does not close); false, with
    // the reason in failureReason(), when it cannot start.
    bool start(const QString &program, int photoDescriptor, const DecoderLimits &limits);
    // Runs when the header is complete and when the decoder ends.
    std::function<void()> onChange;

    bool headerReady() const { return m_reader.header().complete; }
    const DecoderHeader &header() const { return m_reader.header(); }
    // The read end of the pixel pipe, handed over for the converter's standard input: the caller closes it
    // once the converter has it.
    int takePixels();
    int pixelsDescriptor() const { return m_pixels; }
    // Tells the decoder to decode (and then to send the photo's gain map, when asked), or to leave
    // without decoding.
    void go(bool withGainMap = true);
    void cancel();

    bool hasEnded() const;
    qint64 elapsed() const;
    // Why the photo could not be read, in the user's words; empty while it runs and when it succeeded. A
    // decoder ended by a broken pipe (its converter stopped first) has no reason of its own.
    QString failureReason() const;
    bool endedByBrokenPipe() const;
    // The decoder process, for the program's last moments when the window has gone.
    RunningProcess &process() { return *m_process; }

private:
    void readHeader();
    void closeControl();

    std::unique_ptr<RunningProcess> m_process;
    DecoderHeaderReader m_reader;
    int m_control = -1;
    int m_pixels = -1;
    DecoderLimits m_limits;
    bool m_told = false;
    QString m_startFailure;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QObject m_watcher;
};
