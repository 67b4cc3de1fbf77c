#pragma once

#include <QString>

// The JPEG of one item, written whole or not at all. The converter writes into a new file beside the
// output, made by the program under a name nobody else can have chosen; only a complete JPEG is then
// renamed to the output's name (which replaces a link there instead of writing through it). Anything
// else is removed, so no truncated or empty JPEG is ever left behind.
class PendingOutput
{
public:
    PendingOutput() = default;
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    // Makes the new file in the output's folder; false, with the reason in error(), when it cannot.
    bool create(const QString &outputPath);
    // Where the converter writes.
    QString temporaryPath() const { return m_temporaryPath; }

    // When the file holds a complete JPEG, gives it the output's name and true; otherwise removes it and
    // gives false with the reason in error().
    bool commit();
    // Removes the new file.
    void discard();

    QString error() const { return m_error; }
    int descriptor() const { return m_fd; }
    void setFileTimes(const struct timespec times[2]);
    bool commit(const QString &) { return commit(); }

private:
    // Lets go of the new file without touching it: it is no longer the one made here.
    void release();
    bool holdsCompleteJpeg();
    void fail(const QString &reason);

    QString m_outputPath;
    QString m_temporaryPath;
    int m_fd = -1;
    QString m_error;
};
