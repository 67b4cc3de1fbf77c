/*
 * Reads the primary image's size, depth and alpha, then its colour profile and metadata, into a
 * PhotoHeader for the JPEG. readPicture must come first, because readMetadata hands the width,
 * height and whether a profile was found to the Exif fix. Metadata blocks are fetched by type and
 * optional content type, dropping empty and oversized ones.
 */
#include "decoder/photoheader.h"

#include "decoder/exiffix.h"
#include "decoder/nclxprofile.h"
#include "decoder/xmpfix.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>

namespace {

// A raw ICC profile wins. When there is none or fetching it fails, the nclx description is
// converted instead, and without a usable nclx the result is empty.
std::vector<uint8_t> iccProfile(const heif_image_handle *handle)
{
    // The profile is held by libheif already, within its own limit (OpenedPhoto::MaximumProfileSize).
    const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0) {
        std::vector<uint8_t> profile(size);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
            return profile;
    }
    heif_color_profile_nclx *nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok)
        return {};
    std::vector<uint8_t> profile = NclxProfile::iccProfile(*nclx);
    heif_nclx_color_profile_free(nclx);
    return profile;
}

} // namespace

namespace PhotoHeaders {

std::vector<std::vector<uint8_t>> metadataBlocks(const heif_image_handle *handle, const char *type,
                                                 const char *contentType, size_t most)
{
    std::vector<std::vector<uint8_t>> blocks;
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle, type);
    if (count <= 0)
        return blocks;
    std::vector<heif_item_id> ids(size_t(count), 0);
    heif_image_handle_get_list_of_metadata_block_IDs(handle, type, ids.data(), count);
    for (const heif_item_id id : ids) {
        // Checked before each block, so most = 0 returns nothing, and skipped blocks do not count
        // toward most.
        if (blocks.size() == most)
            break;
        if (contentType &&
            std::strcmp(heif_image_handle_get_metadata_content_type(handle, id), contentType) != 0)
            continue;
        const size_t size = heif_image_handle_get_metadata_size(handle, id);
        if (size == 0 || size > MaximumMetadataSize)
            continue;
        std::vector<uint8_t> block(size);
        if (heif_image_handle_get_metadata(handle, id, block.data()).code == heif_error_Ok)
            blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<uint8_t> metadataBlock(const heif_image_handle *handle, const char *type, const char *contentType)
{
    std::vector<std::vector<uint8_t>> blocks = metadataBlocks(handle, type, contentType, 1);
    return blocks.empty() ? std::vector<uint8_t>() : std::move(blocks.front());
}

PhotoHeader readPicture(const heif_image_handle *primary)
{
    PhotoHeader header;
    // A negative size from libheif is clamped to 0.
    header.width = uint32_t(std::max(heif_image_handle_get_width(primary), 0));
    header.height = uint32_t(std::max(heif_image_handle_get_height(primary), 0));
    const int bits = heif_image_handle_get_luma_bits_per_pixel(primary);
    // Example: 10-bit luma gives 10 (maxval 1023), 6 gives 8, and 20 is capped at 16.
    header.bitDepth = bits <= 8 ? 8 : std::min(bits, 16);
    header.hasAlpha = heif_image_handle_has_alpha_channel(primary) != 0;
    return header;
}

void readMetadata(const heif_image_handle *primary, PhotoHeader &header)
{
    // The profile is read before the Exif, whose fix is told whether the JPEG carries one.
    header.iccProfile = iccProfile(primary);
    header.xmp = XmpFix::jpegPacket(metadataBlock(primary, "mime", "application/rdf+xml"));
    const std::vector<uint8_t> exif = metadataBlock(primary, "Exif", nullptr);
    if (!exif.empty())
        header.exif = ExifFix::jpegPayload(exif, header.width, header.height, !header.iccProfile.empty());
}

} // namespace PhotoHeaders
