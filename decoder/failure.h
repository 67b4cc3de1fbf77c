#pragma once

#include <string>

// Why the decoder stops: the exit status and the one line it writes on its error output.
struct Failure
{
    enum Status
    {
        Unreadable = 1,
        LimitHit = 3
    };

    Status status;
    std::string reason;
};

namespace Reasons {
inline const std::string NeedsMoreMemory = "the photo needs more memory than allowed";
inline const std::string UnreadCompactHeif =
    "a compact HEIF file, which this version of libheif does not read";
} // namespace Reasons
