#pragma once

#include "decoder/failure.h"

struct heif_error;

// Throws the Failure a libheif error stands for: one of libheif's own limits is a limit hit in its words
// ("... Security limit exceeded: Color profile exceeds maximum supported size"), a failed allocation one
// for want of memory; any other is an unreadable photo, named in libheif's own words ("Invalid input:
// Unexpected end of file"). Returns when the result is no error.
void throwIfFailed(const heif_error &result);
