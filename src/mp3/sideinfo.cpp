/*
 * Reads and rewrites Layer III side information in place, addressing each field by its bit offset
 * from where the side information starts. GlobalGainBit locates a granule's global_gain, which the
 * other functions read or overwrite, or from which they step back to the 21 bits before it.
 * LowerGlobalGains rewrites the gains and then corrects the stored CRC using the CRCs taken before
 * and after the change. GainSteps and StepsGain convert between a linear level and gain steps.
 */
#include "mp3/sideinfo.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads count bits most significant first; bit 0 is the top bit of data[0].
int ReadBits(const uchar *data, int bit, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i, ++bit)
        value = (value << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
    return value;
}

// Writes the low count bits of value most significant first, the inverse of ReadBits.
void WriteBits(uchar *data, int bit, int count, int value)
{
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const auto mask = uchar(0x80 >> (bit & 7));
        if ((value >> i) & 1)
            data[bit >> 3] |= mask;
        else
            data[bit >> 3] &= uchar(~mask);
    }
}

} // namespace

namespace SideInfo {

int GlobalGainBit(const Mp3Header &header, int granule, int channel)
{
    const bool mpeg1 = header.version == 1;
    // main_data_begin, private bits and scfsi come before the granules.
    const int lead = mpeg1 ? (header.Mono() ? 18 : 20) : (header.Mono() ? 9 : 10);
    // Bits per granule and channel. Example for MPEG-1 stereo, granule 1, channel 0: 20 +
    // (1*2+0)*59 + 21 = 159.
    const int granuleBits = mpeg1 ? 59 : 63;
    // part2_3_length (12) and big_values (9) come before global_gain.
    return lead + (granule * header.Channels() + channel) * granuleBits + 21;
}

int GlobalGain(const uchar *frame, const Mp3Header &header, int granule, int channel)
{
    return ReadBits(frame + header.SideInfoStart(), GlobalGainBit(header, granule, channel), 8);
}

bool NoSpectrum(const uchar *frame, const Mp3Header &header)
{
    const uchar *side = frame + header.SideInfoStart();
    for (int g = 0; g < header.Granules(); ++g) {
        for (int ch = 0; ch < header.Channels(); ++ch) {
            // part2_3_length and big_values, just before global_gain.
            if (ReadBits(side, GlobalGainBit(header, g, ch) - 21, 21) != 0)
                return false;
        }
    }
    return true;
}

int GainSteps(double level)
{
    if (!(level > 0))
        return ZeroGain;
    // Example: a level of 0.5 gives -4*log2(0.5) = 4 steps. The result is clamped to 0..ZeroGain,
    // so a level above 1 gives 0.
    return int(std::min<long>(ZeroGain, std::max<long>(0, std::lround(-4.0 * std::log2(level)))));
}

double StepsGain(int steps)
{
    return steps >= ZeroGain ? 0.0 : std::exp2(-steps / 4.0);
}

void LowerGlobalGains(uchar *frame, const Mp3Header &header, const quint8 steps[2])
{
    uchar *side = frame + header.SideInfoStart();
    const int sideBytes = header.SideInfoBytes();
    quint16 before = 0;
    // The CRC covers header bytes 2 and 3, then the side information; it is taken before any gain
    // changes.
    if (header.crc)
        before = MpegCrc(side, sideBytes, MpegCrc(frame + 2, 2, 0xFFFF));
    for (int g = 0; g < header.Granules(); ++g) {
        for (int ch = 0; ch < header.Channels(); ++ch) {
            const int bit = GlobalGainBit(header, g, ch);
            const int gain = ReadBits(side, bit, 8);
            // A gain lowered by more steps than it holds stops at 0 rather than wrapping.
            WriteBits(side, bit, 8, steps[g] == ZeroGain ? 0 : std::max(0, gain - steps[g]));
        }
    }
    if (header.crc) {
        // The CRC is linear: what changed in the fields changes it the same way.
        const quint16 after = MpegCrc(side, sideBytes, MpegCrc(frame + 2, 2, 0xFFFF));
        // XORing the old and new CRCs carries the change onto the stored value, so a CRC that was
        // wrong stays wrong by the same amount.
        const quint16 stored = quint16((frame[4] << 8) | frame[5]) ^ before ^ after;
        frame[4] = uchar(stored >> 8);
        frame[5] = uchar(stored);
    }
}

} // namespace SideInfo
