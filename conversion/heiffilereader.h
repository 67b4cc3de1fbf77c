#pragma once

#include <QByteArray>
#include <QFile>

struct heif_context;
struct heif_error;

// Feeds a photo file to libheif. libheif reads a photo's structure a few bytes at a time (some 29,000
// reads for an iPhone photo); its own file reader asks the system for the position at each one, which
// costs several milliseconds a photo. Here the reads are served from a window of the file held in memory,
// and only the parts libheif asks for are read.
class HeifFileReader
{
public:
    explicit HeifFileReader(const QString &path);
    HeifFileReader(const HeifFileReader &) = delete;
    HeifFileReader &operator=(const HeifFileReader &) = delete;

    // False when the file cannot be opened or is empty.
    bool isOpen() const { return m_file.isOpen() && m_size > 0; }
    // Reads the file's structure into the context, which reads through this object from then on (the
    // picture data when it decodes): the reader must outlive the context.
    heif_error readInto(heif_context *context);

private:
    bool read(char *data, qint64 size);

    QFile m_file;
    qint64 m_size = 0;
    qint64 m_position = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};
