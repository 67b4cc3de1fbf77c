#include "conversion/conversionfailures.h"

#include "conversion/conversiontexts.h"
#include "foundation/pathhelpers.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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

} // namespace

void ConversionFailures::add(int item, const QString &inputPath, const QString &reason)
{
    m_failures.append({item, inputPath, reason});
}

void ConversionFailures::addNumbered(int item, const QString &inputPath, const QString &outputPath)
{
    m_numbered.append({item, inputPath, outputPath});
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
        lines << QString() << ConversionTexts::FailureHeading.arg(failures.size()).arg(itemCount);
        lines << failures.mid(0, ListedFailures);
        if (failures.size() > ListedFailures)
            lines.append(ConversionTexts::MoreFailures.arg(failures.size() - ListedFailures));
    }
    const qsizetype numbered = m_numbered.size();
    if (numbered > 0)
        lines << QString()
              << (numbered == 1 ? ConversionTexts::OneRenamed : ConversionTexts::SomeRenamed.arg(numbered));
    return lines.join(LineBreak);
}

QString ConversionFailures::details() const
{
    QStringList lines;
    if (!m_failures.isEmpty()) {
        lines.append(ConversionTexts::FailedDetailsHeading);
        for (const Entry &failure : inListOrder(m_failures))
            lines.append(withReason(failure.inputPath, failure.text));
    }
    if (!m_numbered.isEmpty()) {
        if (!lines.isEmpty())
            lines.append(QString());
        lines.append(ConversionTexts::NumberedDetailsHeading);
        for (const Entry &numbered : inListOrder(m_numbered))
            lines.append(ConversionTexts::NumberedDetail.arg(numbered.inputPath, numbered.text));
    }
    if (!m_notes.isEmpty() && !lines.isEmpty())
        lines.append(QString());
    for (const Entry &note : inListOrder(m_notes))
        lines.append(withReason(note.inputPath, note.text));
    return lines.join(QLatin1Char('\n'));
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
    // with or without its folder), or the converter's standard output ("-", "jpg:-").
    static const QRegularExpression hiddenName(
        QStringLiteral("\\s*[`'\"]([^`'\"]*/)?(\\.quillmoor-[^`'\"]*|([A-Za-z0-9]+:)?-)['\"]"));
    reason.remove(programName);
    reason.remove(location);
    reason.remove(hiddenName);
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength - 3) + QStringLiteral("...");
    return reason.trimmed();
}
