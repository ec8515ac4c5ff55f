#include "captionprogressbar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

CaptionProgressBar::CaptionProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void CaptionProgressBar::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
    emit CaptionChanged(caption);
}

QString CaptionProgressBar::FittedCaption(const QString &caption, const QFontMetrics &metrics,
                                          int width)
{
    if (width <= 0 || metrics.horizontalAdvance(caption) <= width)
        return caption;
    // The part before the first ": " says where the run is ("Processing 2 of
    // 12:"); it stays whole, and the names after it give up their middles.
    const QString separator = QStringLiteral(": ");
    const qsizetype split = caption.indexOf(separator);
    if (split < 0)
        return metrics.elidedText(caption, Qt::ElideMiddle, width);
    const QString head = caption.left(split + separator.size());
    const int room = width - metrics.horizontalAdvance(head);
    if (room <= metrics.horizontalAdvance(QChar(0x2026)))
        return metrics.elidedText(caption, Qt::ElideRight, width);
    return head + metrics.elidedText(caption.mid(head.size()), Qt::ElideMiddle, room);
}

QString CaptionProgressBar::DisplayedCaption() const
{
    // The caption is centred on the whole bar (the skin's label rectangle is
    // only as wide as the text); a margin keeps it off the frame.
    const int margin = fontMetrics().horizontalAdvance(QLatin1Char(' ')) + 2;
    return FittedCaption(m_caption, fontMetrics(), contentsRect().width() - 2 * margin);
}

void CaptionProgressBar::paintEvent(QPaintEvent *)
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.text = DisplayedCaption();
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}
