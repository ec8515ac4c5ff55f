#pragma once

#include <QAbstractListModel>
#include <QStringList>

// How an entry fared in the latest run.
enum class EntryState { None, Waiting, Working, Faded, Warned, Failed };

// The ordered list of input files: the item collection of the window's list,
// with no second copy anywhere. Positions run from 1 to Count(), as callers
// address entries; duplicates are allowed.
class FileList : public QAbstractListModel
{
    Q_OBJECT
public:
    // The entry's EntryState (as int) and, for Warned and Failed, its reason.
    static constexpr int StateRole = Qt::UserRole + 1;
    static constexpr int ReasonRole = Qt::UserRole + 2;

    explicit FileList(QObject *parent = nullptr);

    void Add(const QString &text);
    // Appends in one go; a whole folder tree arrives this way.
    void AddMany(const QStringList &texts);
    int Count() const { return static_cast<int>(m_entries.size()); }
    // Empty text for a position outside 1..Count().
    QString Item(int position) const;
    void SetText(int position, const QString &text);
    // Swaps two entries, each keeping its state and reason and its identity:
    // a QPersistentModelIndex on either entry moves with it.
    void Exchange(int first, int second);
    void Remove(int position);
    void Clear();
    bool Contains(const QString &text) const;
    const QStringList &Entries() const { return m_entries; }

    // A failed or warned entry's tooltip is its reason; others have none, so
    // the list's own tooltip shows over them.
    void SetState(int position, EntryState state, const QString &reason = QString());
    EntryState State(int position) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;

private:
    struct Status
    {
        EntryState state = EntryState::None;
        QString reason;
    };
    void MoveRow(int from, int to); // rows from 0

    QStringList m_entries;
    QList<Status> m_states; // one per entry
};
