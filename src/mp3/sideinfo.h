#pragma once

#include "mp3/mpegheader.h"

#include <QtGlobal>

// Layer III side information: the global_gain field of each granule and
// channel, which sets the level of that granule's audio.
namespace SideInfo {

// Bit offset of global_gain within the side information.
int GlobalGainBit(const Mp3Header &header, int granule, int channel);

int GlobalGain(const uchar *frame, const Mp3Header &header, int granule, int channel);

// main_data_begin: how far back into earlier frames this frame's audio data starts.
inline int MainDataBegin(const uchar *frame, const Mp3Header &header)
{
    const uchar *side = frame + header.SideInfoStart();
    return header.version == 1 ? (side[0] << 1) | (side[1] >> 7) : side[0];
}

// No granule of any channel holds scalefactor or Huffman bits: every
// spectral line is zero. frame holds at least header.FixedBytes().
bool NoSpectrum(const uchar *frame, const Mp3Header &header);

// One step of global_gain scales a granule by 2^(-1/4), about 1.5 dB. The
// field has eight bits, so no granule comes down more than ZeroGain steps;
// that many are written as global_gain 0, silence.
constexpr quint8 ZeroGain = 255;
constexpr double GainStepDb = 1.5051499783199060; // 20 log10(2) / 4

// The whole steps that bring a granule nearest (in dB) to level (0..1);
// ZeroGain for a level of 0.
int GainSteps(double level);
// The level that many steps leave: 2^(-steps/4); 0 for ZeroGain.
double StepsGain(int steps);

// Lowers every channel's global_gain of each granule by steps[granule] steps
// (ZeroGain: to 0, silence), in place; the frame's CRC stays as right (or as
// wrong) as it was. frame holds at least header.FixedBytes().
void LowerGlobalGains(uchar *frame, const Mp3Header &header, const quint8 steps[2]);

} // namespace SideInfo
