#pragma once

#include "conversion/converterresources.h"
#include "conversion/progresssink.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// A progress bar that records every position and text set on it.
class RecordingProgressSink : public ProgressSink
{
public:
    QList<double> positions;
    QStringList texts;
    // Runs after each text is set.
    std::function<void(const QString &)> onText;

    int barPosition() const override { return m_position; }
    void setPosition(double position) override;
    QString barText() const override { return m_text; }
    void setBarText(const QString &text) override;

private:
    int m_position = 0;
    QString m_text = QStringLiteral("Progress Bar");
};

// Converter resources read from files: a test's own converter, or the real one the build embeds, with the
// delegate file given and the build's converter policy.
class FileConverterResources : public ConverterResources
{
public:
    FileConverterResources(const QString &converterFile, const QString &delegatesFile);

    QByteArray LoadResData(int number) const override;
    // Loads the resource of that number from another file.
    void setFile(int number, const QString &path) { m_files.insert(number, path); }

    // The numbers loaded, in order.
    mutable QList<int> loaded;
    // Numbers that load as missing.
    QList<int> missing;

private:
    QHash<int, QString> m_files;
};

// Sets an environment variable for the life of the object and restores it after.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const char *name, const QByteArray &value);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    QByteArray m_name;
    QByteArray m_previous;
    bool m_wasSet;
};

namespace ConversionSupport {
// When each call of the converter stand-in started and ended (FAKECONVERTER_TIMES), in ms.
struct ConverterSpan
{
    qint64 start = 0;
    qint64 end = 0;
};
// The spans of the stand-in's calls from its record, by the name of the file each read.
QHash<QString, ConverterSpan> converterSpans(const QString &record);
// The most calls that ran at one moment.
int mostAtOnce(const QHash<QString, ConverterSpan> &spans);

// What the converter stand-in writes: a JPEG's start and end markers around "fake jpeg".
inline const QByteArray FakeJpeg = QByteArray("\xFF\xD8\xFF"
                                              "fake jpeg"
                                              "\xFF\xD9");
// The real ImageMagick converter (never the stand-in in /usr/local/bin).
inline const QString RealConverter = QStringLiteral("/usr/bin/convert");
// Runs a program to its end (two minutes at most), with the environment given or this process's own;
// true when it exited with 0.
bool runs(const QString &program, const QStringList &arguments,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
// What a program printed on its standard output, run to its end (two minutes at most).
QString outputOf(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
// The closing message with every failure line naming its file by name alone ("a.heic: reason"), whether
// the message gives the file's name or its whole path: what a test compares does not hang on that.
QString withFileNames(const QString &message);
// The failure lines of a closing message, after "N of M files could not be converted:" up to the next empty
// line, each naming its file by name alone.
QStringList failureLines(const QString &message);
// The calls the converter stand-in recorded in its log (FAKECONVERTER_LOG), each its list of arguments, in
// the order the calls started.
QList<QStringList> converterCalls(const QString &log);
// The quality a converter call was given (the value after "-quality"); -1 without one.
int qualityOf(const QStringList &call);
// The photo a converter call read itself (the argument after "filename:literal=true"); empty when it read
// its standard input.
QString inputOf(const QStringList &call);
// Makes a picture of the given size and writes it in the format of the path's extension (HEIC, PNG...).
bool makePicture(const QString &path, QSize size);
// The size of a JPEG (or any picture) that decodes; an invalid size when it does not.
QSize decodedSize(const QString &path);
} // namespace ConversionSupport
