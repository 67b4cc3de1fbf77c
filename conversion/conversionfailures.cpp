#include "conversion/conversionfailures.h"

#include "conversion/conversiontexts.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr int ListedFailures = 10;
constexpr int MaxReasonLength = 200;
const QString LineBreak = QStringLiteral("\r\n");

} // namespace

void ConversionFailures::add(const QString &fileName, const QString &reason)
{
    m_failures.append({fileName, reason});
}

QString ConversionFailures::doneMessage(int itemCount) const
{
    if (m_failures.isEmpty())
        return ConversionTexts::Done;
    QStringList lines = {ConversionTexts::Done, QString(),
                         ConversionTexts::FailureHeading.arg(m_failures.size()).arg(itemCount)};
    for (qsizetype i = 0; i < m_failures.size() && i < ListedFailures; ++i) {
        const Failure &failure = m_failures.at(i);
        lines.append(failure.reason.isEmpty() ? failure.fileName
                                              : failure.fileName + QStringLiteral(": ") + failure.reason);
    }
    if (m_failures.size() > ListedFailures)
        lines.append(ConversionTexts::MoreFailures.arg(m_failures.size() - ListedFailures));
    return lines.join(LineBreak);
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
    reason.remove(programName);
    reason.remove(location);
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength - 3) + QStringLiteral("...");
    return reason.trimmed();
}
