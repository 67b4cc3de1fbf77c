#include "decoder/heiferror.h"

#include <libheif/heif.h>

#include <cctype>
#include <string>

namespace {

// libheif words its reasons "error: sub-error: details" and calls a sub-error it cannot name
// "Unspecified", which tells the user nothing; some reasons end in a line break. The reason is one line.
std::string userWords(const char *message)
{
    std::string text = message ? message : "";
    const std::string unspecified = ": Unspecified";
    for (size_t at; (at = text.find(unspecified)) != std::string::npos;)
        text.erase(at, unspecified.size());
    std::string line;
    for (const char c : text) {
        const bool space = std::isspace(static_cast<unsigned char>(c));
        if (space && (line.empty() || line.back() == ' '))
            continue;
        line += space ? ' ' : c;
    }
    if (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line.empty() ? "libheif cannot read the photo" : line;
}

} // namespace

void throwIfFailed(const heif_error &result)
{
    if (result.code == heif_error_Ok)
        return;
    // One of libheif's own limits (a picture, a profile, too many tiles...): its words say which.
    if (result.subcode == heif_suberror_Security_limit_exceeded)
        throw Failure{Failure::LimitHit, userWords(result.message)};
    if (result.code == heif_error_Memory_allocation_error)
        throw Failure{Failure::LimitHit, Reasons::NeedsMoreMemory};
    throw Failure{Failure::Unreadable, userWords(result.message)};
}
