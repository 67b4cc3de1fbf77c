#pragma once

#include "foundation/pathhelpers.h"

#include <QString>
#include <QStringList>

class ErrorReport;
class FileList;
class Shell;

// The "Add HEIC File(s)" command: a multi-selection open-files dialog whose chosen files are appended to
// the list in the dialog's order.
namespace AddFiles {

inline const QString DialogTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
// The dialog's one file type; the dialog shows it as "HEIC Files (*.hei*)".
inline const QString FilterName = QStringLiteral("HEIC Files");
inline const QStringList FilterPatterns = {QStringLiteral("*.hei*")};
inline const QString TooManyFiles = QStringLiteral("You've selected too many files to add.\r\r"
                                                   "Please try adding via the \"Add All\" button.");
// The characters the dialog's result may take, its separators and terminating NULs included.
constexpr int ResultBufferSize = 30000;

// The dialog's result in its classic form: empty for none; the path itself for one file; for several,
// their folder followed by each name, NUL-separated. The folder of a root keeps its separator; files that
// are not all in one folder are named relative to the folder they share.
QString DialogResult(const QStringList &paths, PathStyle style = PathStyle::native());

// True when the classic result, with a NUL after every part and one more after several, fits the buffer.
bool FitsResultBuffer(const QString &result);

// The whole command: shows the dialog through the shell and appends the chosen files; a selection that
// does not fit the result buffer adds nothing and says so.
void AddHeicFiles(Shell &shell, FileList &list, ErrorReport &report);

} // namespace AddFiles
