/*
 * Keeps two parallel lists, the entry texts and their statuses, at equal length and in the same
 * order, so row i of one always describes row i of the other. Every change is wrapped in Qt's
 * begin/end notifications, so attached views and persistent indexes follow it. Public positions
 * run from 1 and become rows from 0 inside. A position outside 1..Count() is ignored, reads as
 * empty text, or reads as EntryState::None.
 */
#include "filelist.h"

FileList::FileList(QObject *parent) : QAbstractListModel(parent) {}

void FileList::Add(const QString &text)
{
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    m_entries.append(text);
    m_states.append(Status());
    endInsertRows();
}

void FileList::AddMany(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int row = Count();
    // The last new row is row plus the count minus one: with 3 entries, adding 2 inserts rows
    // 3..4.
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(texts.size()) - 1);
    m_entries.append(texts);
    // Resizing fills the new slots with default statuses (None, no reason).
    m_states.resize(m_entries.size());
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
    // A state told how another file fared.
    m_states[position - 1] = Status();
    const QModelIndex changed = index(position - 1);
    // No roles are named, so views refresh every role of the row.
    emit dataChanged(changed, changed);
}

void FileList::Exchange(int first, int second)
{
    if (first < 1 || first > Count() || second < 1 || second > Count() || first == second)
        return;
    // Moved, not rewritten in place: persistent indexes (a run's entries, the
    // carried entry) follow each entry to its new row.
    const int low = qMin(first, second) - 1;
    const int high = qMax(first, second) - 1;
    // With first 2 and second 5, low is 1 and high is 4. The first move puts entry 5 at row 1 and
    // shifts the old entry 2 down to row 2. The second move takes it from row 2 to row 4.
    MoveRow(high, low);
    // Adjacent entries are already swapped by the first move.
    if (high - low > 1)
        MoveRow(low + 1, high);
}

void FileList::MoveRow(int from, int to)
{
    // Qt counts the destination before the move takes the row out.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_entries.move(from, to);
    m_states.move(from, to);
    endMoveRows();
}

void FileList::Remove(int position)
{
    if (position < 1 || position > Count())
        return;
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_entries.removeAt(position - 1);
    m_states.removeAt(position - 1);
    endRemoveRows();
}

void FileList::Clear()
{
    // An empty list sends no reset signals at all.
    if (m_entries.isEmpty())
        return;
    // One reset replaces a remove notification for each row.
    beginResetModel();
    m_entries.clear();
    m_states.clear();
    endResetModel();
}

void FileList::SetState(int position, EntryState state, const QString &reason)
{
    if (position < 1 || position > Count())
        return;
    m_states[position - 1] = Status{state, reason};
    const QModelIndex changed = index(position - 1);
    emit dataChanged(changed, changed, {StateRole, ReasonRole, Qt::ToolTipRole, Qt::DecorationRole});
}

EntryState FileList::State(int position) const
{
    if (position < 1 || position > Count())
        return EntryState::None;
    return m_states.at(position - 1).state;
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
    const Status &status = m_states.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return m_entries.at(index.row());
    case StateRole: return static_cast<int>(status.state);
    case ReasonRole:
    case Qt::ToolTipRole:
        // Another state's reason stays stored but is not shown.
        if (status.state == EntryState::Failed || status.state == EntryState::Warned)
            return status.reason;
        return QVariant();
    default: return QVariant();
    }
}

QVariant FileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("MP3 File(s)");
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
