/*
 * Lets tests compare HDR renditions: an SDR picture, a grey gain map and the values that weigh the
 * map. renditionOfJpeg gets them from a JPEG, where an MPF segment locates the map picture and the
 * map's XMP holds hdrgm attributes. renditionOfHeic gets them through libheif from the primary
 * image, a tone-map item and the item it references. medianDifference applies the gain-map formula
 * at full weight to both renditions on a grid of every sixth pixel. It compares them only where
 * the reference's map brightens.
 */
#include "hdrrendition.h"

#include "conversion/jpegsegments.h"

#include <libheif/heif.h>
#include <libheif/heif_items.h>

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace HdrRendition {

// Both names keep their terminating NUL, since appPayloads strips exactly name.size() bytes from
// the start of a matching payload.
const QByteArray XmpName("http://ns.adobe.com/xap/1.0/\0", 29);
const QByteArray MpfName("MPF\0", 4);

// Every how many pixels, across and down, the renditions are compared.
constexpr int SampleStep = 6;

// Decodes an 8-bit sRGB code to linear light. For example, 255 gives 1.0 and 10 gives 0.0392 /
// 12.92, about 0.003.
static double linear(int code)
{
    const double v = code / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The luminance of the SDR picture's linear colours at the pixel.
static double sdrLuminance(const Rendition &r, int x, int y)
{
    const QRgb rgb = r.sdr.pixel(x, y);
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

// How many stops the map brightens the pixel at full weight (the map sampled at the same place).
static double boost(const Rendition &r, int x, int y)
{
    // Scales the SDR position into the map, which may be smaller. For example, with an SDR width
    // of 600 and a map width of 150, x = 598 gives 598 * 150 / 600 = 149; min keeps the last
    // column in range.
    const int mx = std::min(r.map.width() - 1, x * r.map.width() / r.sdr.width());
    const int my = std::min(r.map.height() - 1, y * r.map.height() / r.sdr.height());
    // The grey level, raised to 1 / gamma, blends mapMin into mapMax. Grey 255 gives mapMax stops
    // and grey 0 gives mapMin.
    const double recovery = std::pow(qGray(r.map.pixel(mx, my)) / 255.0, 1.0 / r.values.gamma);
    return r.values.mapMin * (1 - recovery) + r.values.mapMax * recovery;
}

// The HDR luminance at the pixel: the map's formula at full weight on the SDR picture's.
static double hdrLuminance(const Rendition &r, int x, int y)
{
    // For example, an SDR luminance of 0.2 with both offsets 0 and a boost of 2 stops gives 0.2 *
    // 4 = 0.8.
    return (sdrLuminance(r, x, y) + r.values.offsetSdr) * std::exp2(boost(r, x, y)) - r.values.offsetHdr;
}

// The median over the highlights (sampled pixels the reference's map brightens by half a stop or more)
// of how far the rendition is from the reference: relative (|a/b - 1|) or in stops (|log2(a/b)|).
double medianDifference(const Rendition &tested, const Rendition &reference, bool inStops)
{
    std::vector<double> differences;
    for (int y = 0; y < reference.sdr.height(); y += SampleStep) {
        for (int x = 0; x < reference.sdr.width(); x += SampleStep) {
            // Only highlights count: sampled pixels where the reference's own map adds at least
            // half a stop.
            if (boost(reference, x, y) < 0.5)
                continue;
            const double a = hdrLuminance(tested, x, y);
            const double b = hdrLuminance(reference, x, y);
            // Clamping a to 1e-6 keeps log2 finite when the tested luminance is zero or negative.
            differences.push_back(inStops ? std::abs(std::log2(std::max(a, 1e-6) / b)) : std::abs(a / b - 1));
        }
    }
    // nth_element moves the middle element into place without a full sort. With an even count it
    // is the upper of the two middle values.
    std::nth_element(differences.begin(), differences.begin() + qsizetype(differences.size() / 2),
                     differences.end());
    // With no highlight sampled, the result is 1.0.
    return differences.empty() ? 1.0 : differences[differences.size() / 2];
}

// Returns every APP segment of that marker whose payload starts with the name, with the name
// stripped. A JPEG that fails to parse gives an empty list.
QList<QByteArray> appPayloads(const QByteArray &jpeg, quint8 marker, const QByteArray &name)
{
    JpegSegments parsed;
    QList<QByteArray> found;
    if (!parsed.parse(jpeg, nullptr))
        return found;
    for (const JpegSegments::Segment &segment : parsed.segments) {
        if (JpegSegments::isApp(segment, marker, name))
            found.append(segment.payload.mid(name.size()));
    }
    return found;
}

QByteArray attribute(const QByteArray &xmp, const QByteArray &name)
{
    // Finds the first name="..." in the text and returns what lies between the quotes. For
    // example, hdrgm:Gamma="1.0" gives "1.0", and an absent name gives an empty array.
    const qsizetype start = xmp.indexOf(name + "=\"");
    if (start < 0)
        return {};
    const qsizetype from = start + name.size() + 2;
    return xmp.mid(from, xmp.indexOf('"', from) - from);
}

// Reads the MPF index as a big-endian TIFF. After the 8-byte header and 2-byte count, the 12-byte
// entries start at offset 10, and each entry's value field is 8 bytes into it. Any file with other
// than exactly one MPF segment gives empty pictures.
Pictures picturesOf(const QByteArray &file)
{
    const QList<QByteArray> mpf = appPayloads(file, 0xE2, MpfName);
    if (mpf.size() != 1 || mpf.first().size() < 82)
        return {};
    const QByteArray &tiff = mpf.first();
    const auto at = [&tiff](qsizetype offset) { return qFromBigEndian<quint32>(tiff.constData() + offset); };
    // The second entry's value is taken as the number of pictures, and only files with two are
    // read.
    if (at(10 + 12 + 8) != 2)
        return {};
    const qsizetype entries = at(10 + 2 * 12 + 8);
    // The offsets in the MP entries count from the start of the MPF TIFF header. The header's
    // place in the whole file is found by searching for the name followed by the header's first 8
    // bytes.
    const qsizetype tiffStart = file.indexOf(MpfName + tiff.left(8)) + MpfName.size();
    const qsizetype mapStart = tiffStart + at(entries + 16 + 8);
    // The first picture runs from the start of the file for its recorded size. The map is cut at
    // its recorded offset and size.
    return {file.left(at(entries + 4)), file.mid(mapStart, at(entries + 16 + 4))};
}

static GainValues valuesOfXmp(const QByteArray &xmp)
{
    // An attribute that is missing reads as 0.
    const auto number = [&xmp](const char *name) { return attribute(xmp, name).toDouble(); };
    return {number("hdrgm:HDRCapacityMin"), number("hdrgm:HDRCapacityMax"), number("hdrgm:GainMapMin"),
            number("hdrgm:GainMapMax"),     number("hdrgm:Gamma"),          number("hdrgm:OffsetSDR"),
            number("hdrgm:OffsetHDR")};
}

Rendition renditionOfJpeg(const QByteArray &file)
{
    const Pictures pictures = picturesOf(file);
    const QList<QByteArray> mapXmp = appPayloads(pictures.map, 0xE1, XmpName);
    // Pictures that do not decode give null images. A map without XMP gives default GainValues.
    return {QImage::fromData(pictures.photo, "JPG").convertToFormat(QImage::Format_RGB32),
            QImage::fromData(pictures.map, "JPG").convertToFormat(QImage::Format_Grayscale8),
            mapXmp.isEmpty() ? GainValues() : valuesOfXmp(mapXmp.first())};
}

using Context = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Handle = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using Image = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// A picture decoded by libheif (its rotation applied) as RGB or grey.
static QImage decoded(heif_image_handle *handle, bool grey)
{
    // When decoding fails the image stays null, and an empty QImage is returned.
    heif_image *image = nullptr;
    heif_decode_image(handle, &image, grey ? heif_colorspace_monochrome : heif_colorspace_RGB,
                      grey ? heif_chroma_monochrome : heif_chroma_interleaved_RGB, nullptr);
    const Image owned(image, heif_image_release);
    if (!image)
        return {};
    const heif_channel channel = grey ? heif_channel_Y : heif_channel_interleaved;
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(image, channel, &stride);
    // The view wraps libheif's plane without copying it, using libheif's own stride for each row.
    const QImage view(plane, heif_image_get_width(image, channel), heif_image_get_height(image, channel),
                      stride, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // A copy of its own: the plane goes with the image.
    return view.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32).copy();
}

// The values of the photo's tone-map item, read as the ISO record lays them out.
static GainValues toneMapValues(heif_context *context, heif_item_id *mapId)
{
    // Scans every item in the file and uses the first one of type 'tmap'. Without one, the values
    // are defaults and mapId is left unchanged.
    const int count = heif_context_get_number_of_items(context);
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_context_get_list_of_item_IDs(context, ids.data(), count);
    for (const heif_item_id id : ids) {
        if (heif_item_get_item_type(context, id) != heif_fourcc('t', 'm', 'a', 'p'))
            continue;
        uint8_t *data = nullptr;
        size_t size = 0;
        heif_item_get_item_data(context, id, nullptr, &data, &size);
        const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
        heif_release_item_data(context, &data);
        uint32_t type = 0;
        heif_item_id *references = nullptr;
        // The second item the tone-map item references is taken as the map.
        heif_context_get_item_references(context, id, 0, &type, &references);
        *mapId = references[1];
        heif_release_item_references(context, &references);
        // Value i is a signed numerator at byte 6 + 8i over an unsigned denominator at byte 10 +
        // 8i. For example, value 1 reads bytes 14 to 17 over bytes 18 to 21. The seven values fill
        // GainValues in the same order valuesOfXmp uses.
        const auto fraction = [&payload](int i) {
            return qFromBigEndian<qint32>(payload.constData() + 6 + 8 * i) /
                   double(qFromBigEndian<quint32>(payload.constData() + 10 + 8 * i));
        };
        return {fraction(0), fraction(1), fraction(2), fraction(3), fraction(4), fraction(5), fraction(6)};
    }
    return {};
}

// The HDR rendition the HEIC itself describes: its own picture, its map and its tone-map item.
Rendition renditionOfHeic(const QString &path)
{
    const Context context(heif_context_alloc(), heif_context_free);
    heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    heif_image_handle *primary = nullptr;
    heif_context_get_primary_image_handle(context.get(), &primary);
    const Handle ownedPrimary(primary, heif_image_handle_release);
    heif_item_id mapId = 0;
    Rendition rendition;
    rendition.values = toneMapValues(context.get(), &mapId);
    heif_image_handle *map = nullptr;
    // With no tone-map item, mapId stays 0, the lookup leaves map null, and the map is an empty
    // image.
    heif_context_get_image_handle(context.get(), mapId, &map);
    const Handle ownedMap(map, heif_image_handle_release);
    rendition.sdr = decoded(primary, false);
    rendition.map = map ? decoded(map, true) : QImage();
    return rendition;
}

} // namespace HdrRendition
