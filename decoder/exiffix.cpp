#include "decoder/exiffix.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr char PayloadHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t MaximumTiffSize = ExifFix::MaximumPayloadSize - sizeof(PayloadHeader);

bool isTiffHeader(const uint8_t *at)
{
    return std::memcmp(at, "II*\0", 4) == 0 || std::memcmp(at, "MM\0*", 4) == 0;
}

// What the JPEG must keep as long as anything else can go: the camera, the lens, the capture time, the
// place, and the maker's own notes.
bool isKeptLongest(const Exiv2::Exifdatum &tag)
{
    static const std::set<std::string> keys = {"Exif.Image.Make", "Exif.Image.Model", "Exif.Image.DateTime",
                                               "Exif.Photo.MakerNote"};
    static const char *const prefixes[] = {"Exif.Photo.Lens",       "Exif.Photo.DateTime",
                                           "Exif.Photo.OffsetTime", "Exif.Photo.SubSecTime",
                                           "Exif.GPSInfo.",         "Exif.MakerNote."};
    const std::string key = tag.key();
    return keys.count(key) > 0 || Exiv2::ExifTags::isMakerGroup(tag.groupName()) ||
           std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const char *prefix) { return key.compare(0, std::strlen(prefix), prefix) == 0; });
}

void erase(Exiv2::ExifData &exif, const std::string &key)
{
    const auto tag = exif.findKey(Exiv2::ExifKey(key));
    if (tag != exif.end())
        exif.erase(tag);
}

// A value of bytes ("1 2 3 0"), for the tags whose type is undefined or byte.
void setBytes(Exiv2::ExifData &exif, const std::string &key, Exiv2::TypeId type, const std::string &bytes)
{
    Exiv2::DataValue value(type);
    value.read(bytes);
    exif[key].setValue(&value);
}

// A tag's text as exiftool compares it (numbers as written, one space apart).
bool holds(const Exiv2::ExifData &exif, const std::string &key, const std::set<std::string> &allowed)
{
    const auto tag = exif.findKey(Exiv2::ExifKey(key));
    return tag != exif.end() && (allowed.empty() || allowed.count(tag->toString()) > 0);
}

// A version tag holds four digits ("0232").
bool isVersion(const Exiv2::ExifData &exif, const std::string &key)
{
    const auto tag = exif.findKey(Exiv2::ExifKey(key));
    if (tag == exif.end() || tag->count() != 4)
        return false;
    for (long i = 0; i < 4; ++i) {
        if (tag->toLong(i) < '0' || tag->toLong(i) > '9')
            return false;
    }
    return true;
}

// The tags of an uncompressed picture's folder, which a JPEG's Exif must not have: they would describe
// the photo's coded picture, not the JPEG. (Its thumbnail keeps the two that locate it.)
void eraseUncompressedPictureTags(Exiv2::ExifData &exif, const std::string &folder, bool thumbnail)
{
    static const char *const names[] = {
        "ImageWidth",          "ImageLength",     "BitsPerSample", "PhotometricInterpretation",
        "StripOffsets",        "SamplesPerPixel", "RowsPerStrip",  "StripByteCounts",
        "PlanarConfiguration", "YCbCrSubSampling"};
    for (const char *name : names)
        erase(exif, folder + name);
    if (!thumbnail) {
        for (const char *name : {"Compression", "JPEGInterchangeFormat", "JPEGInterchangeFormatLength"})
            erase(exif, folder + name);
    }
}

void setResolutionIfMissing(Exiv2::ExifData &exif, const std::string &folder)
{
    for (const char *name : {"XResolution", "YResolution"}) {
        if (!holds(exif, folder + name, {}))
            exif[folder + name] = Exiv2::URational(72, 1);
    }
    if (!holds(exif, folder + "ResolutionUnit", {"1", "2", "3"}))
        exif[folder + "ResolutionUnit"] = uint16_t(2);
}

bool hasThumbnail(const Exiv2::ExifData &exif)
{
    return std::any_of(exif.begin(), exif.end(),
                       [](const Exiv2::Exifdatum &tag) { return tag.groupName() == "Thumbnail"; });
}

// What the Exif standard asks of a JPEG's Exif (and exiftool's validation checks): the tags above gone, and
// the required ones present, describing this JPEG where they were missing or invalid: a YCbCr picture of
// the photo's own colours (calibrated sRGB only when the JPEG has no profile).
void conformToJpeg(Exiv2::ExifData &exif, bool hasProfile)
{
    eraseUncompressedPictureTags(exif, "Exif.Image.", false);
    setResolutionIfMissing(exif, "Exif.Image.");
    if (!holds(exif, "Exif.Image.YCbCrPositioning", {"1", "2"}))
        exif["Exif.Image.YCbCrPositioning"] = uint16_t(1);
    const bool thumbnail = hasThumbnail(exif);
    if (thumbnail && !holds(exif, "Exif.Thumbnail.Compression", {"6"}))
        Exiv2::ExifThumb(exif).erase(); // not a JPEG thumbnail: a JPEG's Exif cannot carry it
    else if (thumbnail) {
        eraseUncompressedPictureTags(exif, "Exif.Thumbnail.", true);
        setResolutionIfMissing(exif, "Exif.Thumbnail.");
    }
    if (!isVersion(exif, "Exif.Photo.ExifVersion"))
        setBytes(exif, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 50"); // "0232"
    if (!holds(exif, "Exif.Photo.ComponentsConfiguration", {}))
        setBytes(exif, "Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0"); // Y Cb Cr
    if (!holds(exif, "Exif.Photo.FlashpixVersion", {}))
        setBytes(exif, "Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48"); // "0100"
    if (!holds(exif, "Exif.Photo.ColorSpace", {"1", "65535"}))
        exif["Exif.Photo.ColorSpace"] = uint16_t(hasProfile ? 0xFFFF : 1);
    const bool hasGps = std::any_of(exif.begin(), exif.end(),
                                    [](const Exiv2::Exifdatum &tag) { return tag.groupName() == "GPSInfo"; });
    if (hasGps && !holds(exif, "Exif.GPSInfo.GPSVersionID", {}))
        setBytes(exif, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 3 0 0");
}

size_t bytesOf(const Exiv2::Exifdatum &tag)
{
    return tag.size() + tag.sizeDataArea();
}

// The tags the sanitiser sets or requires: a few bytes each, and never dropped to make room.
bool isRequired(const Exiv2::Exifdatum &tag)
{
    static const std::set<std::string> keys = {"Exif.Image.Orientation",
                                               "Exif.Image.XResolution",
                                               "Exif.Image.YResolution",
                                               "Exif.Image.ResolutionUnit",
                                               "Exif.Image.YCbCrPositioning",
                                               "Exif.Image.ExifTag",
                                               "Exif.Image.GPSTag",
                                               "Exif.Photo.PixelXDimension",
                                               "Exif.Photo.PixelYDimension",
                                               "Exif.Photo.ExifVersion",
                                               "Exif.Photo.FlashpixVersion",
                                               "Exif.Photo.ColorSpace",
                                               "Exif.Photo.ComponentsConfiguration",
                                               "Exif.GPSInfo.GPSVersionID",
                                               "Exif.MakerNote.Offset",
                                               "Exif.MakerNote.ByteOrder"};
    return keys.count(tag.key()) > 0;
}

// Removes the largest tag, those kept longest only when nothing else is left; false when none is left.
bool dropLargestTag(Exiv2::ExifData &exif)
{
    for (const bool kept : {false, true}) {
        auto largest = exif.end();
        for (auto tag = exif.begin(); tag != exif.end(); ++tag) {
            if (!isRequired(*tag) && isKeptLongest(*tag) == kept &&
                (largest == exif.end() || bytesOf(*tag) > bytesOf(*largest)))
                largest = tag;
        }
        if (largest != exif.end()) {
            exif.erase(largest);
            return true;
        }
    }
    return false;
}

// The tags exiv2 may leave out on its own when what it writes does not fit one segment: the thumbnail and
// any tag over 4 KB.
std::set<std::string> droppableByExiv2(const Exiv2::ExifData &exif)
{
    std::set<std::string> keys;
    for (const Exiv2::Exifdatum &tag : exif) {
        if (bytesOf(tag) > 4096)
            keys.insert(tag.key());
    }
    return keys;
}

// The TIFF structure exiv2 writes for the tags; empty when exiv2 left out any of them on its own (it does so,
// by its own choice, when they do not fit one segment), so that the choice of what goes stays here.
Exiv2::Blob encodedWhole(const Exiv2::ExifData &exif, Exiv2::ByteOrder order)
{
    Exiv2::Blob tiff;
    Exiv2::ExifParser::encode(tiff, order, exif);
    const std::set<std::string> mayGo = droppableByExiv2(exif);
    if (mayGo.empty() || tiff.empty())
        return tiff;
    Exiv2::ExifData written;
    Exiv2::ExifParser::decode(written, tiff.data(), uint32_t(tiff.size()));
    for (const std::string &key : mayGo) {
        if (written.findKey(Exiv2::ExifKey(key)) == written.end())
            return {};
    }
    return tiff;
}

// The tags written whole in one segment: as they are when they fit, else without the thumbnail, then
// without the largest other tags one by one. Empty when not even the required ones fit.
Exiv2::Blob fitted(Exiv2::ExifData &exif, Exiv2::ByteOrder order)
{
    bool thumbnailErased = false;
    for (;;) {
        Exiv2::Blob tiff = encodedWhole(exif, order);
        if (!tiff.empty() && tiff.size() <= MaximumTiffSize)
            return tiff;
        if (!thumbnailErased && hasThumbnail(exif))
            Exiv2::ExifThumb(exif).erase();
        else if (!dropLargestTag(exif))
            return {};
        thumbnailErased = true;
    }
}

} // namespace

namespace ExifFix {

long tiffHeaderOffset(const std::vector<uint8_t> &block)
{
    if (block.size() < 8)
        return -1;
    const uint64_t stated = uint64_t(block[0]) << 24 | block[1] << 16 | block[2] << 8 | block[3];
    if (stated <= block.size() - 8 && isTiffHeader(block.data() + 4 + stated))
        return long(4 + stated);
    for (size_t at = 4; at + 4 <= block.size(); ++at) {
        if (isTiffHeader(block.data() + at))
            return long(at);
    }
    return -1;
}

std::vector<uint8_t> jpegPayload(const std::vector<uint8_t> &block, uint32_t width, uint32_t height,
                                 bool hasProfile)
{
    const long start = tiffHeaderOffset(block);
    if (start < 0)
        return {};
    try {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order =
            Exiv2::ExifParser::decode(exif, block.data() + start, uint32_t(block.size() - size_t(start)));
        if (order == Exiv2::invalidByteOrder || exif.empty())
            return {};
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Photo.PixelXDimension"] = width;
        exif["Exif.Photo.PixelYDimension"] = height;
        conformToJpeg(exif, hasProfile);
        const Exiv2::Blob tiff = fitted(exif, order);
        if (tiff.empty())
            return {};
        std::vector<uint8_t> payload(std::begin(PayloadHeader), std::end(PayloadHeader));
        payload.insert(payload.end(), tiff.begin(), tiff.end());
        return payload;
    } catch (const Exiv2::AnyError &) {
        return {}; // Exif that exiv2 cannot follow: the JPEG goes without it rather than with a broken one
    }
}

} // namespace ExifFix
