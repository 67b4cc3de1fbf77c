/*
 * Sets up a libheif context over a memory-mapped photo. The profile-size cap and the thread count
 * go in first, and oversized item lengths are zeroed in the source. libheif then parses the bytes
 * in place, and the primary image handle is kept. allowBlocksUpTo may follow and only ever raises
 * libheif's block cap.
 */
#include "decoder/openedphoto.h"

#include "decoder/heiferror.h"
#include "decoder/heifsource.h"
#include "decoder/itemgate.h"
#include "decoder/sandbox.h"

#include <libheif/heif.h>

#include <algorithm>

OpenedPhoto::OpenedPhoto(HeifSource &source)
    : m_context(heif_context_alloc(), heif_context_free), m_primary(nullptr, heif_image_handle_release)
{
    if (!m_context)
        throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    heif_security_limits *limits = heif_context_get_security_limits(m_context.get());
    limits->max_color_profile_size = MaximumProfileSize;
    heif_context_set_max_decoding_threads(m_context.get(), Sandbox::decodingThreads());
    // Runs before the read, so libheif parses the zeroed lengths; a field that cannot be zeroed
    // throws.
    for (const ItemGate::Field &length : ItemGate::oversizedItemLengths(source.data(), source.size())) {
        if (!source.zero(length.offset, length.size))
            throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    }
    throwIfFailed(
        heif_context_read_from_memory_without_copy(m_context.get(), source.data(), source.size(), nullptr));
    heif_image_handle *primary = nullptr;
    throwIfFailed(heif_context_get_primary_image_handle(m_context.get(), &primary));
    m_primary.reset(primary);
}

int OpenedPhoto::pictureCount() const
{
    return heif_context_get_number_of_top_level_images(m_context.get());
}

void OpenedPhoto::allowBlocksUpTo(uint64_t bytes)
{
    heif_security_limits *limits = heif_context_get_security_limits(m_context.get());
    // std::max keeps a larger existing cap, so a smaller request never lowers it.
    limits->max_memory_block_size = std::max(limits->max_memory_block_size, bytes);
}
