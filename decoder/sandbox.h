#pragma once

#include <cstdint>

// The limits the decoder puts on itself, as sandboxed image loaders do: a photo is untrusted input, and
// libheif and its codecs are large.
namespace Sandbox {

// How many threads libheif decodes a tiled picture with. Each one costs address space (its stack), which
// the memory limit counts; all of them share one malloc arena (see useOneMallocArena).
int decodingThreads();

// Makes the threads libheif and its HEVC codec start cost less address space and need none once the
// limit is set: a smaller stack for each (the codec's own are far from needing 8 MB), and stacks for as many
// as decode at once made now, which glibc keeps for the threads that follow. libde265 waits forever for a
// worker thread that could not be started, so a thread must not fail for want of address space.
void prepareThreads();

// Ends the process (SIGALRM) when the picture has not been written after a generous time for its size:
// a codec that waits forever uses no processor time, so the processor-time limit never ends it. The tests
// shorten it, and stall the decode under it, with QUILLMOOR_TEST_STALLED_DECODE (see sandbox.cpp).
void startWatchdog(uint64_t pixels);

// glibc gives each thread that allocates its own malloc arena, reserving 64 MB of address space for each:
// under an address-space limit that is waste, not memory. One arena for all: the limit is about memory.
void useOneMallocArena();

// Shuts the process off from the file system (no file or folder can be opened, made or changed from here
// on; the descriptors it holds stay usable), from TCP ports, abstract sockets and signals to processes
// outside it, with Landlock, on kernels that have it. Call after libheif has loaded its plugins. Throws
// Failure when the kernel has Landlock but refuses it. Landlock leaves named Unix sockets (the X server,
// the session bus) and UDP open: the system-call filter (SyscallFilter) closes them by refusing socket().
void shutOffFileSystem();

// Lowers the address-space limit (soft and hard) to the bytes given, never raising it.
void limitAddressSpace(uint64_t bytes);

} // namespace Sandbox
