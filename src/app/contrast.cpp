/*
 * Computes contrast the WCAG way: each colour's relative luminance from its linearised sRGB
 * channels, then the ratio of the lighter to the darker. ReadableAgainst mixes a colour toward a
 * target in twentieths until it clears the minimum against its worst background, and
 * StrongestAgainst picks the candidate with the highest ratio.
 */
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double Luminance(const QColor &colour)
{
    auto channel = [](double c) {
        // Channels at or under 0.03928 are on the linear stretch of the sRGB curve; brighter ones
        // follow the 2.4 power.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double WorstContrast(const QColor &colour, const QList<QColor> &backgrounds)
{
    // Starts at the highest possible ratio, so an empty background list gives 21 and any colour
    // passes.
    double worst = 21;
    for (const QColor &background : backgrounds)
        worst = std::min(worst, Contrast(colour, background));
    return worst;
}

QColor Mix(const QColor &from, const QColor &to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

} // namespace

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Black on white: (1 + 0.05) / (0 + 0.05) = 21; a colour against itself gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableAgainst(const QColor &colour, const QList<QColor> &backgrounds, double minimum,
                       const QColor &toward)
{
    // Antialiasing and 8-bit rounding take a little off what the colour promises.
    const double wanted = minimum + 0.1;
    const QColor opaque(colour.red(), colour.green(), colour.blue());
    if (WorstContrast(opaque, backgrounds) >= wanted)
        return opaque;
    for (int step = 1; step <= 20; ++step) {
        const QColor mixed = Mix(opaque, toward, step / 20.0);
        if (WorstContrast(mixed, backgrounds) >= wanted)
            return mixed;
    }
    // Step 20 already mixed the whole way to toward; this is reached only when even toward falls
    // short.
    return toward.toRgb();
}

QColor StrongestAgainst(const QColor &background, const QList<QColor> &candidates)
{
    // With no candidates this is an invalid QColor; on a tie the earlier candidate stays, as the
    // test is strictly greater.
    QColor best = candidates.value(0);
    for (const QColor &candidate : candidates)
        if (Contrast(candidate, background) > Contrast(best, background))
            best = candidate;
    return best;
}
