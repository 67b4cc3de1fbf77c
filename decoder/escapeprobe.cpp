/*
 * Probes the decoder's confinement for the tests: each helper tries one action, opening a file or
 * connecting to a Unix socket, and reports it as text, and runIfAsked joins both reports into a
 * Failure.
 */
#include "decoder/escapeprobe.h"

#include "decoder/failure.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string refusal()
{
    // Reads errno at the moment of the call, so callers use it straight after the call that
    // failed, before close can change it.
    return std::string("refused (") + std::strerror(errno) + ")";
}

std::string tryOpening(const std::string &path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return refusal();
    close(file);
    return "opened";
}

std::string tryConnecting(const std::string &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs a byte for the terminating NUL, which the memcpy copies along.
    if (path.size() >= sizeof address.sun_path)
        return "not tried (the path is too long)";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return refusal();
    const bool connected = connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const std::string result = connected ? "connected" : refusal();
    close(socket);
    return result;
}

} // namespace

namespace EscapeProbe {

void runIfAsked()
{
    const char *folder = std::getenv("QUILLMOOR_DECODER_ESCAPE_TEST");
    // An empty value counts as unset.
    if (!folder || !*folder)
        return;
    const std::string base = std::string(folder) + "/";
    throw Failure{Failure::Unreadable, "escape test: opening a file: " + tryOpening(base + "readable") +
                                           "; connecting to a socket: " + tryConnecting(base + "socket")};
}

} // namespace EscapeProbe
