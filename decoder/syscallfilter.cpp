#include "decoder/syscallfilter.h"

#include "decoder/failure.h"

#include <seccomp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <type_traits>
#include <unistd.h>

namespace {

using Filter = std::unique_ptr<std::remove_pointer_t<scmp_filter_ctx>, decltype(&seccomp_release)>;

// What decoding calls, whatever the arguments: the descriptors held (the photo, the pixel pipe, the error
// output, the control socket), memory (the allocator's mappings, huge pages advised with madvise), threads
// and their locks, the clock, the watchdog's alarm and the process's own signals.
constexpr int AllowedCalls[] = {
    SCMP_SYS(read),          SCMP_SYS(readv),           SCMP_SYS(pread64),
    SCMP_SYS(write),         SCMP_SYS(writev),          SCMP_SYS(lseek),
    SCMP_SYS(fstat),         SCMP_SYS(fcntl),           SCMP_SYS(close),
    SCMP_SYS(brk),           SCMP_SYS(munmap),          SCMP_SYS(mremap),
    SCMP_SYS(madvise),       SCMP_SYS(futex),           SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),          SCMP_SYS(sched_yield),     SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getpid),        SCMP_SYS(gettid),          SCMP_SYS(exit),
    SCMP_SYS(exit_group),    SCMP_SYS(nanosleep),       SCMP_SYS(clock_nanosleep),
    SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),    SCMP_SYS(gettimeofday),
    SCMP_SYS(alarm),         SCMP_SYS(setitimer),       SCMP_SYS(getitimer),
    SCMP_SYS(rt_sigaction),  SCMP_SYS(rt_sigprocmask),  SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),   SCMP_SYS(restart_syscall), SCMP_SYS(getrandom),
};

// Refused as Landlock refuses them (EACCES), so that a library sees a file or socket it may not have.
// Refusing socket() also closes what Landlock leaves open: named Unix sockets (the X server, the session
// bus) and UDP.
constexpr int FileAndSocketCalls[] = {
    SCMP_SYS(open),   SCMP_SYS(openat),     SCMP_SYS(openat2),           SCMP_SYS(creat),
    SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(name_to_handle_at), SCMP_SYS(open_by_handle_at),
};

[[noreturn]] void refused()
{
    throw Failure{Failure::Unreadable, "the decoder cannot limit its system calls"};
}

void add(const Filter &filter, uint32_t action, int call, const scmp_arg_cmp *condition = nullptr)
{
    if (call < 0)
        return; // a call this architecture does not have
    const int added = condition ? seccomp_rule_add_array(filter.get(), action, call, 1, condition)
                                : seccomp_rule_add_array(filter.get(), action, call, 0, nullptr);
    if (added != 0)
        refused();
}

// Calls allowed with some arguments only; any other use falls to the refusal.
void addNarrowCalls(const Filter &filter)
{
    // Threads, never new processes. clone3 hides its flags from the filter: glibc falls back to clone.
    const scmp_arg_cmp thread = SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), &thread);
    add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3));
    // Memory, never executable: no codec makes code at run time, and a hostile photo must not either.
    const scmp_arg_cmp notExecutable = SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mmap), &notExecutable);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), &notExecutable);
    // glibc's fstat, on a descriptor.
    const scmp_arg_cmp onDescriptor = SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), &onDescriptor);
    // The codecs name their threads; the memory limit is lowered after the filter is on.
    const scmp_arg_cmp naming = SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prctl), &naming);
    const scmp_arg_cmp ownLimits = SCMP_A0(SCMP_CMP_EQ, 0);
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), &ownLimits);
    // abort() and the watchdog signal this process only.
    const scmp_arg_cmp ownProcess = SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid()));
    add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), &ownProcess);
}

bool kernelHasSeccomp()
{
    return prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0 || errno != EINVAL;
}

} // namespace

namespace SyscallFilter {

void install()
{
    if (!kernelHasSeccomp())
        return;
    // Anything not named here fails with EPERM.
    const Filter filter(seccomp_init(SCMP_ACT_ERRNO(EPERM)), seccomp_release);
    if (!filter || seccomp_attr_set(filter.get(), SCMP_FLTATR_CTL_TSYNC, 1) != 0)
        refused();
    for (const int call : AllowedCalls)
        add(filter, SCMP_ACT_ALLOW, call);
    for (const int call : FileAndSocketCalls)
        add(filter, SCMP_ACT_ERRNO(EACCES), call);
    addNarrowCalls(filter);
    const int loaded = seccomp_load(filter.get());
    if (loaded == -ENOSYS)
        return; // seccomp() itself refused by a filter the decoder was started under
    if (loaded != 0)
        refused();
}

} // namespace SyscallFilter
