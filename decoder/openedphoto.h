#pragma once

#include <cstdint>
#include <memory>

class HeifSource;
struct heif_context;
struct heif_image_handle;

// A photo's structure read by libheif from the mapped file (its pictures stay undecoded), and its primary
// image. The source must outlive it: libheif reads the mapping itself, without a copy.
class OpenedPhoto
{
public:
    // Largest ICC profile libheif reads. A photo with a larger one is refused, a limit hit in libheif's
    // words, rather than converted with colours the JPEG does not describe. No real profile comes near
    // it (a JPEG would carry it in more than 60 segments).
    static constexpr unsigned MaximumProfileSize = 4 * 1024 * 1024;

    // Hides oversized metadata items (ItemGate), then reads; throws Failure with libheif's reason.
    explicit OpenedPhoto(HeifSource &source);

    const heif_image_handle *primary() const { return m_primary.get(); }
    // How many pictures the file holds at its top level, the primary among them (not its thumbnails,
    // depth or gain maps).
    int pictureCount() const;
    // Lets libheif allocate blocks up to the bytes given: its own default cap (512 MiB a block) refuses the
    // RGB picture of a 200-megapixel photo that the decoder's address-space limit, the real guard, allows.
    void allowBlocksUpTo(uint64_t bytes);
    heif_context *context() const { return m_context.get(); }

private:
    std::unique_ptr<heif_context, void (*)(heif_context *)> m_context;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle *)> m_primary;
};
