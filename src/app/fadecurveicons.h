#pragma once

#include "core/fadestyles.h"

#include <QIcon>
#include <QImage>
#include <QString>

class QComboBox;
class QPainter;

// A fade-out's curve inside rect, the area below it filled: the top of the
// plot is full level, its bottom silence, its left and right edges the start
// and end of the fade.
void PaintFadeCurve(QPainter &painter, const QRect &rect, FadeStyle style,
                    QIcon::Mode mode = QIcon::Normal);

// Drawn afresh at whatever size the icon is shown, so it stays sharp.
QIcon FadeCurveIcon(FadeStyle style);

// Gives every fade style entry of combo the picture of its curve; the entry's
// position names the style, as FadeStyleAt reads it.
void SetFadeCurveIcons(QComboBox &combo);
