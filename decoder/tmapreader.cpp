#include "decoder/tmapreader.h"

#include "decoder/bigendian.h"

namespace {

constexpr uint8_t MultiChannelFlag = 0x80;
constexpr uint8_t BackwardDirectionFlag = 0x04;
constexpr uint8_t CommonDenominatorFlag = 0x08;
// Version byte, two versions, flags, two headrooms, five values of one channel.
constexpr size_t OneChannelSize = 1 + 2 + 2 + 1 + 2 * 8 + 5 * 8;

// Reads the fraction at *offset and moves past it; false for a zero denominator.
bool take(const uint8_t *data, size_t &offset, Fraction &fraction)
{
    fraction.numerator = int32_t(readBigEndian(data + offset));
    fraction.denominator = readBigEndian(data + offset + 4);
    offset += 8;
    return fraction.denominator != 0;
}

} // namespace

namespace TmapReader {

std::optional<GainMapValues> read(const uint8_t *data, size_t size)
{
    if (size != OneChannelSize || data[0] != 0)
        return std::nullopt;
    const unsigned minimumVersion = unsigned(data[1]) << 8 | data[2];
    const uint8_t flags = data[5];
    if (minimumVersion != 0 || (flags & (MultiChannelFlag | BackwardDirectionFlag | CommonDenominatorFlag)))
        return std::nullopt;
    GainMapValues values;
    size_t offset = 6;
    for (Fraction *fraction : {&values.baseHeadroom, &values.alternateHeadroom, &values.gainMapMin,
                               &values.gainMapMax, &values.gamma, &values.offsetSdr, &values.offsetHdr}) {
        if (!take(data, offset, *fraction))
            return std::nullopt;
    }
    // Headrooms and gamma are unsigned in the record.
    if (values.gamma.numerator <= 0 || values.baseHeadroom.numerator < 0 ||
        values.alternateHeadroom.numerator < 0 ||
        values.alternateHeadroom.value() <= values.baseHeadroom.value())
        return std::nullopt;
    return values;
}

} // namespace TmapReader
