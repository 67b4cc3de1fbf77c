#include "conversion/unfinishedconversions.h"

#include "conversion/conversionitem.h"
#include "conversion/outputnames.h"
#include "conversion/runfolder.h"

#include <list>

namespace {

struct Unfinished
{
    std::unique_ptr<ConversionItem> item;
    std::shared_ptr<RunFolder> folder;
    std::shared_ptr<OutputNames> names;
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
    if (entry.done)
        return;
    ConversionItem &item = *entry.item;
    if (!item.update() && item.stage != ConversionItem::Stage::Ended)
        return;
    item.removeMetadata(*entry.folder);
    QString placed;
    if (item.failureReason().isEmpty() && item.output) {
        if (!item.putInPlace(*entry.names, &placed))
            item.output->discard();
    } else if (item.output) {
        item.output->discard();
    }
    entry.done = true;
    // The folder may go once nothing runs from it; the entry itself goes at the next sweep, outside the
    // signal of its own process.
    entry.folder.reset();
}

void sweep()
{
    adopted().remove_if([](const Unfinished &entry) { return entry.done; });
}

} // namespace

namespace UnfinishedConversions {

void adopt(std::unique_ptr<ConversionItem> item, std::shared_ptr<RunFolder> folder,
           std::shared_ptr<OutputNames> names)
{
    sweep();
    adopted().push_back({std::move(item), std::move(folder), std::move(names)});
    Unfinished &entry = adopted().back();
    finish(entry);
    if (entry.done)
        return;
    const auto check = [&entry] {
        if (!entry.done)
            finish(entry);
    };
    if (entry.item->process)
        entry.item->process->onEnded = check;
    if (entry.item->decoder)
        entry.item->decoder->onChange = check;
}

void finishAll()
{
    for (Unfinished &entry : adopted()) {
        if (entry.done)
            continue;
        if (entry.item->process)
            entry.item->process->waitUntilEnded();
        if (entry.item->decoder)
            entry.item->decoder->process().waitUntilEnded();
        finish(entry);
        // Its gain map's converter starts only once both have ended.
        if (!entry.done && entry.item->hdr) {
            entry.item->hdr->waitUntilEnded();
            finish(entry);
        }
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
