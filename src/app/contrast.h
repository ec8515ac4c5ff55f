#pragma once

#include <QColor>
#include <QList>

// Contrast as WCAG reckons it: 1 (none) to 21 (black on white). Texts need
// 4.5, lines and areas that carry meaning 3.
double Contrast(const QColor &a, const QColor &b);

// colour, moved toward `toward` only as far as it must go to reach `minimum`
// against every one of backgrounds; toward itself when even that falls short.
QColor ReadableAgainst(const QColor &colour, const QList<QColor> &backgrounds, double minimum,
                       const QColor &toward);

// Of the candidates, the one that stands out most from background.
QColor StrongestAgainst(const QColor &background, const QList<QColor> &candidates);
