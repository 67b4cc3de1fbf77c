#pragma once

// The system calls the decoder may make once libheif has loaded its codecs: a seccomp filter, the second
// wall around the photo after Landlock's. Decoding needs only the descriptors the decoder already holds,
// memory, threads, its watchdog's timer and its own signals; everything else is refused with an error
// (never a silent success), so that a library that tries more fails cleanly and a hostile photo that takes
// over the process can reach nothing outside it.
namespace SyscallFilter {

// Puts the filter on every thread of the process, for good. Call after Sandbox::prepareThreads. A kernel
// without seccomp leaves the decoder as it was; throws Failure when the kernel has it but refuses it.
void install();

} // namespace SyscallFilter
