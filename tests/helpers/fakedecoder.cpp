// Stands in for the photo decoder where a test needs one that fails in a given way. A photo whose content
// begins with "abort" makes it end by SIGABRT before it tells anything. One that begins with "hdrmap:" and
// a mode is a 64x48 grey photo with a gain map of 32x24 that the stand-in sends after its pixels as the
// mode says: "kept" (sound records), "nohd" (why the map is not kept), "badsize" (a map record whose size
// does not add up), "toolarge" (a map larger than the photo), "nogain" (the map without its values); told
// "S", it sends no map. Any other file is no HEIF picture to it
// ("NOTH" on its control socket, descriptor 3), so the converter reads that file itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Control = 3;
constexpr uint32_t Width = 64, Height = 48, MapWidth = 32, MapHeight = 24;

void append(std::string &bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(char((value >> shift) & 0xFF));
}

bool writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

bool record(const char *tag, const std::string &payload)
{
    std::string bytes(tag, 4);
    append(bytes, uint32_t(payload.size()));
    return writeAll(Control, bytes + payload);
}

std::string gainValues()
{
    std::string values;
    // Headrooms 0 and 2, map 0 to 2, gamma 1, offsets 0.
    for (const uint32_t number : {0u, 1u, 2u, 1u, 0u, 1u, 2u, 1u, 1u, 1u, 0u, 1u, 0u, 1u})
        append(values, number);
    return values;
}

// A map record of the size given, with that many samples.
std::string mapRecord(uint32_t width, uint32_t height, uint32_t samples)
{
    std::string map;
    append(map, width);
    append(map, height);
    return map + std::string(samples, char(128));
}

int hdrPhoto(const std::string &mode)
{
    std::string size;
    for (const uint32_t value : {Width, Height, 255u, 0u})
        append(size, value);
    char go = 0;
    if (!record("SIZE", size) || !record("DONE", {}) || ::read(Control, &go, 1) != 1 ||
        (go != 'G' && go != 'S'))
        return 0;
    const std::string header = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
    if (!writeAll(STDOUT_FILENO, header + std::string(Width * Height * 3, char(100))))
        return 1;
    ::close(STDOUT_FILENO);
    if (go == 'S')
        return 0;
    if (mode == "nohd")
        return record("NOHD", "the gain map could not be decoded") ? 0 : 1;
    if (mode != "nogain" && !record("GAIN", gainValues()))
        return 1;
    if (mode == "toolarge")
        return record("GMAP", mapRecord(2 * Width, 2 * Height, 4 * Width * Height)) ? 0 : 1;
    return record("GMAP",
                  mapRecord(MapWidth, mode == "badsize" ? MapHeight + 1 : MapHeight, MapWidth * MapHeight))
               ? 0
               : 1;
}

} // namespace

int main()
{
    char start[32] = {};
    const ssize_t count = ::read(STDIN_FILENO, start, sizeof start - 1);
    if (count >= 5 && std::memcmp(start, "abort", 5) == 0)
        std::abort();
    if (count > 7 && std::memcmp(start, "hdrmap:", 7) == 0)
        return hdrPhoto(std::string(start + 7, std::strcspn(start + 7, "\n")));
    static const char notHeif[8] = {'N', 'O', 'T', 'H', 0, 0, 0, 0};
    return ::write(Control, notHeif, sizeof notHeif) == ssize_t(sizeof notHeif) ? 0 : 1;
}
