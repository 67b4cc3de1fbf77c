#include "conversionsupport.h"

#include "foundation/errortrap.h"

#include <QFile>
#include <QImageReader>
#include <QProcess>

#include <algorithm>
#include <cmath>

void RecordingProgressSink::setPosition(double position)
{
    positions.append(position);
    m_position = int(std::nearbyint(std::clamp(position, 0.0, 100.0)));
}

void RecordingProgressSink::setBarText(const QString &text)
{
    m_text = text;
    texts.append(text);
    if (onText)
        onText(text);
}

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
    if (missing.contains(number) || !file.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("Resource with identifier '%1' not found").arg(number));
    return file.readAll();
}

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
