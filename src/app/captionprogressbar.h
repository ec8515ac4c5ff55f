#pragma once

#include "tools/progress.h"

#include <QFontMetrics>
#include <QProgressBar>

// A progress bar that shows a caption of the program's choosing on the bar.
class CaptionProgressBar : public QProgressBar, public IProgressBar
{
    Q_OBJECT
public:
    explicit CaptionProgressBar(QWidget *parent = nullptr);

    int Value() const override { return value(); }
    void SetValue(int value) override { setValue(value); }
    QString Caption() const override { return m_caption; }
    void SetCaption(const QString &caption) override;
    // The caption itself, never a format: a file name may hold "%p" or "%v".
    QString text() const override { return m_caption; }

    // The caption as the bar draws it in width pixels: what comes before the
    // first ": " whole, what follows elided in the middle.
    static QString FittedCaption(const QString &caption, const QFontMetrics &metrics, int width);
    // The caption as the bar draws it now.
    QString DisplayedCaption() const;

signals:
    void CaptionChanged(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor FillColour() const;
    QRect FillRect() const;

    QString m_caption;
};
