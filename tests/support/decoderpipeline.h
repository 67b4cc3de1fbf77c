#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// One run of quillmoor-decoder and what it reported.
struct DecoderRun
{
    // The records of the control socket, in order: the tag ("SIZE", "XMP "...) and the payload.
    QList<std::pair<QByteArray, QByteArray>> records;
    // The exit status; -1 when a signal ended the decoder (then signal names it).
    int exitStatus = -1;
    int signal = 0;
    QByteArray errorOutput;
    // What it wrote on its pixel output (DecoderPipeline::decode only).
    QByteArray pixels;

    QStringList tags() const;
    // The payload of the first record with the tag; empty when there is none.
    QByteArray record(const char *tag) const;
    // The SIZE record's numbers: width, height, maxval, 1 with transparency; empty when there is none.
    QList<quint32> size() const;
};

// The decoder run alone as the conversion run starts it (the photo open on its descriptor 0, its records on
// a socket on descriptor 3, no core file and no new privileges), and photos converted through the run.
namespace DecoderPipeline {

// The decoder the build made.
QString decoderPath();

// Runs the decoder alone and answers its header with the byte given ('G' decodes; 0 closes the socket
// without an answer); its pixels are kept. An address-space limit other than 0 is set on it from the
// start, as the program sets a generous one.
DecoderRun decode(const QString &photo, const QStringList &arguments = {}, char answer = 'G',
                  quint64 addressSpace = 0);

// Converts the photo through the conversion run itself, as the window starts it, at that quality into
// the JPEG given; true when the run said "Done.". The decoder's header report goes to run when one is
// given (its error output then also carries a message of the run that was not "Done."). keepHdr is the
// KeepHdr setting, on by default as for users.
bool convert(const QString &photo, int quality, const QString &jpeg, DecoderRun *run = nullptr,
             bool keepHdr = true);

} // namespace DecoderPipeline
