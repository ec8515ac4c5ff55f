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
    // The bar's format treats '%' as a placeholder; file names may hold one.
    QString format = caption;
    format.replace(QLatin1Char('%'), QStringLiteral("%%"));
    setFormat(format);
    emit CaptionChanged(caption);
}
