#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The attribute values that the folder import's rules compare, mapped onto this file system: hidden is a
// name beginning with ".", archive is set on every regular file, directory on folders, and a symbolic link
// counts as a reparse point. The system attribute is never set, so no folder is a hidden system folder.
namespace FileAttributes {

constexpr int Hidden = 2;
constexpr int Directory = 16;
constexpr int Archive = 32;
constexpr int ReparsePoint = 1024;

constexpr int HiddenArchiveFile = Hidden | Archive; // 34

// The whole attribute value of a path; nothing when the path cannot be examined.
std::optional<int> value(const QString &path);
// True when the path's attribute value is exactly hidden plus archive (34). Never fails.
bool isHiddenArchive(const QString &path);

// What tells one folder from every other, however it is reached (through links, for example).
struct FolderId
{
    quint64 device;
    quint64 inode;
    bool operator==(const FolderId &other) const { return device == other.device && inode == other.inode; }
};
// The identity of the folder a path leads to, links followed; nothing when it is not a folder.
std::optional<FolderId> folderId(const QString &path);
// True when the path can be looked at (stat'ed) and leads to a regular file, links followed. Never fails.
bool isRegularFile(const QString &path);
// True when the path leads to a pipe, a socket or a device, links followed: reading one may block for
// ever, so they are never listed. Never fails.
bool isSpecialFile(const QString &path);

} // namespace FileAttributes

inline size_t qHash(const FileAttributes::FolderId &id, size_t seed = 0)
{
    return qHashMulti(seed, id.device, id.inode);
}
