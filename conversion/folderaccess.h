#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct stat;

// Folders reached through descriptors: what the run folder and the JPEG being written rely on, so that
// nobody who can rename entries in a folder makes the program read, run, write or delete something else.
namespace FolderAccess {

// Opens `folder` as an O_PATH descriptor (CLOEXEC) after checking every folder it passes through,
// following links one component at a time: -1 with the reason in the user's words when it is missing,
// not a folder, or when anyone but this user or root can rename entries in it or in a folder above it
// (group- or other-writable without the sticky bit, or owned by another user but root).
int openFitFolder(const QString &folder, QString *reason);

// Deletes everything in the folder open as `folderFd`, relative to it, never following a link; quiet.
// Folders deeper than a few dozen levels stay (the program makes none).
void removeContents(int folderFd);

// Removes the empty folder `name` of the folder open as `baseFd` only when that entry still is the
// folder described by `folder` (same device and inode, not a link); true when it went.
bool removeFolderIfSame(int baseFd, const QByteArray &name, const struct stat &folder);

// True for a plain entry name: not empty, not "." or "..", no "/".
bool isPlainName(const QString &name);

// `prefix` followed by six random letters or digits and `suffix`.
QByteArray randomName(const QByteArray &prefix, const QByteArray &suffix = QByteArray());

// The system's description of an error number.
QString systemError(int error);

// Closes the descriptor when it is open, and marks it closed (-1).
void closeQuietly(int &fd);

} // namespace FolderAccess
