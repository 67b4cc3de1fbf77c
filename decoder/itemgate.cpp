/*
 * Reads a HEIF file's own boxes, without libheif, to find items whose declared data is too large
 * to load while opening. boxesIn splits a region into boxes, and Cursor reads bounded big-endian
 * fields from them. oversizedItemLengths finds 'meta', takes item types from 'iinf' and extents
 * from 'iloc', and skips coded pictures. It keeps other items in 'iloc' order while each fits the
 * per-item bound and the running sum fits the total. It returns the file offsets of every
 * extent-length field of the rest.
 */
#include "decoder/itemgate.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// constexpr, so the picture-type table is built at compile time.
constexpr uint32_t fourCc(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

// Item types whose data libheif reads only to decode a picture.
constexpr uint32_t CodedPictureTypes[] = {fourCc("hvc1"), fourCc("av01"), fourCc("avc1"),
                                          fourCc("vvc1"), fourCc("jpeg"), fourCc("j2k1"),
                                          fourCc("unci"), fourCc("mski"), fourCc("evc1")};

// Reads big-endian numbers from a region, never past its end (then it stays failed and reads zeros).
class Cursor
{
public:
    Cursor(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    const uint8_t *position() const { return m_data + m_at; }
    uint64_t number(size_t bytes)
    {
        // m_at never passes m_size, so the subtraction cannot wrap. Once failed, every later read
        // returns 0.
        if (!m_ok || bytes > m_size - m_at) {
            m_ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = value << 8 | m_data[m_at++];
        return value;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// content points past the box header; size counts only the content.
struct Box
{
    uint32_t type;
    const uint8_t *content;
    size_t size;
};

// The boxes one after the other in a region (the file, or a box's content).
std::vector<Box> boxesIn(const uint8_t *data, size_t size)
{
    std::vector<Box> boxes;
    size_t at = 0;
    // Eight bytes are needed for the 32-bit size and the type.
    while (size - at >= 8) {
        Cursor header(data + at, size - at);
        uint64_t boxSize = header.number(4);
        const uint32_t type = uint32_t(header.number(4));
        // Size 1 means a 64-bit size follows, making a 16-byte header. Size 0 means the box runs
        // to the end of the region.
        if (boxSize == 1)
            boxSize = header.number(8);
        else if (boxSize == 0)
            boxSize = size - at;
        const size_t headerSize = size_t(header.position() - (data + at));
        // Stops at the first box that is smaller than its header or runs past the region; the
        // boxes before it are kept.
        if (!header.ok() || boxSize < headerSize || boxSize > size - at)
            break;
        boxes.push_back({type, data + at + headerSize, size_t(boxSize) - headerSize});
        // A 24-byte box at 0 puts the next box at 24.
        at += size_t(boxSize);
    }
    return boxes;
}

const Box *find(const std::vector<Box> &boxes, uint32_t type)
{
    const auto found =
        std::find_if(boxes.begin(), boxes.end(), [&](const Box &box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

// Item types by item number, from the item information box (entries of version 2 and 3 name a type).
std::map<uint32_t, uint32_t> itemTypes(const Box &iinf)
{
    std::map<uint32_t, uint32_t> types;
    Cursor header(iinf.content, iinf.size);
    // Version 0 has a 16-bit entry count, later versions a 32-bit one.
    const size_t countSize = header.number(1) == 0 ? 2 : 4;
    // The count is skipped because the child boxes are walked directly.
    header.number(3 + countSize); // flags and entry count: the boxes that follow are what counts
    if (!header.ok())
        return types;
    const size_t headerSize = size_t(header.position() - iinf.content);
    for (const Box &infe : boxesIn(iinf.content + headerSize, iinf.size - headerSize)) {
        if (infe.type != fourCc("infe"))
            continue;
        Cursor entry(infe.content, infe.size);
        const uint64_t version = entry.number(1);
        entry.number(3);
        // Versions 0 and 1 name no type, so those items count as untyped and are size-checked.
        if (version < 2)
            continue;
        // Version 2 has a 16-bit item id, version 3 a 32-bit one.
        const uint32_t id = uint32_t(entry.number(version == 2 ? 2 : 4));
        entry.number(2); // protection index
        const uint32_t type = uint32_t(entry.number(4));
        if (entry.ok())
            types[id] = type;
    }
    return types;
}

// One item's place in the file: where its extents' lengths are written, and their sum.
struct Location
{
    uint32_t id = 0;
    // Pointers into the file itself, so the caller can turn them into file offsets.
    std::vector<const uint8_t *> lengthFields;
    uint64_t totalLength = 0;
};

std::vector<Location> itemLocations(const Box &iloc, size_t &lengthSize)
{
    std::vector<Location> locations;
    Cursor box(iloc.content, iloc.size);
    const uint64_t version = box.number(1);
    box.number(3);
    const uint64_t sizes = box.number(2);
    // The two size bytes hold four nibbles: offset, length, base-offset and index size. For
    // example, 0x4400 gives offset 4, length 4, base 0, index 0.
    const size_t offsetSize = size_t(sizes >> 12 & 15), baseOffsetSize = size_t(sizes >> 4 & 15);
    // The index size counts only from version 1 on; before that the low nibble is not used.
    const size_t indexSize = version >= 1 ? size_t(sizes & 15) : 0;
    lengthSize = size_t(sizes >> 8 & 15);
    const uint64_t count = box.number(version < 2 ? 2 : 4);
    for (uint64_t i = 0; box.ok() && i < count; ++i) {
        Location location;
        location.id = uint32_t(box.number(version < 2 ? 2 : 4));
        if (version >= 1)
            box.number(2);              // construction method
        // Skips the 16-bit data reference index and the base offset.
        box.number(2 + baseOffsetSize); // data reference, base offset
        const uint64_t extents = box.number(2);
        for (uint64_t e = 0; box.ok() && e < extents; ++e) {
            box.number(indexSize + offsetSize);
            // The length field's position is recorded before reading it, so it points at the field
            // itself.
            location.lengthFields.push_back(box.position());
            const uint64_t length = box.number(lengthSize);
            // Saturates at UINT64_MAX on overflow, so a wrapped sum still fails the size check.
            location.totalLength =
                location.totalLength + length < length ? UINT64_MAX : location.totalLength + length;
        }
        // A truncated entry is dropped, and the failed cursor ends the loop.
        if (box.ok())
            locations.push_back(std::move(location));
    }
    return locations;
}

bool isCodedPicture(uint32_t type)
{
    return std::find(std::begin(CodedPictureTypes), std::end(CodedPictureTypes), type) !=
           std::end(CodedPictureTypes);
}

} // namespace

namespace ItemGate {

std::vector<Field> oversizedItemLengths(const uint8_t *file, size_t size)
{
    const std::vector<Box> top = boxesIn(file, size);
    const Box *meta = find(top, fourCc("meta"));
    if (!meta || meta->size < 4)
        return {};
    // 'meta' is a full box: its four version and flag bytes come before its children.
    const std::vector<Box> children = boxesIn(meta->content + 4, meta->size - 4); // after version, flags
    const Box *iinf = find(children, fourCc("iinf"));
    const Box *iloc = find(children, fourCc("iloc"));
    if (!iloc)
        return {};
    // Without 'iinf', no item is known as a picture, so all are size-checked.
    const std::map<uint32_t, uint32_t> types = iinf ? itemTypes(*iinf) : std::map<uint32_t, uint32_t>();
    size_t lengthSize = 0;
    uint64_t kept = 0;
    std::vector<Field> fields;
    for (const Location &location : itemLocations(*iloc, lengthSize)) {
        const auto type = types.find(location.id);
        if (type != types.end() && isCodedPicture(type->second))
            continue;
        // Five items of 4 MiB each: the first four keep 16 MiB, and the fifth would exceed the
        // total, so its lengths are reported. The sum cannot overflow, because kept stays at most
        // 16 MiB.
        if (location.totalLength <= MaximumItemSize && kept + location.totalLength <= MaximumTotalSize) {
            kept += location.totalLength;
            continue;
        }
        // Every extent of the item is reported, each field lengthSize bytes wide.
        for (const uint8_t *field : location.lengthFields)
            fields.push_back({size_t(field - file), lengthSize});
    }
    return fields;
}

} // namespace ItemGate
