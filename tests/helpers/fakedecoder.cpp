// Stands in for the photo decoder where a test needs one that fails or waits in a given way, told by the
// beginning of the photo's content:
//   abort          ends by SIGABRT before it tells anything
//   silent         tells nothing; gives up after 10 s and ends without a word
//   stall          tells the header of a 64 x 48 photo, and once told to go writes part of its pixels and
//                  stops; gives up after 10 s and ends as if done
//   die            as stall, but ends by SIGSEGV after part of the pixels
//   hold <path>    makes <path>.waiting, and tells its header only once <path> exists (2 minutes at most)
//   hdrmap:<mode>  a 64 x 48 grey photo with a 32 x 24 gain map that it sends after its pixels as the mode
//                  says: "kept" (sound records), "nohd" (why the map is not kept), "badsize" (a map record
//                  whose size does not add up), "toolarge" (a map larger than the photo), "nogain" (the map
//                  without its values); told "S", it sends no map
// Any other file is no HEIF picture to it ("NOTH" on its control socket, descriptor 3), so the converter
// reads that file itself. Giving up after 10 s keeps a run whose time limits are missing from hanging.
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

constexpr int Control = 3;
constexpr auto GiveUp = std::chrono::seconds(10);

bool writeAll(int descriptor, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += size_t(written);
    }
    return true;
}

std::string bigEndian(unsigned value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string record(const char (&tag)[5], const std::string &payload = std::string())
{
    return std::string(tag, 4) + bigEndian(unsigned(payload.size())) + payload;
}

// Tells the header of a 64 x 48 8-bit photo, waits to be told to go, and writes part of the pixels.
bool startPixels()
{
    char go = 0;
    return writeAll(Control, record("SIZE", bigEndian(64) + bigEndian(48) + bigEndian(255) + bigEndian(0)) +
                                 record("DONE")) &&
           ::read(Control, &go, 1) == 1 && go == 'G' &&
           writeAll(STDOUT_FILENO, "P6\n64 48\n255\n" + std::string(1000, '\x80'));
}

bool exists(const std::string &path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

void hold(const std::string &release)
{
    if (std::FILE *waiting = std::fopen((release + ".waiting").c_str(), "wb"))
        std::fclose(waiting);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!exists(release) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool send(const char (&tag)[5], const std::string &payload = std::string())
{
    return writeAll(Control, record(tag, payload));
}

// Headrooms 0 and 2, map 0 to 2, gamma 1, offsets 0: seven fractions, each a numerator and a denominator.
std::string gainValues()
{
    std::string values;
    for (const unsigned number : {0u, 1u, 2u, 1u, 0u, 1u, 2u, 1u, 1u, 1u, 0u, 1u, 0u, 1u})
        values += bigEndian(number);
    return values;
}

// A map record of the size given, with that many samples.
std::string mapRecord(uint32_t width, uint32_t height, uint32_t samples)
{
    return bigEndian(width) + bigEndian(height) + std::string(samples, char(128));
}

int hdrPhoto(const std::string &mode)
{
    constexpr uint32_t Width = 64, Height = 48, MapWidth = 32, MapHeight = 24;
    char go = 0;
    if (!send("SIZE", bigEndian(Width) + bigEndian(Height) + bigEndian(255) + bigEndian(0)) || !send("DONE") ||
        ::read(Control, &go, 1) != 1 || (go != 'G' && go != 'S'))
        return 0;
    const std::string header = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
    if (!writeAll(STDOUT_FILENO, header + std::string(Width * Height * 3, char(100))))
        return 1;
    ::close(STDOUT_FILENO);
    if (go == 'S')
        return 0;
    if (mode == "nohd")
        return send("NOHD", "the gain map could not be decoded") ? 0 : 1;
    if (mode != "nogain" && !send("GAIN", gainValues()))
        return 1;
    if (mode == "toolarge")
        return send("GMAP", mapRecord(2 * Width, 2 * Height, 4 * Width * Height)) ? 0 : 1;
    return send("GMAP", mapRecord(MapWidth, mode == "badsize" ? MapHeight + 1 : MapHeight, MapWidth * MapHeight))
               ? 0
               : 1;
}

} // namespace

int main()
{
    char buffer[4096] = {};
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    const std::string content = got > 0 ? std::string(buffer, size_t(got)) : std::string();
    const auto startsWith = [&](const char *text) { return content.rfind(text, 0) == 0; };
    if (startsWith("abort"))
        std::abort();
    if (startsWith("silent")) {
        std::this_thread::sleep_for(GiveUp);
        return 0;
    }
    if (startsWith("stall") || startsWith("die")) {
        if (!startPixels())
            return 1;
        if (startsWith("die"))
            std::raise(SIGSEGV);
        std::this_thread::sleep_for(GiveUp);
        return 0;
    }
    if (startsWith("hdrmap:"))
        return hdrPhoto(content.substr(7, content.find('\n', 7) - 7));
    if (startsWith("hold "))
        hold(content.substr(5));
    return writeAll(Control, record("NOTH")) ? 0 : 1;
}
