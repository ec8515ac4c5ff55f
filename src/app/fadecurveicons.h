#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

class QComboBox;
class QPainter;

// A fade-out's curve inside rect, the area below it filled: the top of the
// plot is full level, its bottom silence, its left and right edges the start
// and end of the fade.
void PaintFadeCurve(QPainter &painter, const QRect &rect, const QString &letter,
                    QIcon::Mode mode = QIcon::Normal);

// Drawn afresh at whatever size the icon is shown, so it stays sharp.
QIcon FadeCurveIcon(const QString &letter);

// Gives every fade style entry of combo the picture of its curve; the entry's
// position names the style, as FadeTypeLetter reads it.
void SetFadeCurveIcons(QComboBox &combo);
