#pragma once

#include <memory>

class PendingOutput;
class RunFolder;
class RunningProcess;

// Converters still at work when the window was closed in the middle of a run. They are not stopped: as
// each one ends, its JPEG is finished (renamed into place when complete, removed when not), and the
// run's folder goes with the last of them. The program waits for them once its window has gone.
namespace UnfinishedConversions {

void adopt(std::unique_ptr<RunningProcess> process, std::unique_ptr<PendingOutput> output,
           std::shared_ptr<RunFolder> folder);
// Waits until every adopted converter has ended and its JPEG is finished.
void finishAll();
// True while an adopted converter is still at work.
bool pending();

} // namespace UnfinishedConversions
