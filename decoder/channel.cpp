/*
 * Sends length-prefixed records to the program over descriptor 3 and reads its one-byte answers,
 * going on after signal interruptions in both directions.
 */
#include "decoder/channel.h"

#include <cerrno>
#include <unistd.h>

bool writeAll(int descriptor, const void *data, size_t size)
{
    const auto *next = static_cast<const uint8_t *>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as failure too, so the loop cannot spin forever; short writes
        // advance and continue.
        if (written <= 0)
            return false;
        next += written;
        size -= size_t(written);
    }
    return true;
}

namespace Channel {

void appendBigEndian(std::vector<uint8_t> &bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(uint8_t(value >> shift));
}

bool write(const char (&tag)[5], const std::vector<uint8_t> &payload)
{
    // Only the tag's four letters go out, not its NUL; the whole record is built first so it goes
    // out through one writeAll.
    std::vector<uint8_t> record(tag, tag + 4);
    appendBigEndian(record, uint32_t(payload.size()));
    record.insert(record.end(), payload.begin(), payload.end());
    return writeAll(Descriptor, record.data(), record.size());
}

char waitForAnswer()
{
    char answer = 0;
    ssize_t got;
    do
        got = ::read(Descriptor, &answer, 1);
    while (got < 0 && errno == EINTR);
    return got == 1 ? answer : 0;
}

} // namespace Channel
