#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The control socket to the program (descriptor 3). The decoder writes records to it, each a four-letter
// tag, the payload's length as a 4-byte big-endian number, and the payload; then it waits for one byte.
namespace Channel {

constexpr int Descriptor = 3;

// Writes one record; false when the program is no longer listening.
bool write(const char (&tag)[5], const std::vector<uint8_t> &payload = {});
// Waits for the program's answer after the header: "G" (decode the picture, then send its gain map),
// "S" (decode the picture alone), any other byte, or 0 for the socket's end (the conversion was cancelled,
// or the program is gone).
char waitForAnswer();

// Appends a number as 4 bytes, most significant first.
void appendBigEndian(std::vector<uint8_t> &bytes, uint32_t value);

} // namespace Channel

// Writes all the bytes to a descriptor, going on after interruptions; false on any error.
bool writeAll(int descriptor, const void *data, size_t size);
