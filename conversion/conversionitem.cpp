#include "conversion/conversionitem.h"

#include "conversion/metadataarguments.h"
#include "conversion/runfolder.h"
#include "platform/eventpump.h"

#include <QFile>

#include <chrono>
#include <future>

QStringList ConversionItem::writeMetadata(const RunFolder &folder) const
{
    QString icc;
    QString xmp;
    if (!photo.iccProfile.isEmpty()) {
        icc = folder.filePath(MetadataArguments::iccFileName(index));
        folder.writeFile(MetadataArguments::iccFileName(index), photo.iccProfile, false);
    }
    if (!photo.xmp.isEmpty()) {
        xmp = folder.filePath(MetadataArguments::xmpFileName(index));
        folder.writeFile(MetadataArguments::xmpFileName(index), photo.xmp, false);
    }
    return MetadataArguments::forFiles(icc, xmp);
}

void ConversionItem::removeMetadata(const RunFolder &folder) const
{
    QFile::remove(folder.filePath(MetadataArguments::iccFileName(index)));
    QFile::remove(folder.filePath(MetadataArguments::xmpFileName(index)));
}

QString ConversionItem::unreadableReason() const
{
    std::future<QString> reason = std::async(std::launch::async, HeifPhoto::unreadableReason, inputPath);
    while (reason.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        EventPump::yieldAndWait(10);
    return reason.get();
}
