#include "captionprogressbar.h"

#include "contrast.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>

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

QColor CaptionProgressBar::FillColour() const
{
    // The fill stands out from the empty bar (3:1), whatever the theme's
    // highlight: qt6ct's darker one is #12608a on a #3d3d3d bar.
    const QPalette colours = palette();
    return ReadableAgainst(colours.color(QPalette::Highlight), {colours.color(QPalette::Base)}, 3.0,
                           colours.color(QPalette::Text));
}

QRect CaptionProgressBar::FillRect() const
{
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_ProgressBarContents, &option, this);
    const qint64 span = qint64(maximum()) - minimum();
    const qint64 done = qint64(value()) - minimum();
    if (span <= 0 || done <= 0)
        return QRect();
    return QRect(contents.left(), rect().top(), int(contents.width() * std::min(done, span) / span), height());
}

void CaptionProgressBar::paintEvent(QPaintEvent *)
{
    // The style (or the skin) draws the empty bar; the fill and the caption
    // are drawn here, so that each keeps its contrast under any theme.
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.text.clear();
    option.textVisible = false;
    option.progress = option.minimum;
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);

    const QColor fill = FillColour();
    const QRect filled = FillRect();
    if (!filled.isEmpty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(filled).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.restore();
    }

    // One caption in two colours: the text colour over the empty bar, and
    // over the fill whichever of the palette's colours reads best on it.
    const QString caption = DisplayedCaption();
    const QPalette colours = palette();
    const QColor overFill = StrongestAgainst(
        fill, {colours.color(QPalette::HighlightedText), colours.color(QPalette::Text),
               colours.color(QPalette::Base), QColor(Qt::black), QColor(Qt::white)});
    painter.setFont(font());
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(filled));
    painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, caption);
    painter.restore();
    if (!filled.isEmpty()) {
        painter.setClipRect(filled);
        painter.setPen(overFill);
        painter.drawText(rect(), Qt::AlignCenter, caption);
    }
}
