#pragma once

#include <QStringList>

class ErrorReport;
class FileList;

// What dropping paths onto the list adds: each file as it is (no filter, no existence test), each folder
// with every file of its tree, in the order the paths come.
namespace FileDrop {

void AddDroppedPaths(const QStringList &paths, FileList &list, ErrorReport &report);

} // namespace FileDrop
