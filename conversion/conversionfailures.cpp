#include "conversion/conversionfailures.h"

#include "conversion/conversiontexts.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

constexpr int ListedFailures = 10;
constexpr int MaxReasonLength = 200;
const QString LineBreak = QStringLiteral("\r\n");

} // namespace

void ConversionFailures::add(int item, const QString &fileName, const QString &reason)
{
    m_failures.append({item, fileName, reason});
}

QString ConversionFailures::Failure::line() const
{
    return reason.isEmpty() ? fileName : fileName + QStringLiteral(": ") + reason;
}

QList<ConversionFailures::Failure> ConversionFailures::inListOrder() const
{
    QList<Failure> failures = m_failures;
    std::stable_sort(failures.begin(), failures.end(),
                     [](const Failure &a, const Failure &b) { return a.item < b.item; });
    return failures;
}

QString ConversionFailures::doneMessage(int itemCount) const
{
    QStringList lines = {ConversionTexts::Done};
    if (!m_failures.isEmpty()) {
        const QList<Failure> failures = inListOrder();
        lines << QString() << ConversionTexts::FailureHeading.arg(failures.size()).arg(itemCount);
        for (qsizetype i = 0; i < failures.size() && i < ListedFailures; ++i)
            lines.append(failures.at(i).line());
        if (failures.size() > ListedFailures)
            lines.append(ConversionTexts::MoreFailures.arg(failures.size() - ListedFailures));
    }
    if (m_renamed > 0)
        lines << QString()
              << (m_renamed == 1 ? ConversionTexts::OneRenamed : ConversionTexts::SomeRenamed.arg(m_renamed));
    return lines.join(LineBreak);
}

QString ConversionFailures::details() const
{
    QStringList lines;
    for (const Failure &failure : inListOrder())
        lines.append(failure.line());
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
    reason.remove(programName);
    reason.remove(location);
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength - 3) + QStringLiteral("...");
    return reason.trimmed();
}
