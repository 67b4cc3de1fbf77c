// Stands in for the photo decoder where a test needs one that fails or waits in a given way, told by the
// beginning of the photo's content:
//   abort          ends by SIGABRT before it tells anything
//   silent         tells nothing; gives up after 10 s and ends without a word
//   stall          tells the header of a 64 x 48 photo, and once told to go writes part of its pixels and
//                  stops; gives up after 10 s and ends as if done
//   die            as stall, but ends by SIGSEGV after part of the pixels
//   hold <path>    makes <path>.waiting, and tells its header only once <path> exists (2 minutes at most)
// Any other file is no HEIF picture to it ("NOTH" on its control socket, descriptor 3), so the converter
// reads that file itself. Giving up after 10 s keeps a run whose time limits are missing from hanging.
#include <chrono>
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
    return ::write(descriptor, bytes.data(), bytes.size()) == ssize_t(bytes.size());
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
    if (startsWith("hold "))
        hold(content.substr(5));
    return writeAll(Control, record("NOTH")) ? 0 : 1;
}
