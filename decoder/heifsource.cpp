#include "decoder/heifsource.h"

#include "decoder/bigendian.h"

#include "decoder/failure.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PhotoDescriptor = 0;
// libheif's check needs the file-type box: 12 bytes at least.
constexpr size_t MinimumHeifSize = 12;
// A file-type box is checked as far as it goes up to this: a quarter of a million brands. Real files list
// a few dozen; a file that hides its brand further is read by no one.
constexpr size_t MaximumFileTypeBox = 1024 * 1024;

// The bytes of the file-type box at the start of the file, as far as its size says (0: to the end of the
// file; 1: a 64-bit size, which no file-type box needs), within the file and the bound.
int fileTypeBoxLength(const uint8_t *file, size_t size)
{
    const uint32_t declared = readBigEndian(file);
    const size_t length = declared > 1 ? declared : size;
    return int(std::min({length, size, MaximumFileTypeBox}));
}

// A compact HEIF file (a 'mini' box in place of the 'meta' box) has the brand mif3.
bool isCompact(const uint8_t *box, int length)
{
    return heif_read_main_brand(box, length) == heif_brand2_mif3 ||
           heif_has_compatible_brand(box, length, "mif3") == 1;
}

// Whether this libheif reads compact files: its own brand check accepts a file-type box of mif3 alone.
bool libheifReadsCompactFiles()
{
    static const char compactBox[] = "\0\0\0\x14"
                                     "ftypmif3\0\0\0\0mif3";
    return heif_has_compatible_filetype(reinterpret_cast<const uint8_t *>(compactBox),
                                        int(sizeof compactBox - 1))
               .code == heif_error_Ok;
}

} // namespace

HeifSource::HeifSource()
{
    struct stat status
    {
    };
    if (fstat(PhotoDescriptor, &status) != 0 || !S_ISREG(status.st_mode))
        throw Failure{Failure::Unreadable, "the photo is not a regular file"};
    m_size = size_t(status.st_size);
    if (m_size == 0)
        return;
    void *mapped = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, PhotoDescriptor, 0);
    if (mapped == MAP_FAILED)
        throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    m_data = static_cast<uint8_t *>(mapped);
}

HeifSource::~HeifSource()
{
    if (m_data)
        munmap(m_data, m_size);
}

bool HeifSource::zero(size_t offset, size_t size)
{
    if (offset > m_size || size > m_size - offset)
        return false;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t start = offset / page * page;
    if (mprotect(m_data + start, offset + size - start, PROT_READ | PROT_WRITE) != 0)
        return false;
    std::memset(m_data + offset, 0, size);
    return true;
}

bool HeifSource::isHeif() const
{
    if (m_size < MinimumHeifSize)
        return false;
    // libheif's own check, on the whole box: a brand it reads may come after a thousand others.
    const int length = fileTypeBoxLength(m_data, m_size);
    const heif_filetype_result type = heif_check_filetype(m_data, length);
    if (type == heif_filetype_no)
        return false;
    if (isCompact(m_data, length) && !libheifReadsCompactFiles())
        throw Failure{Failure::Unreadable, Reasons::UnreadCompactHeif};
    // A general brand first (mif1) or one libheif does not name: the compatible brands decide.
    return type == heif_filetype_yes_supported ||
           heif_has_compatible_filetype(m_data, length).code == heif_error_Ok;
}
