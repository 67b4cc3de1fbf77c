#pragma once

// Long commands keep the window alive by letting it process its pending events. When the user closes the
// window in the middle of such a command, the program must end at once: the next yield then throws
// ShutdownRequested, which unwinds the command to its handler's boundary.
struct ShutdownRequested
{
};

namespace EventPump {

// Lets the window process its pending events; throws ShutdownRequested once the program is ending.
void yield();
// Like yield(), but may also sleep until an event arrives or maxMs milliseconds have passed.
void yieldAndWait(int maxMs);
// Throws ShutdownRequested when the program is ending; does nothing otherwise.
void checkShutdown();

void requestShutdown();
bool shutdownRequested();
// For tests that close a window and then go on in the same process.
void resetShutdown();

} // namespace EventPump
