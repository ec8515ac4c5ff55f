#include "core/fadecurve.h"

#include <algorithm>
#include <cmath>

double FadeOutGain(FadeStyle style, double elapsed)
{
    // SoX shapes a fade-in over x = 0..1 and plays a fade-out as the same curve
    // backwards, so the gain here is the fade-in gain at 1 - elapsed.
    const double x = 1.0 - std::clamp(elapsed, 0.0, 1.0);
    constexpr double pi = 3.14159265358979323846;
    switch (style) {
    case FadeStyle::Triangular:
        return x;
    case FadeStyle::QuarterSine:
        return std::sin(x * pi / 2.0);
    case FadeStyle::HalfSine:
        return (1.0 - std::cos(x * pi)) / 2.0;
    case FadeStyle::InvertedParabola:
        return 1.0 - (1.0 - x) * (1.0 - x);
    case FadeStyle::Logarithmic:
        break;
    }
    // Five decades: the curve ends 100 dB down rather than at true silence.
    return std::pow(0.1, (1.0 - x) * 5.0);
}
