/*
 * Draws each entry state as a small picture on a 16-unit grid and gathers 16- and 32-pixel renders
 * into an icon. The delegate gives every row that icon and a fixed 16-pixel decoration. It also
 * shows tooltips itself: the entry's own text wrapped, or the view's tooltip when the entry has
 * none.
 */
#include "entrystatedelegate.h"

#include "tooltip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <array>

namespace {

QPixmap Draw(EntryState state, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate below is in 16ths of the side: at 32 pixels one unit is two pixels.
    p.scale(size / 16.0, size / 16.0);
    // Inset by 1.5 so that a 1.5-wide outline stays inside the pixmap.
    const QRectF disc(1.5, 1.5, 13, 13);
    switch (state) {
    case EntryState::None:
        break;
    case EntryState::Waiting: // an empty clock face
        p.setPen(QPen(QColor(120, 120, 120), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(disc);
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 8));
        break;
    case EntryState::Working: { // a blue disc with a play arrow
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 200));
        p.drawEllipse(disc);
        QPainterPath arrow;
        arrow.moveTo(6, 4.5);
        arrow.lineTo(12, 8);
        arrow.lineTo(6, 11.5);
        arrow.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case EntryState::Faded: // a green disc with a tick
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 60));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(std::array<QPointF, 3>{QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5)}.data(), 3);
        break;
    case EntryState::Warned: { // an amber triangle with "!"
        QPainterPath triangle;
        triangle.moveTo(8, 1.5);
        triangle.lineTo(15, 14.5);
        triangle.lineTo(1, 14.5);
        triangle.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 160, 0));
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.5));
        break;
    }
    case EntryState::Failed: // a red disc with a cross
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(disc);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    return pixmap;
}

} // namespace

QIcon EntryStateIcon(EntryState state)
{
    if (state == EntryState::None)
        return QIcon();
    QIcon icon;
    // Two sizes let the icon take the sharper render on a high-density screen instead of scaling
    // one up.
    for (int size : {16, 32})
        icon.addPixmap(Draw(state, size));
    return icon;
}

void EntryStateDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto state = static_cast<EntryState>(index.data(FileList::StateRole).toInt());
    // Every row keeps the icon's room, with or without an icon: the list's rows
    // are one height (uniform, taken from the first row) and names stay aligned.
    option->features |= QStyleOptionViewItem::HasDecoration;
    option->icon = EntryStateIcon(state);
    option->decorationSize = QSize(16, 16);
}

bool EntryStateDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Other help events, and calls without a view, go the base class's way.
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // An invalid index (the pointer over empty space) and an entry with no tooltip both end up
    // with the view's own tooltip.
    QString tip = index.isValid() ? WrappedToolTip(index.data(Qt::ToolTipRole).toString()) : QString();
    if (tip.isEmpty())
        tip = view->toolTip();
    // Passing the row's rectangle lets the tooltip close once the pointer leaves that row.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}
