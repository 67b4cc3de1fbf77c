// quillmoor-decoder: reads one HEIF/HEIC photo with libheif for the program, in a process of its own, so
// that a damaged or hostile file can harm nothing but this process.
//
//   quillmoor-decoder [--memory-base BYTES] [--memory-per-pixel BYTES]
//   quillmoor-decoder --version            prints the version of libheif
//
// Descriptor 0: the photo, a regular file open for reading (the only way the photo is read).
// Descriptor 1: the picture as a binary PPM, for the converter ("convert ppm:- ...").
// Descriptor 2: on failure, one line: why, in the user's words (libheif's own where it gives them).
// Descriptor 3: the control socket. Records, each a 4-letter tag, a 4-byte big-endian length, the payload:
//   NOTH  (empty) the file is no HEIF photo: the decoder ends at once (status 0), the converter reads it
//   SIZE  four 4-byte big-endian numbers: width, height (upright, cropped: the JPEG's), maxval of the PPM
//         (255, or 2^bits - 1 for deeper photos, written as 16-bit samples), 1 when it had transparency
//   ICCP  the ICC profile for the JPEG (the photo's own, or one for its nclx colours); absent for sRGB
//   XMP   (with a trailing space) the XMP packet; absent when none
//   EXIF  the Exif as a JPEG APP1 payload ("Exif\0\0", the TIFF data); absent when none
//   PICS  one 4-byte big-endian number: how many pictures the file holds at its top level (a burst, a
//         collection, a stereo pair), its main one among them; absent when it holds one
//   DONE  (empty) the header is complete
// Then it reads one byte from the socket: "G" decodes the picture to descriptor 1, "S" too; anything else
// or the socket's end ends the decoder at once (the program waits for memory there, and may cancel).
// After the pixels, with "G", the photo's gain map (decoder/gainmaprecords.h): GAIN and GMAP when it is
// kept, NOHD (why not) when the photo has one that is not; none for a photo without one. The environment
// variable QUILLMOOR_TEST_IGNORE_TONE_MAP=1 (for tests) makes it read an Apple map as if it had no tone-map
// item. Exit status: 0 done (or not HEIF, or cancelled); 1 the photo cannot be read; 3 a limit was hit.
//
// Before decoding, it lowers its own address-space limit to memory-base + memory-per-pixel x pixels, and
// once libheif has loaded its codec plugins it has shut itself off from the file system (Landlock) and
// from every system call decoding does not need (seccomp: no file or socket can be opened).

#include "decoder/allocationwatch.h"
#include "decoder/channel.h"
#include "decoder/escapeprobe.h"
#include "decoder/failure.h"
#include "decoder/gainmap.h"
#include "decoder/gainmaprecords.h"
#include "decoder/heifsource.h"
#include "decoder/openedphoto.h"
#include "decoder/photoheader.h"
#include "decoder/pixelwriter.h"
#include "decoder/sandbox.h"
#include "decoder/syscallfilter.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

struct Arguments
{
    uint64_t memoryBase = 256ull * 1024 * 1024;
    uint64_t memoryPerPixel = 10;
    bool version = false;
};

std::optional<uint64_t> number(const char *text)
{
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-')
        return std::nullopt;
    return value;
}

std::optional<Arguments> parsed(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--version") {
            arguments.version = true;
            continue;
        }
        const std::optional<uint64_t> value = i + 1 < argc ? number(argv[i + 1]) : std::nullopt;
        if (!value || (name != "--memory-base" && name != "--memory-per-pixel"))
            return std::nullopt;
        (name == "--memory-base" ? arguments.memoryBase : arguments.memoryPerPixel) = *value;
        ++i;
    }
    return arguments;
}

uint64_t memoryLimit(const Arguments &arguments, uint64_t pixels)
{
    if (pixels != 0 && arguments.memoryPerPixel > (UINT64_MAX - arguments.memoryBase) / pixels)
        return UINT64_MAX;
    return arguments.memoryBase + arguments.memoryPerPixel * pixels;
}

std::vector<uint8_t> numberRecord(uint32_t value)
{
    std::vector<uint8_t> payload;
    Channel::appendBigEndian(payload, value);
    return payload;
}

std::vector<uint8_t> sizeRecord(const PhotoHeader &header)
{
    std::vector<uint8_t> payload;
    for (const uint32_t value : {header.width, header.height, header.maxval(), uint32_t(header.hasAlpha)})
        Channel::appendBigEndian(payload, value);
    return payload;
}

// Sends the header; false when the program no longer listens (it cancelled).
bool sendHeader(const PhotoHeader &header)
{
    return Channel::write("SIZE", sizeRecord(header)) &&
           (header.iccProfile.empty() || Channel::write("ICCP", header.iccProfile)) &&
           (header.xmp.empty() || Channel::write("XMP ", header.xmp)) &&
           (header.exif.empty() || Channel::write("EXIF", header.exif)) &&
           (header.pictureCount <= 1 || Channel::write("PICS", numberRecord(header.pictureCount))) &&
           Channel::write("DONE");
}

int decode(const Arguments &arguments)
{
    HeifSource source;
    if (!source.isHeif()) {
        Channel::write("NOTH");
        return 0;
    }
    heif_init(nullptr);
    Sandbox::shutOffFileSystem();
    Sandbox::prepareThreads();
    SyscallFilter::install();
    OpenedPhoto photo(source);
    PhotoHeader header = PhotoHeaders::readPicture(photo.primary());
    header.pictureCount = uint32_t(std::max(photo.pictureCount(), 1));
    // The photo's own mapping is no memory the decoding takes: the limit comes on top of it (how much
    // of the heap is free already at this point depends on how libheif was linked).
    const uint64_t limit = memoryLimit(arguments, header.pixelCount());
    Sandbox::limitAddressSpace(limit > UINT64_MAX - source.size() ? UINT64_MAX : limit + source.size());
    photo.allowBlocksUpTo(limit);
    AllocationWatch::reportFaultsAfterFailedAllocations();
    PhotoHeaders::readMetadata(photo.primary(), header);
    EscapeProbe::runIfAsked();
    if (!sendHeader(header))
        return 0;
    const char answer = Channel::waitForAnswer();
    if (answer != 'G' && answer != 'S')
        return 0;
    Sandbox::startWatchdog(header.pixelCount());
    PixelWriter::write(photo.context(), photo.primary(), header);
    // The pixels are complete: the converter sees their end at once.
    ::close(STDOUT_FILENO);
    if (answer == 'G') {
        const char *ignoreToneMap = std::getenv("QUILLMOOR_TEST_IGNORE_TONE_MAP");
        GainMapRecords::send(GainMaps::read(photo.context(), photo.primary(), header,
                                            ignoreToneMap && std::strcmp(ignoreToneMap, "1") == 0));
    }
    return 0;
}

int failed(Failure failure)
{
    // A codec that failed for want of memory under the limit names no reason of its own.
    if (failure.status == Failure::Unreadable && AllocationWatch::anyFailed())
        failure = {Failure::LimitHit, Reasons::NeedsMoreMemory};
    std::fprintf(stderr, "%s\n", failure.reason.c_str());
    return failure.status;
}

} // namespace

int main(int argc, char **argv)
{
    const std::optional<Arguments> arguments = parsed(argc, argv);
    if (!arguments)
        return failed({Failure::Unreadable, "usage: quillmoor-decoder [--memory-base BYTES] "
                                            "[--memory-per-pixel BYTES] [--version]"});
    if (arguments->version) {
        std::printf("%s\n", heif_get_version());
        return 0;
    }
    // A converter that stops reading ends the writing with an error, not the process with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Sandbox::useOneMallocArena();
    try {
        return decode(*arguments);
    } catch (const Failure &failure) {
        return failed(failure);
    } catch (const std::bad_alloc &) {
        return failed({Failure::LimitHit, Reasons::NeedsMoreMemory});
    } catch (const std::system_error &error) {
        // A thread that cannot be started for want of address space.
        const bool memory = error.code() == std::errc::resource_unavailable_try_again ||
                            error.code() == std::errc::not_enough_memory;
        return failed({memory ? Failure::LimitHit : Failure::Unreadable,
                       memory ? Reasons::NeedsMoreMemory : error.what()});
    } catch (const std::exception &error) {
        return failed({Failure::Unreadable, error.what()});
    }
}
