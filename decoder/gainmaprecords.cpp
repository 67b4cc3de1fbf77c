/*
 * Turns what became of the photo's gain map into control-socket records. A kept map sends its
 * seven values and then its size and samples. A map that is not kept sends only its reason, and
 * only when the photo had one.
 */
#include "decoder/gainmaprecords.h"

#include "decoder/channel.h"
#include "decoder/gainmap.h"

namespace GainMapRecords {

bool send(const GainMapOutcome &outcome)
{
    if (!outcome.kept()) {
        // A photo that never had a map sends nothing and counts as success. Only a dropped map
        // reports why.
        return !outcome.photoHasMap ||
               Channel::write("NOHD", std::vector<uint8_t>(outcome.notKept.begin(), outcome.notKept.end()));
    }
    const GainMapValues &v = outcome.map.values;
    std::vector<uint8_t> values;
    for (const Fraction &f : {v.baseHeadroom, v.alternateHeadroom, v.gainMapMin, v.gainMapMax, v.gamma,
                              v.offsetSdr, v.offsetHdr}) {
        // The signed numerator goes out as its 32-bit two's-complement pattern, so a reader must
        // reinterpret it as signed.
        Channel::appendBigEndian(values, uint32_t(f.numerator));
        Channel::appendBigEndian(values, f.denominator);
    }
    std::vector<uint8_t> map;
    map.reserve(8 + outcome.map.samples.size());
    Channel::appendBigEndian(map, outcome.map.width);
    Channel::appendBigEndian(map, outcome.map.height);
    map.insert(map.end(), outcome.map.samples.begin(), outcome.map.samples.end());
    // Short-circuits, so GMAP is never written once GAIN fails.
    return Channel::write("GAIN", values) && Channel::write("GMAP", map);
}

} // namespace GainMapRecords
