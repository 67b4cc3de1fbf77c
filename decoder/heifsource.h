#pragma once

#include <cstddef>
#include <cstdint>

// The photo as the program hands it over: a regular file open for reading on descriptor 0. It is mapped
// into memory privately (copy-on-write), so that the item gate can hide parts of it from libheif without
// touching the file; nothing else reads it, and no path is ever opened.
class HeifSource
{
public:
    // Maps descriptor 0; throws Failure when it is no regular file or cannot be mapped.
    HeifSource();
    ~HeifSource();
    HeifSource(const HeifSource &) = delete;
    HeifSource &operator=(const HeifSource &) = delete;

    // Whether the first bytes are a HEIF file-type box with a brand libheif reads. A file too short to
    // hold one (an empty file, a few bytes of text) is no HEIF photo.
    bool isHeif() const;

    uint8_t *data() { return m_data; }
    const uint8_t *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
};
