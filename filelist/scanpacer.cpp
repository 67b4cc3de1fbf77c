#include "filelist/scanpacer.h"

#include "platform/eventpump.h"

namespace {
// Well below the tenth of a second after which a window starts to feel stuck.
int g_interval = 10;
} // namespace

ScanPacer::ScanPacer()
{
    m_sinceYield.start();
}

void ScanPacer::yieldPoint()
{
    if (m_sinceYield.elapsed() < g_interval) {
        EventPump::checkShutdown();
        return;
    }
    EventPump::yield();
    m_sinceYield.restart();
}

void ScanPacer::setInterval(int milliseconds)
{
    g_interval = milliseconds;
}
