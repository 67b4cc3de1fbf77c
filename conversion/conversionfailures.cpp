#include "conversion/conversionfailures.h"

#include "conversion/conversiontexts.h"
#include "foundation/pathhelpers.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int ListedFailures = 10;
constexpr int MaxReasonLength = 200;
const QString LineBreak = QStringLiteral("\r\n");

QString withReason(const QString &name, const QString &reason)
{
    return reason.isEmpty() ? name : name + QStringLiteral(": ") + reason;
}

QString folderOf(const QString &path)
{
    return WithoutTrailingSeparators(GetFolderPath(path));
}

// A counted sentence: its singular for one, its plural with the number otherwise.
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return count == 1 ? one : many.arg(count);
}

// The system's words for a disk without room, and the C library's own English ones: a converter that could
// not write its JPEG for want of space says so in them ("unable to write blob: No space left on device").
bool tellsOfFullDisk(const QString &reason)
{
    for (const int error : {ENOSPC, EDQUOT}) {
        const QString system = QString::fromLocal8Bit(std::strerror(error));
        if (!system.isEmpty() && reason.contains(system, Qt::CaseInsensitive))
            return true;
    }
    return reason.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive) ||
           reason.contains(QLatin1String("Disk quota exceeded"), Qt::CaseInsensitive);
}

} // namespace

void ConversionFailures::add(int item, const QString &inputPath, const QString &reason)
{
    m_failures.append({item, inputPath, reason});
}

void ConversionFailures::addNumbered(int item, const QString &inputPath, const QString &outputPath,
                                     OutputNames::TakenBy takenBy)
{
    m_numbered.append({item, inputPath, outputPath, takenBy});
}

void ConversionFailures::addNotStarted(int item, const QString &inputPath)
{
    m_notStarted.append({item, inputPath, QString()});
}

void ConversionFailures::addSeveralPictures(int item, const QString &inputPath, int pictureCount)
{
    m_severalPictures.append({item, inputPath, QString::number(pictureCount)});
}

void ConversionFailures::addNote(int item, const QString &inputPath, const QString &note)
{
    m_notes.append({item, inputPath, note});
}

QList<ConversionFailures::Entry> ConversionFailures::inListOrder(QList<Entry> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.item < b.item; });
    return entries;
}

// Each failing photo by its file name; where two failing photos have the same name (in any letter case),
// their lines name the folder too, so that the user can tell them apart.
QStringList ConversionFailures::failureLines() const
{
    const QList<Entry> failures = inListOrder(m_failures);
    QHash<QString, int> nameCount;
    for (const Entry &failure : failures)
        ++nameCount[GetFileName(failure.inputPath).toCaseFolded()];
    QStringList lines;
    for (const Entry &failure : failures) {
        const QString name = GetFileName(failure.inputPath);
        const bool shared = nameCount.value(name.toCaseFolded()) > 1;
        lines.append(
            withReason(shared ? ConversionTexts::NameInFolder.arg(name, folderOf(failure.inputPath)) : name,
                       failure.text));
    }
    return lines;
}

QString ConversionFailures::doneMessage(int itemCount) const
{
    QStringList lines = {ConversionTexts::Done};
    if (!m_failures.isEmpty()) {
        const QStringList failures = failureLines();
        // The noun goes with the run's count: "1 of 1 file", "1 of 2 files".
        lines << QString()
              << (itemCount == 1 ? ConversionTexts::FailureHeadingOfOne
                                 : ConversionTexts::FailureHeading.arg(failures.size()).arg(itemCount));
        lines << failures.mid(0, ListedFailures);
        if (failures.size() > ListedFailures)
            lines.append(ConversionTexts::MoreFailures.arg(failures.size() - ListedFailures));
    }
    if (!m_notStarted.isEmpty())
        lines << QString()
              << counted(m_notStarted.size(), ConversionTexts::OneNotConverted,
                         ConversionTexts::SomeNotConverted);
    const QStringList numbered = numberedSentences();
    if (!numbered.isEmpty())
        lines << QString() << numbered;
    return lines.join(LineBreak);
}

// One sentence for each thing that held plain names: this run's JPEGs, folders, files saved meanwhile.
QStringList ConversionFailures::numberedSentences() const
{
    using TakenBy = OutputNames::TakenBy;
    const struct
    {
        TakenBy takenBy;
        const QString &one;
        const QString &many;
    } sentences[] = {
        {TakenBy::ThisRun, ConversionTexts::OneRenamed, ConversionTexts::SomeRenamed},
        {TakenBy::Folder, ConversionTexts::OneRenamedForFolder, ConversionTexts::SomeRenamedForFolders},
        {TakenBy::NewerFile, ConversionTexts::OneRenamedForNewerFile,
         ConversionTexts::SomeRenamedForNewerFiles},
    };
    QStringList lines;
    for (const auto &sentence : sentences) {
        const auto count = std::count_if(m_numbered.begin(), m_numbered.end(), [&](const Entry &entry) {
            return entry.takenBy == sentence.takenBy;
        });
        if (count > 0)
            lines.append(counted(count, sentence.one, sentence.many));
    }
    return lines;
}

QString ConversionFailures::details() const
{
    QStringList lines;
    if (!m_failures.isEmpty()) {
        lines.append(ConversionTexts::FailedDetailsHeading);
        for (const Entry &failure : inListOrder(m_failures))
            lines.append(withReason(failure.inputPath, failure.text));
    }
    if (!m_notStarted.isEmpty()) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(ConversionTexts::StoppedDetailsHeading);
        for (const Entry &notStarted : inListOrder(m_notStarted))
            lines.append(notStarted.inputPath);
    }
    if (!m_numbered.isEmpty()) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(ConversionTexts::NumberedDetailsHeading);
        for (const Entry &numbered : inListOrder(m_numbered))
            lines.append(ConversionTexts::NumberedDetail.arg(numbered.inputPath, numbered.text));
    }
    QStringList severalPictures;
    for (const Entry &file : inListOrder(m_severalPictures))
        severalPictures.append(ConversionTexts::SeveralPicturesDetail.arg(file.inputPath, file.text));
    appendSection(lines, ConversionTexts::SeveralPicturesHeading, severalPictures);
    if (!m_notes.isEmpty() && !lines.isEmpty())
        lines.append(QString());
    for (const Entry &note : inListOrder(m_notes))
        lines.append(withReason(note.inputPath, note.text));
    return lines.join(QLatin1Char('\n'));
}

void ConversionFailures::appendSection(QStringList &lines, const QString &heading, const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    if (!lines.isEmpty())
        lines.append(QString());
    lines << heading << entries;
}

QString ConversionFailures::ReasonFrom(const QByteArray &errorOutput)
{
    const QStringList lines = QString::fromLocal8Bit(errorOutput)
                                  .split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    QString reason;
    for (const QString &line : lines) {
        reason = line.trimmed();
        if (!reason.isEmpty())
            break;
    }
    // "convert.exe: <reason> @ error/constitute.c/ReadImage/594."
    static const QRegularExpression programName(QStringLiteral("^[^\\s:]+: "));
    static const QRegularExpression location(QStringLiteral("\\s+@\\s+(error|warning|fatal)/\\S*$"));
    // A quoted name of a file the user never sees: the hidden JPEG being written (".quillmoor-9hXqP0.jpg",
    // with or without its folder), the converter's standard input or output ("-", "jpg:-"), or its copy of
    // the photo in the run folder.
    static const QRegularExpression hiddenName(
        QStringLiteral("\\s*[`'\"]([^`'\"]*/)?(\\.quillmoor-[^`'\"]*|([A-Za-z0-9]+:)?-)['\"]"));
    // The converter's own copy of the photo it read on its standard input, in the run folder
    // ("/proc/self/fd/7/magick-TN2yRgmy...").
    static const QRegularExpression handedFile(QStringLiteral("\\s*[`'\"]/proc/self/fd/[0-9]+[^`'\"]*['\"]"));
    reason.remove(programName);
    reason.remove(location);
    reason.remove(hiddenName);
    reason.remove(handedFile);
    if (tellsOfFullDisk(reason))
        return ConversionTexts::DiskFull;
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength - 3) + QStringLiteral("...");
    return reason.trimmed();
}
