#pragma once

#include "conversion/processrunner.h"

#include <QtGlobal>

// The limits one converter process runs under, sized from the picture it is given: an address space with
// room for its libraries, its threads and the picture's pixels, processor time and wall-clock time that
// grow with the picture's size, no core file and no new privileges.
struct ConverterLimits
{
    // Address space: the libraries and ImageMagick's own caches (its policy keeps the pixel cache in memory
    // up to 256 MiB and maps up to 512 MiB more; larger pictures go to the run folder's disk), so much per
    // pixel on top, and so much for every thread (its stack and its allocator's arena).
    qint64 baseBytes = 1024LL * 1024 * 1024;
    qint64 bytesPerPixel = 8;
    qint64 bytesPerThread = 80LL * 1024 * 1024;
    // A picture whose size the converter finds out itself (a file that is no HEIF picture) counts as the
    // largest its policy lets it read.
    qint64 maxPixels = 200'000'000;
    // Wall-clock time; the processor time is the same for each of its threads.
    int wallClockBaseMs = 300'000;
    int wallClockMsPerMegapixel = 3'000;

    // The limits for a picture of that many pixels (0 or less when unknown) converted with that many threads.
    ProcessLimits forPicture(qint64 pixelCount, int threads) const;
};
