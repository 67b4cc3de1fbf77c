#pragma once

#include <QString>
#include <QStringList>

class ErrorReport;
class FileList;
class SettingsStore;
class Shell;

// The example files installed in the Samples folder beside the executable: their paths are recorded once,
// scrambled, in the settings store, and the "Load Sample/Example Files" command adds those that still
// exist to the list.
namespace SampleFiles {

inline const QString LoadQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can "
    "view them before working with them)?");

// The Samples folder beside the executable.
QString SamplesFolder(const QString &applicationFolder);

// The full paths of the files in the Samples folder, in listing order; none when it is missing or empty.
QStringList ListSampleFiles(const QString &applicationFolder);

// Records the sample paths, joined with "|" and scrambled, under Snapshot; an empty record as empty text.
void RecordSampleFiles(const QString &applicationFolder, SettingsStore &settings);

// The recorded paths, unscrambled, in recorded order (a missing record gives one meaningless part).
QStringList RecordedSampleFiles(const SettingsStore &settings);

// The command: adds the recorded files that exist and are not yet listed, then offers to open the
// Samples folder. A failure is reported (label 100) and ends the command; what was added stays.
void LoadSampleFiles(FileList &list, const QString &applicationFolder, SettingsStore &settings, Shell &shell,
                     ErrorReport &report);

} // namespace SampleFiles
