/*
 * Turns an XMP packet in any encoding into UTF-8 without an XML declaration, then strips what it
 * says in the gain-map namespaces. utf8Packet picks the character width with unicodeWidth. Wide
 * text goes through fromWideUnicode; byte text stays as it is unless it declares Latin-1 or is not
 * valid UTF-8, and then fromWindows1252 reads it. withoutGainMapClaims finds the prefixes the
 * packet binds to each namespace and removes their elements, their attributes and the bindings. It
 * edits the text as a string and does not parse the XML. jpegPacket chains the two steps.
 */
#include "decoder/xmpfix.h"

#include <cctype>
#include <cstring>
#include <set>
#include <utility>

namespace {

// Each URI must match the whole quoted value of an xmlns attribute byte for byte (see prefixesOf),
// so a trailing slash matters.
const char *const GainMapNamespaces[] = {"http://ns.adobe.com/hdr-gain-map/1.0/",
                                         "http://ns.google.com/photos/1.0/container/",
                                         "http://ns.google.com/photos/1.0/container/item/"};

// The code points of Windows-1252's bytes 0x80 to 0x9F (0 where it has none: those stay Latin-1's).
const char16_t Windows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code point's range decides the byte count. For example, 0xE9 is at least 0x80 and below
// 0x800, so it becomes two bytes: 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string &text, uint32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | code >> 6);
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | code >> 12);
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        text += char(0xF0 | code >> 18);
        text += char(0x80 | (code >> 12 & 0x3F));
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

// Checks only the structure. The lead byte sets the length, every byte after it must be 10xxxxxx,
// and no sequence may run past the end; leads 0xC0 and 0xC1 are refused outright.
bool isValidUtf8(const std::vector<uint8_t> &bytes)
{
    for (size_t at = 0; at < bytes.size();) {
        const uint8_t lead = bytes[at];
        // For example, lead 0xE2 gives 0xE2 >> 4 = 14, so the sequence is three bytes.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || (length == 2 && lead < 0xC2) || at + length > bytes.size())
            return false;
        for (size_t i = 1; i < length; ++i) {
            if ((bytes[at + i] & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

// Each byte becomes one code point: 0x80 to 0x9F go through the table where it has an entry, and
// every other byte is the Latin-1 code point of the same value. The output is at most three bytes
// per input byte; the reserve suits mostly-ASCII text.
std::string fromWindows1252(const std::vector<uint8_t> &bytes)
{
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (size_t at = 0; at < bytes.size(); ++at) {
        // The packet's byte-order mark (in its xpacket begin attribute) stays as it is.
        if (at + 3 <= bytes.size() && std::memcmp(bytes.data() + at, "\xEF\xBB\xBF", 3) == 0) {
            text.append("\xEF\xBB\xBF");
            // These two plus the loop's own step move past all three bytes of the mark.
            at += 2;
            continue;
        }
        const uint8_t byte = bytes[at];
        const bool mapped = byte >= 0x80 && byte < 0xA0 && Windows1252[byte - 0x80] != 0;
        appendUtf8(text, mapped ? Windows1252[byte - 0x80] : byte);
    }
    return text;
}

// UTF-16 or UTF-32 in UTF-8, without its byte-order mark.
std::string fromWideUnicode(const std::vector<uint8_t> &bytes, int width, bool bigEndian)
{
    std::string text;
    // Only whole units are read, so a trailing partial unit is dropped; big-endian puts the first
    // byte highest.
    for (size_t at = 0; at + size_t(width) <= bytes.size(); at += size_t(width)) {
        uint32_t code = 0;
        for (int i = 0; i < width; ++i)
            code |= uint32_t(bytes[at + size_t(i)]) << (8 * (bigEndian ? width - 1 - i : i));
        // A high surrogate with at least one more unit after it is joined with that unit. For
        // example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (width == 2 && code >= 0xD800 && code < 0xDC00 && at + 4 <= bytes.size()) {
            const uint32_t low = bigEndian ? uint32_t(bytes[at + 2]) << 8 | bytes[at + 3]
                                           : uint32_t(bytes[at + 3]) << 8 | bytes[at + 2];
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            // Together with the loop's step, this skips both units.
            at += 2;
        }
        // appendUtf8 always adds bytes, so text is empty only before the first character: only a
        // leading mark is dropped.
        if (code != 0xFEFF || !text.empty())
            appendUtf8(text, code);
    }
    return text;
}

bool startsWith(const std::vector<uint8_t> &bytes, const char *prefix, size_t length)
{
    return bytes.size() >= length && std::memcmp(bytes.data(), prefix, length) == 0;
}

// Bytes a character: 4 (UTF-32) or 2 (UTF-16), told by the byte-order mark or the zero bytes around the
// packet's first "<"; 1 for UTF-8 and the 8-bit encodings.
int unicodeWidth(const std::vector<uint8_t> &bytes)
{
    // The four-byte patterns come first because the UTF-32 little-endian mark begins with the
    // UTF-16 little-endian one.
    if (startsWith(bytes, "\0\0\xFE\xFF", 4) || startsWith(bytes, "\0\0\0<", 4) ||
        startsWith(bytes, "\xFF\xFE\0\0", 4) || startsWith(bytes, "<\0\0\0", 4))
        return 4;
    if (startsWith(bytes, "\xFE\xFF", 2) || startsWith(bytes, "\0<", 2) || startsWith(bytes, "\xFF\xFE", 2) ||
        startsWith(bytes, "<\0", 2))
        return 2;
    return 1;
}

bool isBigEndian(const std::vector<uint8_t> &bytes)
{
    // A leading zero byte means the '<' comes last in its unit. utf8Packet calls this only when
    // unicodeWidth found at least two bytes, so bytes[0] exists.
    return bytes[0] == 0 || bytes[0] == 0xFE;
}

// The XML declaration ("<?xml ... ?>") at the packet's start, as [start, end); start npos when there is none.
std::pair<size_t, size_t> xmlDeclaration(const std::string &text)
{
    // A leading UTF-8 mark and white space may come before it; the declaration runs to the first
    // "?>".
    size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    const size_t end = text.compare(start, 5, "<?xml") == 0 ? text.find("?>", start) : std::string::npos;
    if (end == std::string::npos)
        return {std::string::npos, 0};
    return {start, end + 2};
}

// The encoding the XML declaration names; empty when it names none.
std::string declaredEncoding(const std::string &text)
{
    const auto [start, end] = xmlDeclaration(text);
    // Each step passes npos on when the step before found nothing. The quotes must lie inside the
    // declaration, so an encoding word elsewhere is never read: <?xml version="1.0"
    // encoding='latin1'?> gives latin1.
    const size_t name = start == std::string::npos ? start : text.find("encoding", start);
    const size_t quote = name < end ? text.find_first_of("\"'", name) : std::string::npos;
    const size_t close = quote < end ? text.find(text[quote], quote + 1) : std::string::npos;
    return close < end ? text.substr(quote + 1, close - quote - 1) : std::string();
}

// Latin-1 under one of its names, or one of the encodings it reads right (ASCII, Windows-1252).
bool isLatin1(std::string encoding)
{
    // Compared after lowering case, so "ISO-8859-1" matches too.
    static const std::set<std::string> names = {"iso-8859-1",   "iso8859-1", "iso_8859-1", "latin1",
                                                "latin-1",      "l1",        "cp819",      "iso-8859-15",
                                                "windows-1252", "cp1252",    "us-ascii",   "ascii"};
    for (char &c : encoding)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return names.count(encoding) > 0;
}

// The prefixes the packet binds to the namespace.
std::vector<std::string> prefixesOf(const std::string &packet, const std::string &uri)
{
    std::vector<std::string> prefixes;
    // The prefix is the text between "xmlns:" and the next '=', with trailing white space cut.
    for (size_t at = packet.find("xmlns:"); at != std::string::npos; at = packet.find("xmlns:", at + 6)) {
        const size_t equals = packet.find('=', at);
        if (equals == std::string::npos)
            break;
        size_t quote = equals + 1;
        while (quote < packet.size() && std::isspace(static_cast<unsigned char>(packet[quote])))
            ++quote;
        std::string prefix = packet.substr(at + 6, equals - at - 6);
        while (!prefix.empty() && std::isspace(static_cast<unsigned char>(prefix.back())))
            prefix.pop_back();
        // Only a value that is the URI whole matches: the character after it must be the quote
        // that opened it.
        if (quote < packet.size() && packet.compare(quote + 1, uri.size(), uri) == 0 &&
            packet.size() > quote + 1 + uri.size() && packet[quote + 1 + uri.size()] == packet[quote])
            prefixes.push_back(prefix);
    }
    return prefixes;
}

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
}

bool isSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Where the attribute that starts at the position ends (after its closing quote); npos when no attribute
// value follows the name there.
size_t attributeEnd(const std::string &packet, size_t nameEnd)
{
    size_t at = nameEnd;
    while (at < packet.size() && isSpace(packet[at]))
        ++at;
    if (at >= packet.size() || packet[at] != '=')
        return std::string::npos;
    ++at;
    while (at < packet.size() && isSpace(packet[at]))
        ++at;
    if (at >= packet.size() || (packet[at] != '"' && packet[at] != '\''))
        return std::string::npos;
    const size_t close = packet.find(packet[at], at + 1);
    return close == std::string::npos ? close : close + 1;
}

// Removes every attribute, with the white space before it, named exactly so (exact) or beginning so.
void removeAttributes(std::string &packet, const std::string &name, bool exact)
{
    // A match not preceded by white space, such as one right after '<' in a tag name, is not an
    // attribute and is skipped.
    for (size_t at = packet.find(name); at != std::string::npos; at = packet.find(name, at + 1)) {
        if (at == 0 || !isSpace(packet[at - 1]))
            continue;
        size_t nameEnd = at + name.size();
        // For a prefix, the name runs on through its local part, so "p:" takes in "p:Version".
        while (!exact && nameEnd < packet.size() && isNameCharacter(packet[nameEnd]))
            ++nameEnd;
        const size_t end = attributeEnd(packet, nameEnd);
        if (end == std::string::npos)
            continue;
        size_t space = at;
        while (space > 0 && isSpace(packet[space - 1]))
            --space;
        // The search resumes just after where the erased text began, so the attribute now
        // following there is still checked.
        packet.erase(space, end - space);
        at = space;
    }
}

// Removes every element whose name begins with the prefix and its colon, with what it holds and the white
// space before it.
void removeElements(std::string &packet, const std::string &prefix)
{
    const std::string open = "<" + prefix + ":";
    // The search restarts at the erase point, since every pass erases from there or returns;
    // closing tags start with "</" and never match.
    for (size_t at = packet.find(open); at != std::string::npos; at = packet.find(open, at)) {
        size_t nameEnd = at + open.size();
        while (nameEnd < packet.size() && isNameCharacter(packet[nameEnd]))
            ++nameEnd;
        const std::string name = packet.substr(at + 1, nameEnd - at - 1);
        const size_t tagEnd = packet.find('>', nameEnd);
        // When a tag or its closing tag is missing, the rest of the packet stays as it is.
        if (tagEnd == std::string::npos)
            return;
        size_t end = tagEnd + 1;
        // A tag ending "/>" stands alone. Otherwise the element runs to the first closing tag of
        // its name, which is name plus three characters long: "p:x" ends after "</p:x>".
        if (packet[tagEnd - 1] != '/') {
            const size_t closing = packet.find("</" + name + ">", tagEnd);
            if (closing == std::string::npos)
                return;
            end = closing + name.size() + 3;
        }
        size_t space = at;
        while (space > 0 && std::isspace(static_cast<unsigned char>(packet[space - 1])))
            --space;
        packet.erase(space, end - space);
        at = space;
    }
}

} // namespace

namespace XmpFix {

std::string utf8Packet(const std::vector<uint8_t> &packet)
{
    const int width = unicodeWidth(packet);
    std::string text = width > 1 ? fromWideUnicode(packet, width, isBigEndian(packet))
                                 : std::string(packet.begin(), packet.end());
    // Byte-wide text is read as Windows-1252 when its declaration names a Latin-1 encoding, or
    // when it is not valid UTF-8 whatever it declares.
    if (width == 1 && (isLatin1(declaredEncoding(text)) || !isValidUtf8(packet)))
        text = fromWindows1252(packet);
    // A JPEG's XMP has no XML declaration (the converter leaves out a packet that has one): UTF-8 it is.
    const auto [start, end] = xmlDeclaration(text);
    // Only a declaration at the start, after a mark or white space, is removed.
    if (start != std::string::npos)
        text.erase(start, end - start);
    return text;
}

std::string withoutGainMapClaims(std::string packet)
{
    // For each prefix the order is elements, then prefixed attributes, then the binding itself, so
    // a tag holding both loses both.
    for (const char *uri : GainMapNamespaces) {
        for (const std::string &prefix : prefixesOf(packet, uri)) {
            removeElements(packet, prefix);
            removeAttributes(packet, prefix + ":", false);
            removeAttributes(packet, "xmlns:" + prefix, true);
        }
    }
    return packet;
}

std::vector<uint8_t> jpegPacket(const std::vector<uint8_t> &packet)
{
    // An empty packet gives an empty one, without going through the conversion.
    if (packet.empty())
        return {};
    const std::string fixed = withoutGainMapClaims(utf8Packet(packet));
    return std::vector<uint8_t>(fixed.begin(), fixed.end());
}

} // namespace XmpFix
