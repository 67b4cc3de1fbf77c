#pragma once

#include "conversion/gainmapmetadata.h"
#include "conversion/processrunner.h"

#include <QString>

#include <functional>
#include <memory>

class PendingOutput;
class RunningProcess;
struct DecoderHeader;

// Keeps a photo's HDR: once the decoder has sent the gain map (after the pixels), the converter encodes it
// (as a grey PGM, at the photo's quality) into a JPEG of its own beside the photo's converter, and once
// both have ended the two JPEGs become one Ultra HDR JPEG in the output's file. Whatever fails here leaves
// the SDR JPEG as it is, with a note for the details when the photo had a map.
class HdrAttachment
{
public:
    // The map's converter runs as the photo's did (program, environment, limits, the run folder's
    // descriptor), with its input and output in new unnamed files of the run folder.
    HdrAttachment(const ProcessCommand &photoCommand, int runFolderDescriptor, int quality);
    ~HdrAttachment();
    HdrAttachment(const HdrAttachment &) = delete;
    HdrAttachment &operator=(const HdrAttachment &) = delete;

    // Runs when the map's converter ends.
    std::function<void()> onEnded;

    // Starts the map's converter when the decoder sent a map; false when there is nothing to attach
    // (note() says why when the photo had a map).
    bool start(const DecoderHeader &header);
    // start() was called, whatever came of it.
    bool wasTried() const { return m_tried; }
    bool hasStarted() const { return m_started; }
    bool isRunning() const;
    // Blocks until the map's converter has ended (the program's last moments).
    void waitUntilEnded();
    // Once the map's converter has ended: writes the Ultra HDR JPEG into the output's file in place of the
    // SDR one; on any failure the SDR JPEG stays and note() says why.
    void attachTo(PendingOutput &output);

    // "HDR not kept: ..." when the photo had a map that is not in its JPEG; empty otherwise.
    QString note() const { return m_note; }

    // The PGM the converter reads: "P5", the size, 255, the samples.
    static QByteArray pgm(quint32 width, quint32 height, const QByteArray &samples);

private:
    void refuse(const QString &reason);
    void closeFiles();

    ProcessCommand m_command;
    int m_folder = -1;
    int m_input = -1;
    int m_output = -1;
    GainMapMetadata m_metadata;
    std::unique_ptr<RunningProcess> m_process;
    bool m_tried = false;
    bool m_started = false;
    QString m_note;
};
