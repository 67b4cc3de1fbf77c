/*
 * Serves libheif's reads from a 64 KiB window of the file kept in memory, refilled at the current
 * position whenever a read falls outside it. readInto() hands libheif a table of callbacks that
 * reach this object through its pointer, with the position kept here.
 */
#include "conversion/heiffilereader.h"

#include <libheif/heif.h>

#include <cstring>

namespace {

constexpr qint64 WindowSize = 64 * 1024;

} // namespace

HeifFileReader::HeifFileReader(const QString &path) : m_file(path)
{
    // Unbuffered because the window already buffers; m_size stays 0 when opening fails.
    if (m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_size = m_file.size();
}

bool HeifFileReader::read(char *data, qint64 size)
{
    // A read larger than the window goes straight to the file.
    if (size > WindowSize)
        return m_file.seek(m_position) && m_file.read(data, size) == size;
    // A window at 0 holding 65536 bytes cannot serve 8 bytes at 65530, so it is refilled from
    // 65530; near the end the window is shorter, and too few bytes fail the read.
    if (m_position < m_windowStart || m_position + size > m_windowStart + m_window.size()) {
        if (!m_file.seek(m_position))
            return false;
        m_window = m_file.read(WindowSize);
        m_windowStart = m_position;
        if (m_window.size() < size)
            return false;
    }
    std::memcpy(data, m_window.constData() + (m_position - m_windowStart), size_t(size));
    return true;
}

heif_error HeifFileReader::readInto(heif_context *context)
{
    // Set field by field: newer libheif versions add callbacks that stay unused (null) here.
    static const heif_reader api = [] {
        heif_reader callbacks{};
        callbacks.reader_api_version = 1;
        callbacks.get_position = [](void *self) -> int64_t {
            return static_cast<HeifFileReader *>(self)->m_position;
        };
        callbacks.read = [](void *data, size_t size, void *self) -> int {
            auto *reader = static_cast<HeifFileReader *>(self);
            if (!reader->read(static_cast<char *>(data), qint64(size)))
                return 1;
            // The position advances only after a whole read succeeded; a nonzero return means
            // failure.
            reader->m_position += qint64(size);
            return 0;
        };
        callbacks.seek = [](int64_t position, void *self) -> int {
            auto *reader = static_cast<HeifFileReader *>(self);
            if (position < 0 || position > reader->m_size)
                return 1;
            reader->m_position = position;
            return 0;
        };
        // The whole file is already there, so any size up to it counts as reached at once.
        callbacks.wait_for_file_size = [](int64_t size, void *self) {
            return size > static_cast<HeifFileReader *>(self)->m_size
                       ? heif_reader_grow_status_size_beyond_eof
                       : heif_reader_grow_status_size_reached;
        };
        return callbacks;
    }();
    return heif_context_read_from_reader(context, &api, this, nullptr);
}
