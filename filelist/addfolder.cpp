#include "filelist/addfolder.h"

#include "app/errortrap.h"
#include "app/texts.h"
#include "conversion/pathhelpers.h"
#include "filelist/fileattributes.h"
#include "filelist/filelist.h"
#include "filelist/folderlisting.h"
#include "filelist/scanpacer.h"
#include "filelist/wildcardpattern.h"
#include "platform/shell.h"

#include <QDir>
#include <QSet>

namespace AddFolder {

namespace {

QChar separator()
{
    return PathStyle::native().separator;
}

// One scan of a folder tree: the folders seen so far, so that a link back up the tree ends there.
class FolderScan
{
public:
    FolderScan(ErrorReport &report, ScanPacer &pacer, const QStringList &start);
    void pass(QStringList &folders, bool recurse);

private:
    enum class Outcome
    {
        Listed,
        Skipped,
        Unlistable
    };

    Outcome examine(const QString &folder, QStringList &children);
    bool acceptSubfolder(const FolderListing::Entry &entry);
    static bool isFolder(const QString &folder);

    ErrorReport &m_report;
    ScanPacer &m_pacer;
    QSet<FileAttributes::FolderId> m_seen;
};

FolderScan::FolderScan(ErrorReport &report, ScanPacer &pacer, const QStringList &start)
    : m_report(report), m_pacer(pacer)
{
    for (const QString &folder : start) {
        if (const auto id = FileAttributes::folderId(folder))
            m_seen.insert(*id);
    }
}

void FolderScan::pass(QStringList &folders, bool recurse)
{
    ErrorTrap trap(m_report, Texts::Location::FolderScan);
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
    if (!isFolder(folder) || folder.size() >= PathLimit)
        return Outcome::Skipped;
    m_pacer.yieldPoint();
    std::vector<FolderListing::Entry> entries;
    const FolderListing::Failure failure = FolderListing::list(folder, entries);
    // Subfolders read before a failure are kept.
    for (const FolderListing::Entry &entry : entries) {
        if (entry.type == FolderListing::EntryType::Folder && acceptSubfolder(entry))
            children.append(folder + entry.name + separator());
    }
    if (failure == FolderListing::Failure::PermissionDenied ||
        failure == FolderListing::Failure::PathNotFound)
        return Outcome::Unlistable;
    return Outcome::Listed;
}

bool FolderScan::acceptSubfolder(const FolderListing::Entry &entry)
{
    m_pacer.yieldPoint();
    const QString &name = entry.name;
    // The listing leaves out "." and ".."; HasOddChars also finds the "?" that stands for a character the
    // file system's encoding lacks.
    if (name.size() >= PathLimit || HasOddChars(name))
        return false;
    // A folder reached before, through a link or otherwise, is not searched again.
    if (m_seen.contains(entry.folderId))
        return false;
    m_seen.insert(entry.folderId);
    return true;
}

// The same test as FolderExists, without building file information the scan never looks at.
bool FolderScan::isFolder(const QString &folder)
{
    return FileAttributes::folderId(folder).has_value();
}

void scanTree(QStringList &folders, bool recurse, ErrorReport &report, ScanPacer &pacer)
{
    FolderScan scan(report, pacer, folders);
    scan.pass(folders, recurse);
}

// Whether a folder entry counts as a file of the listing: an existing regular file, links followed. A pipe
// or a device is no photo and would stall the converter. A name whose bytes did not decode does not lead
// back to its file, so the existence test leaves it out, unless a file of the decoded name exists too.
bool isListedFile(const QString &dir, const FolderListing::Entry &entry)
{
    if (entry.type != FolderListing::EntryType::File)
        return false;
    return !entry.name.contains(QChar::ReplacementCharacter) || FileExists(dir + entry.name);
}

void addFolderFiles(const QString &dir, const QString &pattern, FileList &list, ErrorTrap &trap)
{
    QStringList names;
    trap.step(126, [&] { names = GetFilesInFolder(dir, pattern); });
    for (const QString &name : std::as_const(names)) {
        if (name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = dir + separator() + name;
        // The listing has just found each name to be an existing file; only the hidden side files remain
        // to be left out.
        trap.step(136, [&] {
            if (!FileAttributes::isHiddenArchive(path))
                list.Add(CollapseBackslashes(path));
        });
    }
}

} // namespace

void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorReport &report)
{
    ErrorTrap trap(report, Texts::Location::AddFolder);
    AddFilesInFolderTree(folder, pattern, list, trap);
}

void AddFilesInFolderTree(const QString &folder, const QString &pattern, FileList &list, ErrorTrap &trap)
{
    // No folder is not the root: an empty path would otherwise become the whole file system.
    if (folder.isEmpty())
        return;
    ScanPacer pacer;
    QStringList folders;
    trap.step(118, [&] { folders = QStringList{folder + separator()}; });
    trap.step(120, [&] { scanTree(folders, true, trap.report(), pacer); });
    for (const QString &entry : std::as_const(folders)) {
        // A folder beyond the length limit is not searched, for files neither.
        if (entry.size() >= PathLimit)
            continue;
        addFolderFiles(entry.chopped(1), pattern, list, trap);
        // A tree of many files takes a while to add, too.
        pacer.yieldPoint();
    }
}

void GetSubDirectories2016(QStringList &folders, bool recurse, ErrorReport &report)
{
    ScanPacer pacer;
    scanTree(folders, recurse, report, pacer);
}

QStringList GetFilesInFolder(const QString &folder, const QString &pattern)
{
    const QString dir = folder.endsWith(separator()) ? folder : folder + separator();
    std::vector<FolderListing::Entry> entries;
    FolderListing::list(dir, entries);
    const WildcardPattern wildcard(pattern);
    QStringList names;
    for (const FolderListing::Entry &entry : entries) {
        if (wildcard.matches(entry.name) && isListedFile(dir, entry))
            names.append(entry.name);
    }
    return names;
}

bool FileExists(const QString &path)
{
    return FileAttributes::isNonFolder(path);
}

bool HasOddChars(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Characters outside the basic plane are fine; a lone half of a pair counts as undecodable.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t code = c.unicode();
        if (code < 32 || code == u'?' || (code >= 127 && code <= 159) || code == 0xFFFD || c.isSurrogate())
            return true;
    }
    return false;
}

QString BrowseForFolder(Shell &shell, const QString &title, const QString &initialFolder)
{
    QString chosen = shell.chooseFolder(title, initialFolder);
    while (chosen.size() > 1 && (chosen.endsWith(separator()) || chosen.endsWith(QLatin1Char('/'))) &&
           !QDir(chosen).isRoot())
        chosen.chop(1);
    return chosen;
}

} // namespace AddFolder
