#pragma once

#include "filelist/fileattributes.h"
#include "filelist/folderlisting.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

class ErrorReport;
class ScanPacer;
class WildcardPattern;

// One scan of a folder tree (GetSubDirectories2016): appends every accepted folder below the listed ones,
// level by level, each level in listing order. It remembers the folders seen so far, so that a link back up
// the tree ends there. Given a pattern, it also keeps, for every folder it reads, the names of the files
// that match, so that an import reads each folder once.
class FolderScan
{
public:
    FolderScan(ErrorReport &report, ScanPacer &pacer, const QStringList &start,
               const WildcardPattern *files = nullptr);

    // One pass over the folder list (each entry ending with a separator), as GetSubDirectories2016 makes it.
    void pass(QStringList &folders, bool recurse);
    // The kept names of a folder's matching files, in listing order; nothing when the scan did not read it.
    std::optional<QStringList> filesOf(const QString &folder) const;

private:
    enum class Outcome
    {
        Listed,
        Skipped,
        Unlistable
    };

    Outcome examine(const QString &folder, QStringList &children);
    bool acceptSubfolder(const FolderListing::Subfolder &subfolder);
    static bool isFolder(const QString &folder);

    ErrorReport &m_report;
    ScanPacer &m_pacer;
    const WildcardPattern *m_pattern;
    QSet<FileAttributes::FolderId> m_seen;
    QHash<QString, QStringList> m_files;
};
