#include "filelist.h"

FileList::FileList(QObject *parent) : QAbstractListModel(parent) {}

void FileList::Add(const QString &text)
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(text);
    endInsertRows();
}

void FileList::AddMany(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(texts.size()) - 1);
    m_entries.append(texts);
    endInsertRows();
}

QString FileList::Item(int position) const
{
    if (position < 1 || position > Count())
        return QString();
    return m_entries.at(position - 1);
}

void FileList::SetText(int position, const QString &text)
{
    if (position < 1 || position > Count())
        return;
    m_entries[position - 1] = text;
    const QModelIndex changed = index(position - 1);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void FileList::Remove(int position)
{
    if (position < 1 || position > Count())
        return;
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_entries.removeAt(position - 1);
    endRemoveRows();
}

void FileList::Clear()
{
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

bool FileList::Contains(const QString &text) const
{
    return m_entries.contains(text, Qt::CaseSensitive);
}

int FileList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant FileList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_entries.at(index.row());
    return QVariant();
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("MP3 File(s)");
    return QVariant();
}

Qt::ItemFlags FileList::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

Qt::DropActions FileList::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

QStringList FileList::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}
