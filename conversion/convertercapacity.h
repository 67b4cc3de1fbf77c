#pragma once

#include <QtGlobal>

// How many converters may run at once: one per core the program may use, as long as their photos fit
// in the memory that is free.
namespace ConverterCapacity {

// The cores this program may run on (its CPU affinity), at least 1.
int usableCores();
// The memory the system can give without swapping, in bytes; -1 when it cannot tell.
qint64 availableMemory();
// Where availableMemory() gets its figure: the system's (/proc/meminfo) unless a test sets a source of its
// own; nullptr sets the system's back.
using MemorySource = qint64 (*)();
void setMemorySource(MemorySource source);
// What one converter needs for a photo of that many pixels (0 when unknown): its pixels at 16 bits a
// channel, RGBA, and the converter's own base.
qint64 memoryFor(qint64 pixelCount);
// What the photo's decoder needs beside it: the decoded planes and the pixels it hands on.
qint64 decoderMemoryFor(qint64 pixelCount);
// What keeping a photo's HDR adds while its converter runs: its gain map (at most a quarter of its pixels,
// one byte each) decoded by the decoder and held by the program, and the map's converter after it.
qint64 gainMapMemoryFor(qint64 pixelCount);

// The number of converters for a run: the requested number when it is 1 or more, else one per usable core.
int converterSlots(int requested);

} // namespace ConverterCapacity
