#pragma once

struct GainMapOutcome;

// Sends what became of the photo's gain map on the control socket, after the pixels: "GAIN" (the seven
// values, each a 4-byte big-endian signed numerator and unsigned denominator: base and alternate headroom,
// map min and max, gamma, SDR and HDR offsets) and "GMAP" (width, height, then the 8-bit grey samples row
// by row) when it is kept; "NOHD" (why, in the user's words) when the photo had one that is not kept;
// nothing for a photo without one. False when the program no longer listens.
namespace GainMapRecords {
bool send(const GainMapOutcome &outcome);
} // namespace GainMapRecords
