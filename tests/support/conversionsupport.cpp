/*
 * Test support: a progress sink that records everything it is given, converter resources read from
 * files by number, and an environment guard. It also holds helpers that run processes and parse
 * the fake converter's logs and time records, the error report's text and converter arguments.
 */
#include "conversionsupport.h"

#include "foundation/errortrap.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

void RecordingProgressSink::setPosition(double position)
{
    positions.append(position);
    // The raw value is kept, but the shown position is clamped to 0..100 and rounded to nearest.
    // For example, 104.6 becomes 100 and 42.5 becomes 42 under the default rounding mode.
    m_position = int(std::nearbyint(std::clamp(position, 0.0, 100.0)));
}

void RecordingProgressSink::setBarText(const QString &text)
{
    m_text = text;
    texts.append(text);
    if (onText)
        onText(text);
}

// Numbers 103 and 104 load the converter file, 105 and 106 the delegates file, and 107 the policy
// file. Any other number gets an empty name and fails to open.
FileConverterResources::FileConverterResources(const QString &converterFile, const QString &delegatesFile)
    : m_files{{103, converterFile},
              {104, converterFile},
              {105, delegatesFile},
              {106, delegatesFile},
              {107, QStringLiteral(EMBEDDED_POLICY_FILE)}}
{
}

QByteArray FileConverterResources::LoadResData(int number) const
{
    loaded.append(number);
    QFile file(m_files.value(number));
    // A number in missing fails even when its file exists. Because loaded is appended first,
    // failed loads are recorded too.
    if (missing.contains(number) || !file.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("Resource with identifier '%1' not found").arg(number));
    return file.readAll();
}

// Keeping whether the variable was set lets a set but empty variable come back empty instead of
// being removed.
EnvironmentGuard::EnvironmentGuard(const char *name, const QByteArray &value)
    : m_name(name), m_previous(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

EnvironmentGuard::~EnvironmentGuard()
{
    if (m_wasSet)
        qputenv(m_name.constData(), m_previous);
    else
        qunsetenv(m_name.constData());
}

namespace ConversionSupport {

bool runs(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // False after two minutes without finishing, on a crash, or on a non-zero exit code.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QString outputOf(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(120000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QHash<QString, ConverterSpan> converterSpans(const QString &record)
{
    QHash<QString, ConverterSpan> spans;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return spans;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        // Keyed by file name alone, so same-named inputs in different folders share a span. For
        // example, "start 1200 /a/b.heic" sets the start of spans["b.heic"] to 1200.
        ConverterSpan &span = spans[QFileInfo(QFile::decodeName(fields.at(2))).fileName()];
        (fields.at(0) == "start" ? span.start : span.end) = fields.at(1).toLongLong();
    }
    return spans;
}

int mostAtOnce(const QHash<QString, ConverterSpan> &spans)
{
    int most = 0;
    for (const ConverterSpan &span : spans) {
        int atOnce = 0;
        for (const ConverterSpan &other : spans)
            atOnce += other.start <= span.start && span.start < other.end ? 1 : 0;
        most = qMax(most, atOnce);
    }
    return most;
}

QString withFileNames(const QString &message)
{
    QStringList lines = message.split(QStringLiteral("\r\n"));
    for (QString &line : lines) {
        // Only lines beginning with a slash count as paths, each cut at its first ": ". For
        // example, "/x/y/a.heic: bad" becomes "a.heic: bad".
        if (!line.startsWith(QLatin1Char('/')))
            continue;
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        const QString path = colon < 0 ? line : line.left(colon);
        line = QFileInfo(path).fileName() + (colon < 0 ? QString() : line.mid(colon));
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList failureLines(const QString &message)
{
    static const QRegularExpression heading(QStringLiteral("^\\d+ of \\d+ files? could not be converted:$"));
    const QStringList lines = withFileNames(message).split(QStringLiteral("\r\n"));
    QStringList failures;
    bool listed = false;
    for (const QString &line : lines) {
        // Collects lines from after the heading up to the next empty line. The heading itself is
        // skipped because listed is set only after the checks.
        if (listed && line.isEmpty())
            break;
        if (listed)
            failures.append(line);
        listed = listed || heading.match(line).hasMatch();
    }
    return failures;
}

QList<QStringList> converterCalls(const QString &log)
{
    QFile file(log);
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    QStringList call;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.isEmpty()) {
            // A call is kept only when its empty line is read, so a call missing that line is
            // dropped.
            calls.append(call);
            call.clear();
        } else {
            call.append(QFile::decodeName(line));
        }
    }
    return calls;
}

int qualityOf(const QStringList &call)
{
    const qsizetype at = call.indexOf(QStringLiteral("-quality"));
    bool ok = false;
    const int quality = at >= 0 ? call.value(at + 1).toInt(&ok) : -1;
    // Returns -1 when -quality is absent, is the last argument, or is followed by something other
    // than a whole number.
    return ok ? quality : -1;
}

QString inputOf(const QStringList &call)
{
    const qsizetype at = call.indexOf(QStringLiteral("filename:literal=true"));
    return at >= 0 ? call.value(at + 1) : QString();
}

bool makePicture(const QString &path, QSize size)
{
    const QString geometry = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    return runs(RealConverter,
                {QStringLiteral("-size"), geometry, QStringLiteral("gradient:red-blue"), path}) &&
           QFile::exists(path);
}

QSize decodedSize(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

} // namespace ConversionSupport
