#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A photo's XMP packet made fit for its JPEG, which carries XMP in UTF-8 only and holds one picture.
namespace XmpFix {

// The packet in UTF-8, as a JPEG carries it: one in UTF-16 or UTF-32, or in Latin-1 (declared so, or not
// valid UTF-8: read as Windows-1252, which holds Latin-1's printable characters) is converted; its XML
// declaration, which names the old encoding and which a JPEG's XMP does not have, goes.
std::string utf8Packet(const std::vector<uint8_t> &packet);

// The packet without the photo's claims of a gain map, which its JPEG does not carry (the program adds its
// own when it keeps the map): every property and declaration of Adobe's gain-map namespace (hdrgm), and the
// container directory that lists the file's items, a gain map among them.
std::string withoutGainMapClaims(std::string packet);

// Both, for the JPEG's XMP segment; empty when the packet is empty.
std::vector<uint8_t> jpegPacket(const std::vector<uint8_t> &packet);

} // namespace XmpFix
