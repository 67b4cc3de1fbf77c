#pragma once

#include <QStringList>

class ErrorReport;
class FileList;

// What dropping paths onto the list adds: each file as it is (no filter, no existence test), each folder
// with every file of its tree, in the order the paths come. Pipes, sockets and devices are left out
// without a word, as the folder import leaves them out: the converter would wait on them for ever.
namespace FileDrop {

void AddDroppedPaths(const QStringList &paths, FileList &list, ErrorReport &report);

} // namespace FileDrop
