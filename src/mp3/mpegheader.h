#pragma once

#include <QString>
#include <QtGlobal>

// One MPEG audio frame header: the one table of versions, layers, rates and
// bitrates in the program.
struct Mp3Header
{
    quint32 word = 0;
    int version = 0;        // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
    int layer = 0;          // 1..3
    int bitrateIndex = 0;   // 0: free format
    int rateIndex = 0;
    int rate = 0;           // Hz
    int kbps = 0;           // 0 for free format
    int padding = 0;
    int mode = 0;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool crc = false;
    int samplesPerFrame = 0;

    bool Mono() const { return mode == 3; }
    int Channels() const { return Mono() ? 1 : 2; }
    bool FreeFormat() const { return bitrateIndex == 0; }
    // Layer III granules per frame.
    int Granules() const { return version == 1 ? 2 : 1; }
    // Bytes of Layer III side information; 0 for the other layers.
    int SideInfoBytes() const;
    int SideInfoStart() const { return 4 + (crc ? 2 : 0); }
    // The header, its CRC and the side information: what a frame must hold to be read at all.
    int FixedBytes() const { return SideInfoStart() + SideInfoBytes(); }
    int SlotBytes() const { return layer == 1 ? 4 : 1; }
    // Bytes of the frame as its header states them; 0 for free format.
    int StatedBytes() const;
    // Frames of one stream share version, layer, rate and free format or not.
    bool SameStream(const Mp3Header &other) const;
    // A decoder puts out the same kind of audio: rate and channels.
    bool SameSound(const Mp3Header &other) const
    {
        return rate == other.rate && Channels() == other.Channels();
    }
    // "44.1 kHz stereo", "22.05 kHz mono"
    QString SoundText() const;
};

// The checks a decoder makes before it trusts a header. False: no header.
bool ParseMp3Header(quint32 word, Mp3Header &header);

inline quint32 ReadBe32(const uchar *at)
{
    return (quint32(at[0]) << 24) | (quint32(at[1]) << 16) | (quint32(at[2]) << 8) | quint32(at[3]);
}

inline quint32 ReadLe32(const uchar *at)
{
    return (quint32(at[3]) << 24) | (quint32(at[2]) << 16) | (quint32(at[1]) << 8) | quint32(at[0]);
}

// CRC-16 of MPEG audio frames: polynomial 0x8005, most significant bit first.
quint16 MpegCrc(const uchar *data, qint64 size, quint16 crc);
