#include "conversion/unfinishedconversions.h"

#include "conversion/pendingoutput.h"
#include "conversion/runfolder.h"
#include "conversion/runningprocess.h"

#include <list>

namespace {

struct Unfinished
{
    std::unique_ptr<RunningProcess> process;
    std::unique_ptr<PendingOutput> output;
    std::shared_ptr<RunFolder> folder;
    bool done = false;
};

// Kept for the life of the program and never destroyed: a converter object destroyed at exit would be
// stopped with it.
std::list<Unfinished> &adopted()
{
    static auto *list = new std::list<Unfinished>;
    return *list;
}

void finish(Unfinished &entry)
{
    if (entry.process->outcome().succeeded())
        entry.output->commit();
    else
        entry.output->discard();
    entry.done = true;
    // The folder may go once no converter runs from it; the entry itself goes at the next sweep, outside
    // the signal of its own process.
    entry.folder.reset();
}

void sweep()
{
    adopted().remove_if([](const Unfinished &entry) { return entry.done; });
}

} // namespace

namespace UnfinishedConversions {

void adopt(std::unique_ptr<RunningProcess> process, std::unique_ptr<PendingOutput> output,
           std::shared_ptr<RunFolder> folder)
{
    sweep();
    adopted().push_back({std::move(process), std::move(output), std::move(folder)});
    Unfinished &entry = adopted().back();
    if (entry.process->hasEnded()) {
        finish(entry);
        return;
    }
    entry.process->onEnded = [&entry] { finish(entry); };
}

void finishAll()
{
    for (Unfinished &entry : adopted()) {
        if (!entry.done)
            entry.process->waitUntilEnded();
        if (!entry.done)
            finish(entry);
    }
    sweep();
}

bool pending()
{
    for (const Unfinished &entry : adopted()) {
        if (!entry.done)
            return true;
    }
    return false;
}

} // namespace UnfinishedConversions
