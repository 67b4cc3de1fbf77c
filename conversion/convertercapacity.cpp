#include "conversion/convertercapacity.h"

#include <QFile>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace ConverterCapacity {

namespace {

constexpr qint64 GainMapBytesPerPixel = 2;

constexpr qint64 BytesPerPixel = 8;
constexpr qint64 ConverterBase = 64 * 1024 * 1024;
// Chroma planes at up to 16 bits, and the RGB pixels at up to 16 bits a channel.
constexpr qint64 DecoderBytesPerPixel = 9;
constexpr qint64 DecoderBase = 32 * 1024 * 1024;

// What the system can give without swapping, from the kernel's own estimate.
qint64 systemMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    while (!meminfo.atEnd()) {
        const QByteArray line = meminfo.readLine();
        if (line.startsWith("MemAvailable:")) {
            // "MemAvailable:   12345678 kB"
            const QList<QByteArray> fields = line.simplified().split(' ');
            bool ok = false;
            const qint64 kilobytes = fields.value(1).toLongLong(&ok);
            return ok ? kilobytes * 1024 : -1;
        }
    }
    return -1;
}

MemorySource g_memorySource = systemMemory;

} // namespace

int usableCores()
{
#ifdef Q_OS_LINUX
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof(cores), &cores) == 0)
        return qMax(1, CPU_COUNT(&cores));
#endif
    return qMax(1, QThread::idealThreadCount());
}

qint64 availableMemory()
{
    return g_memorySource();
}

void setMemorySource(MemorySource source)
{
    g_memorySource = source ? source : systemMemory;
}

qint64 memoryFor(qint64 pixelCount)
{
    return qMax<qint64>(0, pixelCount) * BytesPerPixel + ConverterBase;
}

qint64 decoderMemoryFor(qint64 pixelCount)
{
    return qMax<qint64>(0, pixelCount) * DecoderBytesPerPixel + DecoderBase;
}

qint64 gainMapMemoryFor(qint64 pixelCount)
{
    // A quarter of the pixels, about 7 bytes each between the decoder's planes and the program's copies,
    // and the SDR and finished JPEGs read back (under a byte a pixel): 2 bytes a pixel of the photo.
    return qMax<qint64>(0, pixelCount) * GainMapBytesPerPixel;
}

int converterSlots(int requested)
{
    return requested >= 1 ? requested : usableCores();
}

} // namespace ConverterCapacity
