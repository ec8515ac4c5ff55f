#pragma once

#include <QString>

// The level SoX's fade effect leaves at a point of a fade-out: 1 at its start,
// 0 (for "l": 100 dB down) at its end. elapsed is the share of the fade that
// has passed, clamped to 0..1. Letters as FadeTypeLetter gives them; any other
// letter is SoX's default, logarithmic.
double FadeOutGain(const QString &letter, double elapsed);
