#pragma once

#include "filelist/filelist.h"

#include <QIcon>
#include <QStyledItemDelegate>

// The icon that shows an entry's state; null for EntryState::None.
QIcon EntryStateIcon(EntryState state);

// Draws each entry's state icon before its name. Over an entry without a
// reason of its own, the list's tooltip shows, as it does over empty space.
class EntryStateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
