#include "filelist/folderscan.h"

#include "filelist/addfolder.h"
#include "filelist/filelisttexts.h"
#include "filelist/scanpacer.h"
#include "foundation/errortrap.h"
#include "foundation/pathhelpers.h"
#include "foundation/texts.h"

FolderScan::FolderScan(ErrorReport &report, ScanPacer &pacer, const QStringList &start,
                       const WildcardPattern *files)
    : m_report(report), m_pacer(pacer), m_pattern(files)
{
    for (const QString &folder : start) {
        if (const auto id = FileAttributes::folderId(folder))
            m_seen.insert(*id);
    }
}

void FolderScan::pass(QStringList &folders, bool recurse)
{
    ErrorTrap trap(m_report, FileListTexts::Location::FolderScan);
    QStringList children;
    // First phase: list the subfolders of every entry. An entry that cannot be listed is dropped.
    for (qsizetype i = 0; i < folders.size();) {
        const QString folder = folders.at(i);
        // Removing the first equal entry (at i or before it) brings the next entry to position i.
        if (examine(folder, children) == Outcome::Unlistable)
            folders.removeAt(folders.indexOf(folder));
        else
            ++i;
    }
    // Second phase: everything below the children, level by level.
    if (recurse && !children.isEmpty())
        trap.step(150, [&] { pass(children, true); });
    // Third phase: the children and everything below them join the list. (Windows also passes over
    // hidden system folders here; no folder on this file system carries the system attribute.)
    for (const QString &child : std::as_const(children)) {
        trap.step(152, [&] {
            if (!isFolder(child))
                return;
            m_pacer.yieldPoint();
            folders.append(child);
        });
    }
}

FolderScan::Outcome FolderScan::examine(const QString &folder, QStringList &children)
{
    if (!isFolder(folder) || folder.size() >= AddFolder::PathLimit)
        return Outcome::Skipped;
    m_pacer.yieldPoint();
    FolderListing::Listing listing;
    const FolderListing::Failure failure = FolderListing::read(folder, m_pattern, listing);
    if (m_pattern)
        m_files.insert(folder, listing.files);
    // Subfolders read before a failure are kept.
    for (const FolderListing::Subfolder &subfolder : listing.subfolders) {
        if (acceptSubfolder(subfolder))
            children.append(folder + subfolder.name + PathStyle::native().separator);
    }
    if (failure == FolderListing::Failure::PermissionDenied ||
        failure == FolderListing::Failure::PathNotFound)
        return Outcome::Unlistable;
    return Outcome::Listed;
}

bool FolderScan::acceptSubfolder(const FolderListing::Subfolder &subfolder)
{
    m_pacer.yieldPoint();
    const QString &name = subfolder.name;
    // The listing leaves out "." and ".."; HasOddChars also finds the "?" that stands for a character the
    // file system's encoding lacks.
    if (name.size() >= AddFolder::PathLimit || AddFolder::HasOddChars(name))
        return false;
    // A folder reached before, through a link or otherwise, is not searched again.
    if (m_seen.contains(subfolder.id))
        return false;
    m_seen.insert(subfolder.id);
    return true;
}

// The same test as FolderExists, without building file information the scan never looks at.
bool FolderScan::isFolder(const QString &folder)
{
    return FileAttributes::folderId(folder).has_value();
}

std::optional<QStringList> FolderScan::filesOf(const QString &folder) const
{
    const auto kept = m_files.constFind(folder);
    return kept == m_files.constEnd() ? std::nullopt : std::optional<QStringList>(*kept);
}
