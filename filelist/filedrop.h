#pragma once

#include <QStringList>

class ErrorReport;
class FileList;

// What dropping paths onto the list adds: each file as it is (no filter, no existence test), each folder
// with every file of its tree, in the order the paths come. Pipes, sockets and devices are left out
// without a word, as the folder import leaves them out: the converter would wait on them for ever.
namespace FileDrop {

void AddDroppedPaths(const QStringList &paths, FileList &list, ErrorReport &report);

// What opening the program with paths adds: each file as it is, each folder with only the HEIC/HEIF photos
// of its tree (.heic, .heif, .hif, in any letter case), in the folder import's order. A phone's import
// folder also holds sidecars, videos and JPEGs, which the converter must not be given. Returns how many
// other files the folders held.
int AddOpenedPaths(const QStringList &paths, FileList &list, ErrorReport &report);

// True when a file name ends in a HEIC/HEIF photo's extension.
bool IsPhotoName(const QString &path);

} // namespace FileDrop
