#include "decoder/sandbox.h"

#include "decoder/failure.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaximumDecodingThreads = 4;
constexpr size_t ThreadStackSize = 2 * 1024 * 1024;
// Threads alive at once while decoding: libheif's tile threads, each with the codec's worker thread.
constexpr int ThreadsPerDecodingThread = 2;
constexpr unsigned WatchdogSeconds = 60;
constexpr uint64_t WatchdogPixelsPerSecond = 1000 * 1000;

// Landlock's interface, written out here: the system's headers may predate the kernel's newer rights.
constexpr unsigned CreateRulesetVersion = 1u << 0;
struct RulesetAttributes
{
    uint64_t handledAccessFs;
    uint64_t handledAccessNet; // ABI 4 on
    uint64_t scoped;           // ABI 6 on
};

// Every file-system right the ABI knows: with no rule granting any, none is left.
uint64_t fileSystemRights(long abi)
{
    uint64_t rights = (1ull << 13) - 1; // ABI 1: execute, read, write, make and remove of every kind
    if (abi >= 2)
        rights |= 1ull << 13; // linking and renaming across folders
    if (abi >= 3)
        rights |= 1ull << 14; // truncating
    if (abi >= 5)
        rights |= 1ull << 15; // ioctl on devices
    return rights;
}

size_t attributesSize(long abi)
{
    if (abi >= 6)
        return sizeof(RulesetAttributes);
    return abi >= 4 ? offsetof(RulesetAttributes, scoped) : offsetof(RulesetAttributes, handledAccessNet);
}

// For the tests alone: QUILLMOOR_TEST_STALLED_DECODE=N gives the watchdog N seconds and stalls the decode
// for ten times that, as a codec that waits for ever does. 0 when it is not set.
unsigned testStalledDecodeSeconds()
{
    const char *seconds = std::getenv("QUILLMOOR_TEST_STALLED_DECODE");
    return seconds ? unsigned(std::strtoul(seconds, nullptr, 10)) : 0;
}

[[noreturn]] void refused()
{
    throw Failure{Failure::Unreadable, "the decoder cannot shut itself off from the file system"};
}

} // namespace

namespace Sandbox {

int decodingThreads()
{
    cpu_set_t cpus;
    const int available = sched_getaffinity(0, sizeof(cpus), &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp(available, 1, MaximumDecodingThreads);
}

void prepareThreads()
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setstacksize(&attributes, ThreadStackSize);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
    // All alive at once, so that each leaves a stack of its own to glibc's cache when it ends.
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < decodingThreads() * ThreadsPerDecodingThread + 1; ++i) {
            threads.emplace_back([&] {
                std::unique_lock<std::mutex> lock(mutex);
                opened.wait(lock, [&] { return open; });
            });
        }
    } catch (const std::system_error &) {
        // Fewer stacks kept: threads started later make their own.
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    opened.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

void startWatchdog(uint64_t pixels)
{
    const unsigned stalled = testStalledDecodeSeconds();
    alarm(stalled
              ? stalled
              : unsigned(std::min<uint64_t>(WatchdogSeconds + pixels / WatchdogPixelsPerSecond, 24 * 3600)));
    if (stalled)
        sleep(stalled * 10);
}

void useOneMallocArena()
{
    mallopt(M_ARENA_MAX, 1);
}

void shutOffFileSystem()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion);
    if (abi < 0) {
        if (errno == ENOSYS || errno == EOPNOTSUPP)
            return; // a kernel without Landlock, or with it switched off
        refused();
    }
    RulesetAttributes attributes{};
    attributes.handledAccessFs = fileSystemRights(abi);
    if (abi >= 4)
        attributes.handledAccessNet = 3; // binding and connecting TCP ports
    if (abi >= 6)
        attributes.scoped = 3; // abstract Unix sockets and signals outside the process
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, attributesSize(abi), 0);
    if (ruleset < 0)
        refused();
    const bool restricted =
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    close(int(ruleset));
    if (!restricted)
        refused();
}

void limitAddressSpace(uint64_t bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    const rlim_t lowered = std::min<uint64_t>(bytes, limit.rlim_max);
    limit.rlim_cur = lowered;
    limit.rlim_max = lowered;
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace Sandbox
