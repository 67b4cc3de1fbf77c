#pragma once

#include <QElapsedTimer>

// Lets the window process its events during a folder scan: at every point where the scan may yield, it
// does so when the pacing interval has passed since the last yield. Processing events costs little when
// none are pending, but a scan of a large tree reaches such points tens of thousands of times; pacing
// keeps the window responsive at a fraction of the cost. A closed window ends the scan at the next point.
class ScanPacer
{
public:
    ScanPacer();

    void yieldPoint();

    static void setInterval(int milliseconds);

private:
    QElapsedTimer m_sinceYield;
};
