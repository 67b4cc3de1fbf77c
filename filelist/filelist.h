#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// The ordered list of input files that a conversion run works through, first to last. Each item is one
// full path. Positions are numbered from 1 to Count(). It is plain data; ListView1 shows it through Qt's
// model interface, with the one column "HEIC File(s)".
class FileList : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void Add(const QString &path);
    // Appends several items in their order, as one change of the list.
    void Add(const QStringList &paths);
    int Count() const { return int(m_items.size()); }
    // The text of the item at a position from 1 to Count().
    QString Text(int position) const;
    // Removes the item at a position from 1 to Count(); the items after it move up.
    void Remove(int position);
    void Clear();
    // True when the text of at least one item equals the given text exactly.
    bool IsInFileList(const QString &text) const;
    // Exchanges the texts of two positions (drag-to-reorder).
    void SwapTexts(int first, int second);

    const QStringList &items() const { return m_items; }

    void setColumnHeader(const QString &header);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    void checkPosition(int position) const;

    QStringList m_items;
    QString m_header;
};
