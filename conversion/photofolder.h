#pragma once

#include <QString>

// The folder of one listed photo, opened once for its item and held open until the item ends. It is opened
// following the links its path has at that moment; the photo is then opened relative to it without
// following a link, and a JPEG saved beside the original is made relative to it too: whatever is renamed
// or swapped afterwards, the JPEG goes next to the photo that was read.
class PhotoFolder
{
public:
    PhotoFolder() = default;
    ~PhotoFolder();
    PhotoFolder(const PhotoFolder &) = delete;
    PhotoFolder &operator=(const PhotoFolder &) = delete;

    // Opens the folder of `photoPath` (an O_PATH descriptor, CLOEXEC); false with errno set when it cannot.
    bool open(const QString &photoPath);
    // The open folder; -1 when there is none.
    int descriptor() const { return m_fd; }
    // Opens the photo in the folder for reading, never through a link and without blocking on a pipe
    // (CLOEXEC); -1 with errno set when it cannot.
    int openPhoto() const;
    void close();

private:
    int m_fd = -1;
    QString m_photoName;
};
