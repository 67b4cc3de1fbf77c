// decodepipe DECODER CONVERTER PHOTO OUTPUT [QUALITY]
//
// Converts one photo the way the program does, without the program, for the benchmarks' bare baselines:
// the photo decoder gets the photo as its standard input and tells its header on a socket (descriptor 3);
// the photo's colour profile, XMP and Exif go into files beside the output; the converter reads the
// decoder's pixels on its standard input ("CONVERTER ppm:- [-profile FILE]... -quality Q jpg:-") and writes
// the JPEG to OUTPUT once the decoder is told to go ("G"). A file that is no HEIF photo ("NOTH") is read by
// the converter itself. Exit status 0 when both succeeded.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ControlDescriptor = 3;

bool readAll(int fd, void *buffer, size_t count)
{
    auto *bytes = static_cast<char *>(buffer);
    while (count > 0) {
        const ssize_t got = ::read(fd, bytes, count);
        if (got <= 0)
            return false;
        bytes += got;
        count -= size_t(got);
    }
    return true;
}

bool writeFile(const std::string &path, const std::vector<char> &bytes)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Starts a program with the given descriptors as its 0, 1 and (when not -1) 3; its process id.
pid_t start(const std::vector<std::string> &arguments, int input, int output, int control)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
        (control >= 0 && ::dup2(control, ControlDescriptor) < 0))
        ::_exit(127);
    // dup2 onto the same number leaves the descriptor to be closed at the start.
    for (const int fd : {0, 1, control >= 0 ? ControlDescriptor : 1})
        ::fcntl(fd, F_SETFD, 0);
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

bool succeeded(pid_t pid)
{
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: decodepipe DECODER CONVERTER PHOTO OUTPUT [QUALITY]\n");
        return 2;
    }
    const std::string decoder = argv[1], converter = argv[2], photoPath = argv[3], outputPath = argv[4];
    const std::string quality = argc > 5 ? argv[5] : "85";
    const int photo = ::open(photoPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int control[2] = {-1, -1};
    int pixels[2] = {-1, -1};
    if (photo < 0 || output < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0 ||
        ::pipe2(pixels, O_CLOEXEC) != 0) {
        std::perror("decodepipe");
        return 1;
    }
    const pid_t decoding = start({decoder, "--memory-base", "268435456", "--memory-per-pixel", "10"}, photo,
                                 pixels[1], control[1]);
    ::close(control[1]);
    ::close(pixels[1]);

    // The header: records of a four-letter tag, a big-endian length and that many bytes.
    std::vector<std::string> profiles;
    bool notHeif = false;
    for (;;) {
        unsigned char head[8];
        if (!readAll(control[0], head, sizeof head))
            return 1;
        const std::string tag(reinterpret_cast<char *>(head), 4);
        const size_t length = size_t(head[4]) << 24 | size_t(head[5]) << 16 | size_t(head[6]) << 8 | head[7];
        std::vector<char> payload(length);
        if (length > 0 && !readAll(control[0], payload.data(), length))
            return 1;
        if (tag == "NOTH") {
            notHeif = true;
            break;
        }
        if (tag == "DONE")
            break;
        const std::string suffix = tag == "ICCP"   ? ".icc"
                                   : tag == "XMP " ? ".xmp"
                                   : tag == "EXIF" ? ".app1"
                                                   : "";
        if (!suffix.empty()) {
            profiles.push_back(outputPath + suffix);
            if (!writeFile(profiles.back(), payload))
                return 1;
        }
    }
    std::vector<std::string> arguments = {converter};
    if (notHeif) {
        arguments.insert(arguments.end(), {"-define", "filename:literal=true", photoPath});
    } else {
        arguments.push_back("ppm:-");
        for (const std::string &profile : profiles)
            arguments.insert(arguments.end(), {"-profile", profile});
    }
    arguments.insert(arguments.end(), {"-quality", quality, "jpg:-"});
    const pid_t converting = start(arguments, notHeif ? photo : pixels[0], output, -1);
    ::close(pixels[0]);
    // The picture alone ("S"): no gain map follows, which nobody here would read.
    if (!notHeif && ::send(control[0], "S", 1, MSG_NOSIGNAL) != 1)
        return 1;
    const bool decoded = succeeded(decoding);
    const bool converted = succeeded(converting);
    for (const std::string &profile : profiles)
        ::unlink(profile.c_str());
    return decoded && converted ? 0 : 1;
}
