#include "decoder/heifsource.h"

#include "decoder/failure.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PhotoDescriptor = 0;
// libheif's check needs the file-type box: 12 bytes at least, and it is never longer than this in
// practice (a few dozen brands).
constexpr size_t MinimumHeifSize = 12;
constexpr size_t FileTypeWindow = 4096;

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
    const int length = int(std::min(m_size, FileTypeWindow));
    switch (heif_check_filetype(m_data, length)) {
    case heif_filetype_no:
        return false;
    case heif_filetype_yes_supported:
        return true;
    default:
        // A general brand first (mif1) or one libheif does not name: the compatible brands decide.
        return heif_has_compatible_filetype(m_data, length).code == heif_error_Ok;
    }
}
