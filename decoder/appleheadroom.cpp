/*
 * Finds how far an Apple gain map brightens, its headroom H, and re-codes the map for the JPEG
 * with it. headroom takes the first XMP packet in which fromXmp finds a number, else fromMakerTags
 * on the two rationals that makerTags reads with rationalAt. recodeTable and values must get the
 * same H: the table turns each stored code into log2 gain over log2 H, and values says the map
 * spans 0 to log2 H.
 */
#include "decoder/appleheadroom.h"

#include "decoder/bigendian.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char MakerNoteHeader[] = "Apple iOS";
// "Apple iOS\0", a 2-byte version, "MM": then the entries.
constexpr size_t EntriesOffset = 14;
constexpr uint16_t SignedRational = 10;
constexpr uint16_t Rational = 5;
constexpr uint32_t Micro = 1'000'000;

// The number in an attribute (name="3.2") or an element (<name>3.2</name>) right after the name.
std::optional<double> numberAfter(const std::string &xmp, size_t position)
{
    // Skips the quote, equals sign, closing bracket or spaces between the name and its number, so
    // name="3.2" and <name>3.2</name> both reach the 3.
    while (position < xmp.size() && (xmp[position] == '"' || xmp[position] == '\'' || xmp[position] == '=' ||
                                     xmp[position] == '>' || xmp[position] == ' '))
        ++position;
    if (position >= xmp.size())
        return std::nullopt;
    const char *start = xmp.c_str() + position;
    char *end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A rational entry's value; none for another type or an offset outside the note.
std::optional<double> rationalAt(const uint8_t *data, size_t size, const uint8_t *entry)
{
    const uint16_t type = uint16_t(readBigEndian(entry + 2, 2));
    const uint32_t offset = readBigEndian(entry + 8, 4);
    // An entry is tag, type, count, then a 4-byte offset from the note's start. Only a single
    // rational is read, and testing size - offset after offset > size avoids overflow.
    if ((type != SignedRational && type != Rational) || readBigEndian(entry + 4, 4) != 1 || offset > size ||
        size - offset < 8)
        return std::nullopt;
    const uint32_t numerator = readBigEndian(data + offset, 4);
    const uint32_t denominator = readBigEndian(data + offset + 4, 4);
    if (denominator == 0)
        return std::nullopt;
    if (type == SignedRational)
        return double(int32_t(numerator)) / double(int32_t(denominator));
    return double(numerator) / double(denominator);
}

double inverseRec709(double v)
{
    return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

Fraction micro(double value)
{
    return {int32_t(std::lround(value * Micro)), Micro};
}

} // namespace

namespace AppleHeadroom {

std::optional<double> fromXmp(const std::string &xmp)
{
    static const std::string name = "HDRGainMapHeadroom";
    // Only the first occurrence is tried.
    const size_t found = xmp.find(name);
    if (found == std::string::npos)
        return std::nullopt;
    return numberAfter(xmp, found + name.size());
}

MakerTags makerTags(const uint8_t *data, size_t size)
{
    MakerTags tags;
    // The 10-byte compare includes the header's NUL.
    if (size < EntriesOffset + 2 || std::memcmp(data, MakerNoteHeader, sizeof MakerNoteHeader) != 0 ||
        data[12] != 'M' || data[13] != 'M')
        return tags;
    const uint32_t count = readBigEndian(data + EntriesOffset, 2);
    // Refuses counts whose 12-byte entries would run past the note: a 40-byte note holds at most
    // (40 - 16) / 12 = 2.
    if ((size - EntriesOffset - 2) / 12 < count)
        return tags;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + EntriesOffset + 2 + 12 * i;
        const uint16_t tag = uint16_t(readBigEndian(entry, 2));
        if (tag == 33)
            tags.tag33 = rationalAt(data, size, entry);
        else if (tag == 48)
            tags.tag48 = rationalAt(data, size, entry);
    }
    return tags;
}

double fromMakerTags(double tag33, double tag48)
{
    double stops = 0;
    if (tag33 < 1.0)
        stops = tag48 <= 0.01 ? -20.0 * tag48 + 1.8 : -0.101 * tag48 + 1.601;
    else
        stops = tag48 <= 0.01 ? -70.0 * tag48 + 3.0 : -0.303 * tag48 + 2.303;
    // Negative stops are raised to 0, giving H = 1, which headroom rejects. Example: tag33 0.5 and
    // tag48 0.005 give 1.8 - 0.1 = 1.7 stops, so H is about 3.25.
    return std::pow(2.0, std::max(stops, 0.0));
}

std::optional<double> headroom(const std::vector<std::string> &xmpPackets, const MakerTags &tags)
{
    std::optional<double> found;
    for (const std::string &xmp : xmpPackets) {
        found = fromXmp(xmp);
        if (found)
            break;
    }
    if (!found && tags.tag33 && tags.tag48)
        found = fromMakerTags(*tags.tag33, *tags.tag48);
    // Keeps H in (1, 1e6]; the negated comparison also turns away NaN.
    if (!found || !(*found > 1.0) || *found > 1e6)
        return std::nullopt;
    return found;
}

std::array<uint8_t, 256> recodeTable(double headroom)
{
    std::array<uint8_t, 256> table{};
    const double stops = std::log2(headroom);
    for (int code = 0; code < 256; ++code) {
        // For H = 4 (2 stops), code 255 gives linear 1 and log2(1 + 3) / 2 = 1, so 255; code 0
        // gives log2 1 = 0, so 0.
        const double gain = std::log2(1.0 + (headroom - 1.0) * inverseRec709(code / 255.0)) / stops;
        table[size_t(code)] = uint8_t(std::lround(255.0 * std::clamp(gain, 0.0, 1.0)));
    }
    return table;
}

GainMapValues values(double headroom)
{
    GainMapValues result;
    // log2 H in millionths: H = 4 gives 2 000 000 over 1 000 000.
    result.alternateHeadroom = micro(std::log2(headroom));
    result.gainMapMax = result.alternateHeadroom;
    result.gamma = {1, 1};
    result.offsetSdr = {0, 1};
    result.offsetHdr = {0, 1};
    return result;
}

} // namespace AppleHeadroom
