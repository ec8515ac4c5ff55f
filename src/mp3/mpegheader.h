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
    int unpaddedBytes = 0;  // of a frame without padding; 0 for free format

    bool Mono() const { return mode == 3; }
    int Channels() const { return Mono() ? 1 : 2; }
    bool FreeFormat() const { return bitrateIndex == 0; }
    // Layer III granules per frame.
    int Granules() const { return version == 1 ? 2 : 1; }
    // Bytes of Layer III side information; 0 for the other layers.
    int SideInfoBytes() const
    {
        if (layer != 3)
            return 0;
        return version == 1 ? (Mono() ? 17 : 32) : (Mono() ? 9 : 17);
    }
    int SideInfoStart() const { return 4 + (crc ? 2 : 0); }
    // The header, its CRC and the side information: what a frame must hold to be read at all.
    int FixedBytes() const { return SideInfoStart() + SideInfoBytes(); }
    int SlotBytes() const { return layer == 1 ? 4 : 1; }
    // Bytes of the frame as its header states them; 0 for free format.
    int StatedBytes() const { return unpaddedBytes > 0 ? unpaddedBytes + padding * SlotBytes() : 0; }
    // Frames of one stream share version, layer, rate and free format or not.
    bool SameStream(const Mp3Header &other) const
    {
        return version == other.version && layer == other.layer && rateIndex == other.rateIndex
            && FreeFormat() == other.FreeFormat();
    }
    // A decoder puts out the same kind of audio: rate and channels.
    bool SameSound(const Mp3Header &other) const
    {
        return rate == other.rate && Channels() == other.Channels();
    }
    // "44.1 kHz stereo", "22.05 kHz mono"
    QString SoundText() const;
};

// What the version, layer, CRC, bitrate and rate bits (20..10) of a header
// say, worked out once: the walk and the plans parse a header for every frame
// of a song, and inlined a parse stores only the fields its caller reads.
struct Mp3HeaderKind
{
    int rate = 0;
    int unpaddedBytes = 0;
    qint16 kbps = 0;
    qint16 samplesPerFrame = 0;
    qint8 version = 0;
    qint8 layer = 0;
    bool valid = false;
};

struct Mp3HeaderKinds
{
    static constexpr int Count = 1 << 11;
    Mp3HeaderKind kinds[Count];
};

extern const Mp3HeaderKinds Mp3HeaderTable;

// The bitrates MPEG-1 Layer III allows, kbit/s: the lowest and the highest an
// MP3 at 32 kHz and up can have.
struct KbpsRange
{
    int lowest = 0;
    int highest = 0;
};
KbpsRange Mpeg1Layer3Kbps();

// The checks a decoder makes before it trusts a header. False: no header.
inline bool ParseMp3Header(quint32 word, Mp3Header &header)
{
    if ((word & 0xFFE00000u) != 0xFFE00000u)
        return false;
    const Mp3HeaderKind &kind = Mp3HeaderTable.kinds[(word >> 10) & 0x7FF];
    if (!kind.valid)
        return false;
    header.word = word;
    header.version = kind.version;
    header.layer = kind.layer;
    header.bitrateIndex = (word >> 12) & 15;
    header.rateIndex = (word >> 10) & 3;
    header.rate = kind.rate;
    header.kbps = kind.kbps;
    header.padding = (word >> 9) & 1;
    header.mode = (word >> 6) & 3;
    header.crc = ((word >> 16) & 1) == 0;
    header.samplesPerFrame = kind.samplesPerFrame;
    header.unpaddedBytes = kind.unpaddedBytes;
    return true;
}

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
