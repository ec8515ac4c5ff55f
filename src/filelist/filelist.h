#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The ordered list of input files: the item collection of the window's list,
// with no second copy anywhere. Positions run from 1 to Count(), as callers
// address entries; duplicates are allowed.
class FileList : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit FileList(QObject *parent = nullptr);

    void Add(const QString &text);
    // Appends in one go; a whole folder tree arrives this way.
    void AddMany(const QStringList &texts);
    int Count() const { return static_cast<int>(m_entries.size()); }
    // Empty text for a position outside 1..Count().
    QString Item(int position) const;
    void SetText(int position, const QString &text);
    void Remove(int position);
    void Clear();
    bool Contains(const QString &text) const;
    const QStringList &Entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;

private:
    QStringList m_entries;
};
