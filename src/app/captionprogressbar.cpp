#include "captionprogressbar.h"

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
