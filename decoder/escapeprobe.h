#pragma once

// For the tests only: a check that the decoder's walls hold while it reads a photo. When the environment
// variable QUILLMOOR_DECODER_ESCAPE_TEST names a folder, the decoder (walled in by then) tries to open the
// file "readable" in it and to connect to the Unix socket "socket" in it, and fails the photo with what
// happened to both. The program never sets the variable.
namespace EscapeProbe {

// Does nothing unless the variable is set; else throws Failure naming both results.
void runIfAsked();

} // namespace EscapeProbe
