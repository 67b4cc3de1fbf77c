#include "decoder/allocationwatch.h"

#include "decoder/failure.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

extern "C" {
// glibc's allocator under its own names, which the functions below call.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<bool> failed{false};

void *noted(void *block, size_t size)
{
    if (!block && size != 0)
        failed.store(true, std::memory_order_relaxed);
    return block;
}

void onFault(int)
{
    if (failed.load(std::memory_order_relaxed)) {
        // Nothing that allocates: only write and _exit are safe here.
        const bool written =
            write(STDERR_FILENO, Reasons::NeedsMoreMemory.data(), Reasons::NeedsMoreMemory.size()) >= 0 &&
            write(STDERR_FILENO, "\n", 1) >= 0;
        (void)written;
        _exit(Failure::LimitHit);
    }
    // The handler was for once: the fault happens again on return, and the signal ends the process.
}

} // namespace

extern "C" {

void *malloc(size_t size)
{
    return noted(__libc_malloc(size), size);
}

void *calloc(size_t count, size_t size)
{
    return noted(__libc_calloc(count, size), count * size);
}

void *realloc(void *block, size_t size)
{
    return noted(__libc_realloc(block, size), size);
}

void *memalign(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size), size);
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return noted(__libc_memalign(alignment, size), size);
}

int posix_memalign(void **block, size_t alignment, size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void *aligned = noted(__libc_memalign(alignment, size), size);
    if (!aligned && size != 0)
        return ENOMEM;
    *block = aligned;
    return 0;
}

} // extern "C"

namespace AllocationWatch {

bool anyFailed()
{
    return failed.load(std::memory_order_relaxed);
}

void reportFaultsAfterFailedAllocations()
{
    struct sigaction action
    {
    };
    action.sa_handler = onFault;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

} // namespace AllocationWatch
