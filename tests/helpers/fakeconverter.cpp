// Stands in for the converter where a test needs control over timing, output and exit codes. It is told
// what to do by environment variables, so that it behaves the same whether a test starts it directly or
// the conversion run starts a copy of it:
//   FAKECONVERTER_LOG       append the arguments, one per line, and an empty line to this file
//   FAKECONVERTER_TIMES     append "start <ms> <input>" when it starts and "end <ms> <input>" when it
//                           ends to this file, in milliseconds of the system's monotonic clock
//   FAKECONVERTER_PLACE     append the program's own path and the folder MAGICK_CONFIGURE_PATH names,
//                           both with every link resolved, one a line, to this file
//   FAKECONVERTER_CONFINEMENT append its "NoNewPrivs:" line of /proc/self/status and its "Max address
//                           space" and "Max core file size" lines of /proc/self/limits to this file
//   FAKECONVERTER_SLEEP_MS  sleep this long first
//   FAKECONVERTER_SLEEP_FOR "text=ms;text=ms...": a call with an argument that contains a text sleeps that
//                           long first (the first that matches), whatever FAKECONVERTER_ONLY_FOR says
//   FAKECONVERTER_RELEASE_FOR "text=path;text=path...": a call with an argument that contains a text waits
//                           until that path exists first (two minutes at most), after any sleep
//   FAKECONVERTER_WAIT_FOR  wait until this file exists first (two minutes at most)
//   FAKECONVERTER_STDOUT    write this text to the standard output
//   FAKECONVERTER_STDERR    write this text to the error output
//   FAKECONVERTER_EXIT      exit with this code (0 unless told)
//   FAKECONVERTER_NO_OUTPUT when set, write no output file
//   FAKECONVERTER_OUTPUT    write this text as the output instead of the small JPEG
//   FAKECONVERTER_FAIL_FOR  a call with an argument that contains this text writes nothing, says
//                           "cannot read this picture" on its error output and exits with 1
//   FAKECONVERTER_SIGNAL    end by this signal (after the sleep and the wait)
//   FAKECONVERTER_ONLY_FOR  when set, the settings above but the log, the times and FAIL_FOR apply only
//                           to a call with an argument that contains this text; other calls just write
//                           their output
// A call that reads the decoder's pixels ("ppm:-" first) reads its standard input to the end first. An
// argument "-" (a file the program handed it open as its standard input) counts as the path of that file,
// for the log, the times and every text above.
// With exit code 0 it writes a small JPEG-like file (start and end markers around "fake jpeg") to the path of
// its last argument, or to its standard output when that is "jpg:-", as the conversion run asks.
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include <stdlib.h>

namespace {

bool g_plainCall = false;

const char *setting(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value && !g_plainCall ? value : nullptr;
}

bool mentions(int argc, char **argv, const char *text)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).find(text) != std::string::npos)
            return true;
    }
    return false;
}

bool exists(const char *path)
{
    if (std::FILE *file = std::fopen(path, "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

void appendTime(const char *event, int argc, char **argv)
{
    const char *path = std::getenv("FAKECONVERTER_TIMES");
    if (!path || !*path)
        return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    if (std::FILE *log = std::fopen(path, "ab")) {
        std::fprintf(log, "%s %lld %s\n", event, static_cast<long long>(now.count()),
                     argc > 3 ? argv[3] : "");
        std::fclose(log);
    }
}

void appendArguments(const char *logPath, int argc, char **argv)
{
    if (std::FILE *log = std::fopen(logPath, "ab")) {
        for (int i = 1; i < argc; ++i)
            std::fprintf(log, "%s\n", argv[i]);
        std::fprintf(log, "\n");
        std::fclose(log);
    }
}

std::string resolved(const char *path)
{
    char buffer[PATH_MAX];
    return path && ::realpath(path, buffer) ? std::string(buffer) : std::string();
}

void appendPlace(const char *recordPath)
{
    if (std::FILE *record = std::fopen(recordPath, "ab")) {
        std::fprintf(record, "%s\n%s\n", resolved("/proc/self/exe").c_str(),
                     resolved(std::getenv("MAGICK_CONFIGURE_PATH")).c_str());
        std::fclose(record);
    }
}

// The value a table of "text=value;text=value..." gives this call: that of the first text that one of its
// arguments contains; empty when none does.
std::string valueFor(const char *tableName, int argc, char **argv)
{
    const char *table = std::getenv(tableName);
    std::string rest = table ? table : "";
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        const size_t equals = entry.rfind('=');
        if (equals != std::string::npos && mentions(argc, argv, entry.substr(0, equals).c_str()))
            return entry.substr(equals + 1);
    }
    return std::string();
}

// Lines of a /proc file that start with one of the texts, appended to the record.
void appendLines(std::FILE *record, const char *procFile, std::initializer_list<const char *> starts)
{
    std::FILE *file = std::fopen(procFile, "rb");
    if (!file)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        for (const char *start : starts) {
            if (std::string(line).rfind(start, 0) == 0)
                std::fputs(line, record);
        }
    }
    std::fclose(file);
}

void appendConfinement(const char *recordPath)
{
    if (std::FILE *record = std::fopen(recordPath, "ab")) {
        appendLines(record, "/proc/self/status", {"NoNewPrivs:"});
        appendLines(record, "/proc/self/limits", {"Max address space", "Max core file size"});
        std::fclose(record);
    }
}

// The argument naming the file on its standard input, as the path of that file.
void resolveStandardInput(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "-") {
            const std::string path = resolved("/proc/self/fd/0");
            if (!path.empty())
                argv[i] = ::strdup(path.c_str());
        }
    }
}

void waitFor(const char *release)
{
    // Bounded, so that a test that fails before releasing it leaves no process behind for long.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!exists(release) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char **argv)
{
    resolveStandardInput(argc, argv);
    appendTime("start", argc, argv);
    if (const char *record = setting("FAKECONVERTER_CONFINEMENT"))
        appendConfinement(record);
    if (const char *log = setting("FAKECONVERTER_LOG"))
        appendArguments(log, argc, argv);
    if (const char *place = setting("FAKECONVERTER_PLACE"))
        appendPlace(place);
    if (argc > 1 && std::string(argv[1]) == "ppm:-") {
        char buffer[64 * 1024];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
    }
    if (const char *fail = setting("FAKECONVERTER_FAIL_FOR"); fail && mentions(argc, argv, fail)) {
        std::fputs("convert.exe: cannot read this picture\n", stderr);
        appendTime("end", argc, argv);
        return 1;
    }
    if (const int ms = std::atoi(valueFor("FAKECONVERTER_SLEEP_FOR", argc, argv).c_str()))
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (const std::string release = valueFor("FAKECONVERTER_RELEASE_FOR", argc, argv); !release.empty())
        waitFor(release.c_str());
    if (const char *only = setting("FAKECONVERTER_ONLY_FOR"))
        g_plainCall = !mentions(argc, argv, only);
    if (const char *sleep = setting("FAKECONVERTER_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep)));
    if (const char *release = setting("FAKECONVERTER_WAIT_FOR"))
        waitFor(release);
    if (const char *number = setting("FAKECONVERTER_SIGNAL"))
        std::raise(std::atoi(number));
    if (const char *text = setting("FAKECONVERTER_STDOUT"))
        std::fputs(text, stdout);
    if (const char *text = setting("FAKECONVERTER_STDERR"))
        std::fputs(text, stderr);
    const char *exitSetting = setting("FAKECONVERTER_EXIT");
    const int exitCode = exitSetting ? std::atoi(exitSetting) : 0;
    if (exitCode == 0 && argc > 1 && !setting("FAKECONVERTER_NO_OUTPUT")) {
        const bool toStandardOutput = std::string(argv[argc - 1]) == "jpg:-";
        if (std::FILE *output = toStandardOutput ? stdout : std::fopen(argv[argc - 1], "wb")) {
            const char *text = setting("FAKECONVERTER_OUTPUT");
            std::fputs(text ? text
                            : "\xFF\xD8\xFF"
                              "fake jpeg"
                              "\xFF\xD9",
                       output);
            std::fclose(output);
        }
    }
    appendTime("end", argc, argv);
    return exitCode;
}
