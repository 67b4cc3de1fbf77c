/*
 * Locates a HEIF photo's gain map through libheif and reads the Exif maker note through Exiv2.
 * find first looks for a 'tmap' item whose 'dimg' references are the primary and then a second
 * item, and records that item and any tone-map values it can parse. It then scans the primary's
 * auxiliary images for Apple's or Samsung's gain-map type. When a tone map already named a map,
 * only that same item is accepted, which sets the Apple flag for it.
 */
#include "decoder/gainmapsearch.h"

#include "decoder/photoheader.h"
#include "decoder/tmapreader.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <cstring>
#include <memory>

namespace {

constexpr const char *AppleType = "urn:com:apple:photo:2020:aux:hdrgainmap";
constexpr const char *SamsungType = "urn:com:samsung:photo:2024:aux:hdrgainmap";
constexpr size_t ExifNameSize = 6;
// The largest tone-map payload read: one of a single channel has 62 bytes.
constexpr size_t MaximumToneMapSize = 4096;

using HandlePointer = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;

uint32_t fourcc(const char (&code)[5])
{
    // Packs the four characters big-endian: "dimg" puts 'd' in the top byte. The uint8_t casts
    // stop a high character from sign-extending into the other bytes.
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint8_t(code[3]);
}

// The items the item derives from ("dimg"), in order.
std::vector<heif_item_id> derivedFrom(const heif_context *context, heif_item_id item)
{
    std::vector<heif_item_id> found;
    // Walks the reference blocks by index until libheif reports none. A later 'dimg' block
    // replaces an earlier one in found.
    for (int index = 0;; ++index) {
        uint32_t type = 0;
        heif_item_id *references = nullptr;
        const size_t count = heif_context_get_item_references(context, item, index, &type, &references);
        if (count == 0)
            break;
        if (type == fourcc("dimg"))
            found.assign(references, references + count);
        // Every block libheif hands out is released, whatever its type.
        heif_release_item_references(context, &references);
    }
    return found;
}

std::optional<GainMapValues> toneMapValues(const heif_context *context, heif_item_id item)
{
    uint8_t *data = nullptr;
    size_t size = 0;
    heif_metadata_compression compression = heif_metadata_compression_off;
    // An unreadable item yields no values, but the caller still records the map's item.
    if (heif_item_get_item_data(context, item, &compression, &data, &size).code != heif_error_Ok)
        return std::nullopt;
    std::optional<GainMapValues> values;
    // Compressed data or data above the bound is never parsed; values stays empty and the data is
    // still released.
    if (compression == heif_metadata_compression_off && size <= MaximumToneMapSize)
        values = TmapReader::read(data, size);
    heif_release_item_data(context, &data);
    return values;
}

// The tone-map item that derives from the primary and a map: the map's item, its values when readable.
void findToneMap(heif_context *context, heif_item_id primary, GainMapSource &source)
{
    const int count = heif_context_get_number_of_items(context);
    // A negative count from libheif becomes an empty list.
    std::vector<heif_item_id> items(size_t(std::max(count, 0)));
    heif_context_get_list_of_item_IDs(context, items.data(), count);
    for (const heif_item_id item : items) {
        if (heif_item_get_item_type(context, item) != fourcc("tmap"))
            continue;
        const std::vector<heif_item_id> inputs = derivedFrom(context, item);
        // Exactly two inputs are required, the primary first; the second is taken as the map.
        if (inputs.size() != 2 || inputs[0] != primary)
            continue;
        source.mapId = inputs[1];
        source.toneMap = toneMapValues(context, item);
        // The first matching 'tmap' in item order wins.
        return;
    }
}

void findAuxiliaryMap(const heif_image_handle *primary, GainMapSource &source)
{
    // Alpha and depth auxiliaries are left out, so only other auxiliary types are compared.
    const int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
    const int count = heif_image_handle_get_number_of_auxiliary_images(primary, filter);
    std::vector<heif_item_id> ids(size_t(std::max(count, 0)));
    heif_image_handle_get_list_of_auxiliary_image_IDs(primary, filter, ids.data(), count);
    for (const heif_item_id id : ids) {
        heif_image_handle *handle = nullptr;
        if (heif_image_handle_get_auxiliary_image_handle(primary, id, &handle).code != heif_error_Ok)
            continue;
        // Owns the handle, so every continue and the return below release it.
        HandlePointer owned(handle, heif_image_handle_release);
        const char *type = nullptr;
        if (heif_image_handle_get_auxiliary_type(handle, &type).code != heif_error_Ok || !type)
            continue;
        const bool apple = std::strcmp(type, AppleType) == 0;
        const bool known = apple || std::strcmp(type, SamsungType) == 0;
        // The type string is released only after both comparisons have been made from it.
        heif_image_handle_release_auxiliary_type(handle, &type);
        // If no auxiliary matches a map id set by the tone map, that id stays and apple stays
        // false.
        if (!known || (source.mapId != 0 && source.mapId != id))
            continue;
        source.mapId = id;
        source.apple = apple;
        return;
    }
}

} // namespace

namespace GainMapSearch {

GainMapSource find(heif_context *context, const heif_image_handle *primary, bool ignoreToneMap)
{
    GainMapSource source;
    // Runs first so the auxiliary search can confirm the id it finds.
    if (!ignoreToneMap)
        findToneMap(context, heif_image_handle_get_item_id(primary), source);
    findAuxiliaryMap(primary, source);
    return source;
}

std::vector<uint8_t> makerNote(const std::vector<uint8_t> &exifPayload)
{
    // Six bytes or fewer hold the "Exif\0\0" name at most, and no TIFF data.
    if (exifPayload.size() <= ExifNameSize)
        return {};
    try {
        Exiv2::ExifData exif;
        // The TIFF data begins right after the six-byte name.
        Exiv2::ExifParser::decode(exif, exifPayload.data() + ExifNameSize,
                                  uint32_t(exifPayload.size() - ExifNameSize));
        const auto note = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
        if (note == exif.end())
            return {};
        std::vector<uint8_t> bytes(note->size());
        note->copy(bytes.data(), Exiv2::bigEndian);
        return bytes;
    } catch (const Exiv2::AnyError &) {
        return {};
    }
}

} // namespace GainMapSearch
