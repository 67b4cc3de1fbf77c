#pragma once

// Notices that an allocation failed. Under the decoder's address-space limit, libheif's codec reports a
// failed allocation as a plain decoding error ("Decoder plugin generated an error"), and libheif itself
// sometimes goes on with the null pointer; neither tells that it was the limit. The decoder's own malloc,
// calloc, realloc and aligned allocations (glibc's, with a note on failure) tell it.
namespace AllocationWatch {

// Whether any allocation has failed in this process.
bool anyFailed();

// From now on, a segmentation fault that follows a failed allocation ends the process with the limit's
// status and reason, as the failed allocation should have; any other still ends it by the signal.
void reportFaultsAfterFailedAllocations();

} // namespace AllocationWatch
