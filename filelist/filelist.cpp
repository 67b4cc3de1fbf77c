/*
 * Keeps the ordered paths in a QStringList and shows them to views as a flat table model with one
 * column. Each edit wraps its change to m_items in the matching begin/end calls or dataChanged, so
 * attached views stay in step. Public methods take positions from 1, checked by checkPosition, and
 * turn them into rows from 0.
 */
#include "filelist/filelist.h"

#include "foundation/errortrap.h"

void FileList::Add(const QString &path)
{
    // Inserting at Count() appends: the first and last new row both equal the old count, so with 3
    // items the new row is 3.
    beginInsertRows({}, Count(), Count());
    m_items.append(path);
    endInsertRows();
}

void FileList::checkPosition(int position) const
{
    // An empty list fails every position, so StepFailure is thrown before any row is touched.
    if (position < 1 || position > Count())
        throw StepFailure(QStringLiteral("Index out of bounds"));
}

void FileList::Add(const QStringList &paths)
{
    // Without this return, the last row would be Count() - 1, an invalid range below the first
    // row.
    if (paths.isEmpty())
        return;
    beginInsertRows({}, Count(), Count() + int(paths.size()) - 1);
    m_items.append(paths);
    endInsertRows();
}

QString FileList::Text(int position) const
{
    checkPosition(position);
    return m_items.at(position - 1);
}

void FileList::Remove(int position)
{
    checkPosition(position);
    beginRemoveRows({}, position - 1, position - 1);
    m_items.removeAt(position - 1);
    endRemoveRows();
}

void FileList::Clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

bool FileList::IsInFileList(const QString &text) const
{
    return m_items.contains(text, Qt::CaseSensitive);
}

void FileList::SwapTexts(int first, int second)
{
    checkPosition(first);
    checkPosition(second);
    m_items.swapItemsAt(first - 1, second - 1);
    // Each swapped row is reported on its own, so the rows between them are not refreshed.
    emit dataChanged(index(first - 1, 0), index(first - 1, 0));
    emit dataChanged(index(second - 1, 0), index(second - 1, 0));
}

void FileList::setColumnHeader(const QString &header)
{
    m_header = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

int FileList::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows, which keeps the model flat.
    return parent.isValid() ? 0 : Count();
}

int FileList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant FileList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    if (role == Qt::DisplayRole)
        return m_items.at(index.row());
    return {};
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return m_header;
    return {};
}

Qt::ItemFlags FileList::flags(const QModelIndex &index) const
{
    // Items are selectable but never dragged out or edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
