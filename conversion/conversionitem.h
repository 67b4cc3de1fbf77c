#pragma once

#include "conversion/heifphoto.h"
#include "conversion/pendingoutput.h"
#include "conversion/runningprocess.h"

#include <QString>
#include <QStringList>

#include <memory>

class RunFolder;

// One list item of a conversion run, from the moment its entry is read to its JPEG.
struct ConversionItem
{
    int index = 0; // its position in the list, from 1
    QString inputPath;
    QString outputPath;
    bool numbered = false; // its output got a numbered name, as the run had given out the plain one
    QString argumentText;
    int quality = 0;
    // Its colour profile and XMP for the JPEG, and its size.
    HeifPhoto::Metadata photo;
    // What its converter is expected to need, for deciding how many run at once.
    qint64 memoryNeed = 0;
    // Why it gets no converter at all (its JPEG would be the original itself, it is no regular file...).
    QString refusal;
    bool refused = false;
    std::unique_ptr<RunningProcess> process;
    std::unique_ptr<PendingOutput> output;
    bool finished = false;

    bool isRunning() const { return process && !process->hasEnded(); }

    // Writes the photo's colour profile and XMP into the run's converter folder; the converter arguments
    // that put them into the JPEG. Throws StepFailure when a file cannot be written.
    QStringList writeMetadata(const RunFolder &folder) const;
    void removeMetadata(const RunFolder &folder) const;
    // libheif's reason for not reading the photo; empty when it reads it. Finding it decodes the photo,
    // which takes a while for a large one: the window goes on processing its events meanwhile.
    QString unreadableReason() const;
};
