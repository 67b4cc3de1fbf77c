#pragma once

#include <cstddef>
#include <cstdint>

// The number written in the bytes given, most significant first (at most four bytes).
inline uint32_t readBigEndian(const uint8_t *bytes, size_t length = 4)
{
    uint32_t value = 0;
    for (size_t i = 0; i < length; ++i)
        value = value << 8 | bytes[i];
    return value;
}
