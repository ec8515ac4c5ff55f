#pragma once

#include "core/fadestyles.h"

// The level SoX's fade effect leaves at a point of a fade-out: 1 at its start,
// 0 (logarithmic: 100 dB down) at its end. elapsed is the share of the fade
// that has passed, clamped to 0..1.
double FadeOutGain(FadeStyle style, double elapsed);
