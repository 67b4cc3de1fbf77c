/*
 * Derives one converter's address-space, wall-clock and processor-time limits from its picture's
 * pixel count and its thread count.
 */
#include "conversion/converterlimits.h"

#include <limits>

ProcessLimits ConverterLimits::forPicture(qint64 pixelCount, int threads) const
{
    // Example with the defaults, 12,000,000 pixels and 4 threads: wall clock 300,000 + 3,000 × 12
    // = 336,000 ms, processor 336 × 4 = 1,344 s.
    const qint64 pixels = pixelCount > 0 ? qMin(pixelCount, maxPixels) : maxPixels;
    const qint64 threadCount = qMax(1, threads);
    ProcessLimits limits;
    limits.addressSpaceBytes = baseBytes + bytesPerPixel * pixels + bytesPerThread * threadCount;
    const qint64 wallClockMs = wallClockBaseMs + wallClockMsPerMegapixel * (pixels / 1'000'000);
    limits.wallClockMs = int(qMin<qint64>(wallClockMs, std::numeric_limits<int>::max()));
    limits.processorSeconds =
        int(qMin<qint64>(wallClockMs / 1000 * threadCount, std::numeric_limits<int>::max()));
    limits.confined = true;
    return limits;
}
