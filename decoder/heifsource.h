#pragma once

#include <cstddef>
#include <cstdint>

// The photo as the program hands it over: a regular file open for reading on descriptor 0, mapped into
// memory for libheif to read without a copy. The mapping is private: the few bytes the item gate changes
// (zero) stay in this process, the file is never written; no path is ever opened.
class HeifSource
{
public:
    // Maps descriptor 0; throws Failure when it is no regular file or cannot be mapped.
    HeifSource();
    ~HeifSource();
    HeifSource(const HeifSource &) = delete;
    HeifSource &operator=(const HeifSource &) = delete;

    // Whether the file begins with a file-type box with a brand libheif reads, by libheif's own check on
    // the whole box. A file too short to hold one (an empty file, a few bytes of text) is no HEIF photo.
    // Throws Failure for a compact HEIF file when this libheif does not read such files.
    bool isHeif() const;

    // Sets bytes of the mapping to 0 (only the pages they are on become writable copies); false when the
    // range is outside the file or the pages cannot be copied.
    bool zero(size_t offset, size_t size);

    const uint8_t *data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    uint8_t *m_data = nullptr;
    size_t m_size = 0;
};
