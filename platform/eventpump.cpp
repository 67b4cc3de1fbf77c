#include "platform/eventpump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {
bool g_shutdown = false;
}

namespace EventPump {

void checkShutdown()
{
    if (g_shutdown)
        throw ShutdownRequested{};
}

void yield()
{
    checkShutdown();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    checkShutdown();
}

void yieldAndWait(int maxMs)
{
    checkShutdown();
    // The timer only bounds the sleep: whatever arrives first (an input event, a process's end, the
    // timer) wakes the dispatcher.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    checkShutdown();
}

void requestShutdown()
{
    g_shutdown = true;
}

bool shutdownRequested()
{
    return g_shutdown;
}

void resetShutdown()
{
    g_shutdown = false;
}

} // namespace EventPump
