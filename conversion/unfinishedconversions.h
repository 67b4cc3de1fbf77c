#pragma once

#include <memory>

class OutputNames;
class RunFolder;
struct ConversionItem;

// Photos still being converted when the window was closed in the middle of a run. Their decoders and
// converters are not stopped: as each item ends, its JPEG is put in place when complete (removed when
// not), and the run's folder goes with the last of them. The program waits for them once its window has
// gone.
namespace UnfinishedConversions {

void adopt(std::unique_ptr<ConversionItem> item, std::shared_ptr<RunFolder> folder,
           std::shared_ptr<OutputNames> names);
// Waits until every adopted item has ended and its JPEG is finished.
void finishAll();
// True while an adopted item is still at work.
bool pending();

} // namespace UnfinishedConversions
