/*
 * Lists the files in the Samples folder beside the executable, records their full paths joined by
 * "|" and scrambled with SampleRecordKey under the Snapshot setting, and reads that record back.
 * Form load calls RecordSampleFiles while Snapshot is empty. The load command unscrambles and
 * splits the record, adds each listed path that exists and is not yet in the file list, and then
 * offers to open the Samples folder.
 */
#include "app/samplefiles.h"

#include "app/apptexts.h"
#include "app/scrambler.h"
#include "filelist/addfolder.h"
#include "filelist/filelist.h"
#include "filelist/filelisttexts.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsstore.h"
#include "foundation/texts.h"
#include "platform/shell.h"

#include <QDir>

namespace {

const QChar RecordSeparator = QLatin1Char('|');

} // namespace

namespace SampleFiles {

QString SamplesFolder(const QString &applicationFolder)
{
    return QDir(applicationFolder).filePath(QStringLiteral("Samples"));
}

QStringList ListSampleFiles(const QString &applicationFolder)
{
    const QString folder = SamplesFolder(applicationFolder);
    // Without the folder there is nothing to list; that is no failure.
    QStringList paths;
    const QDir samples(folder);
    const QStringList names = AddFolder::GetFilesInFolder(folder, FileListTexts::EveryFile);
    for (const QString &name : names)
        paths.append(samples.filePath(name));
    return paths;
}

void RecordSampleFiles(const QString &applicationFolder, SettingsStore &settings)
{
    // For example, two samples give "<folder>/a.heic|<folder>/b.heic" before scrambling, and no
    // samples give empty text, which scrambles to empty text, so form load tries again on its next
    // start.
    const QString record = ListSampleFiles(applicationFolder).join(RecordSeparator);
    settings.WriteSetting(SettingKey::Snapshot, ScrambleText(record, SampleRecordKey));
}

QStringList RecordedSampleFiles(const SettingsStore &settings)
{
    // A missing record yields the text of false, which unscrambles to a non-empty string; that
    // single part is added only if PathExists accepts it.
    const QString stored = settings.ReadSetting(SettingKey::Snapshot, SettingsStore::fromBoolean(false));
    const QString record = UnscrambleText(stored, SampleRecordKey);
    // Without this check, splitting empty text would give one empty path instead of no paths.
    if (record.isEmpty())
        return {};
    return record.split(RecordSeparator);
}

void LoadSampleFiles(FileList &list, const QString &applicationFolder, SettingsStore &settings, Shell &shell,
                     ErrorReport &report)
{
    ErrorTrap trap(report, AppTexts::Location::LoadSamples);
    trap.step(100, [&] {
        const QStringList recorded = RecordedSampleFiles(settings);
        for (const QString &path : recorded) {
            // The IsInFileList check keeps duplicates out, so running the command a second time
            // adds nothing new.
            if (PathExists(path) && !list.IsInFileList(path))
                list.Add(path);
        }
        // The folder beside the executable is opened, wherever the recorded paths point.
        if (shell.askYesNo(LoadQuestion, QString()))
            shell.openFolder(SamplesFolder(applicationFolder) + QDir::separator());
    });
}

} // namespace SampleFiles
