#pragma once

// How every engine judges the end of its copy before calling it done: a
// window of the fade's last fortieth (at most EndWindowSeconds), placed in
// its last eighth, where every fade shape is below a quarter of its level
// (-12 dB). The copy's end is faded at FadedRatio of the source's level there
// or less; a copy end quieter than SilentRms is silent, and so faded.
namespace CopyCheck {
constexpr double EndWindowSeconds = 0.25;
constexpr double EndWindowShare = 1.0 / 40;
constexpr double LatestWindowStart = 7.0 / 8;
constexpr double SilentRms = 0.001;  // -60 dBFS
constexpr double FadedRatio = 0.316; // -10 dB
// A window whose last sample rounds past the end of the audio reads nothing.
constexpr double EndMarginSeconds = 0.001;
} // namespace CopyCheck
