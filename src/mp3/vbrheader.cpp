#include "mp3/vbrheader.h"

#include "mp3/mp3stream.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

bool Is(const uchar *frame, qint64 available, qint64 at, const char *text)
{
    return at >= 0 && at + 4 <= available && std::memcmp(frame + at, text, 4) == 0;
}

// Eight tables, one per byte of an 8-byte step: a long tail's CRC costs
// about one lookup a byte with no chain from each byte to the next.
struct LameCrcTable
{
    quint16 entries[8][256];
    LameCrcTable()
    {
        for (int i = 0; i < 256; ++i) {
            auto crc = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
            entries[0][i] = crc;
        }
        for (int k = 1; k < 8; ++k) {
            for (int i = 0; i < 256; ++i) {
                const quint16 previous = entries[k - 1][i];
                entries[k][i] = quint16((previous >> 8) ^ entries[0][previous & 0xFF]);
            }
        }
    }
};

const LameCrcTable &CrcTable()
{
    static const LameCrcTable table;
    return table;
}

// A run of zero bytes is a linear map of the 16-bit register: column b is
// what bit b becomes. powers[k] is the map for 2^k zero bytes.
struct LameCrcZeroMaps
{
    static constexpr int Powers = 63;
    quint16 powers[Powers][16];
    static quint16 Apply(const quint16 (&map)[16], quint16 crc)
    {
        quint16 out = 0;
        for (int b = 0; crc; ++b, crc >>= 1) {
            if (crc & 1)
                out ^= map[b];
        }
        return out;
    }
    LameCrcZeroMaps()
    {
        const uchar zero = 0;
        for (int b = 0; b < 16; ++b)
            powers[0][b] = LameCrc(&zero, 1, quint16(1u << b));
        for (int k = 1; k < Powers; ++k) {
            for (int b = 0; b < 16; ++b)
                powers[k][b] = Apply(powers[k - 1], powers[k - 1][b]);
        }
    }
};

quint16 LameCrcTables(const uchar *data, qint64 size, quint16 crc)
{
    const auto &t = CrcTable().entries;
    for (; size >= 8; size -= 8, data += 8) {
        const unsigned low = (crc ^ data[0]) & 0xFF;
        const unsigned high = ((crc >> 8) ^ data[1]) & 0xFF;
        crc = quint16(t[7][low] ^ t[6][high] ^ t[5][data[2]] ^ t[4][data[3]] ^ t[3][data[4]]
                      ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]]);
    }
    for (; size > 0; --size, ++data)
        crc = quint16((crc >> 8) ^ t[0][(crc ^ *data) & 0xFF]);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRINDLEMARK_CRC_FOLDING 1

// x^n mod the CRC's polynomial (x^16 + x^15 + x^2 + 1), bit-reversed into the
// top of 64 bits: the order a reflected CRC's bytes have in a register.
constexpr quint64 ReflectedPower(int n)
{
    quint32 r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u)
            r ^= 0x18005u;
    }
    quint64 out = 0;
    for (int d = 0; d < 16; ++d) {
        if (r & (1u << d))
            out |= quint64(1) << (63 - d);
    }
    return out;
}

// Folding with carry-less multiplies: 16 bytes a multiply pair instead of a
// lookup a byte. A 128-bit block A followed by n bits equals, mod the
// polynomial, A's halves times x^(n+64) mod P and x^n mod P, each product at
// most 80 bits. In the reflected order a product lands one bit up, hence
// the powers one less than the distance.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i a, __m128i by, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, by, 0x00), _mm_clmulepi64_si128(a, by, 0x11)), next);
}

inline __m128i Load(const uchar *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

__attribute__((target("pclmul,sse2"))) quint16 LameCrcFolded(const uchar *data, qint64 size, quint16 crc)
{
    constexpr quint64 Wide[2] = {ReflectedPower(575), ReflectedPower(511)};
    constexpr quint64 Narrow[2] = {ReflectedPower(191), ReflectedPower(127)};
    const __m128i by64 = _mm_set_epi64x(qint64(Wide[1]), qint64(Wide[0]));
    const __m128i by16 = _mm_set_epi64x(qint64(Narrow[1]), qint64(Narrow[0]));
    // The running value enters as the first two bytes' XOR, as the table code takes it.
    __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(int(crc)));
    crc = 0;
    if (size >= 128) {
        __m128i x1 = Load(data + 16), x2 = Load(data + 32), x3 = Load(data + 48);
        for (data += 64, size -= 64; size >= 64; data += 64, size -= 64) {
            x0 = Fold(x0, by64, Load(data));
            x1 = Fold(x1, by64, Load(data + 16));
            x2 = Fold(x2, by64, Load(data + 32));
            x3 = Fold(x3, by64, Load(data + 48));
        }
        x0 = Fold(Fold(Fold(x0, by16, x1), by16, x2), by16, x3);
    } else {
        data += 16;
        size -= 16;
    }
    for (; size >= 16; data += 16, size -= 16)
        x0 = Fold(x0, by16, Load(data));
    alignas(16) uchar rest[16];
    _mm_store_si128(reinterpret_cast<__m128i *>(rest), x0);
    return LameCrcTables(data, size, LameCrcTables(rest, 16, crc));
}

bool CanFold()
{
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return can;
}
#endif

} // namespace

quint16 LameCrc(const uchar *data, qint64 size, quint16 crc)
{
#ifdef BRINDLEMARK_CRC_FOLDING
    // Below this the table's lookups cost no more than setting up the fold.
    if (size >= 64 && CanFold())
        return LameCrcFolded(data, size, crc);
#endif
    return LameCrcTables(data, size, crc);
}

quint16 LameCrcZeros(quint16 crc, qint64 zeros)
{
    static const LameCrcZeroMaps maps;
    for (int k = 0; zeros > 0 && crc && k < LameCrcZeroMaps::Powers; ++k, zeros >>= 1) {
        if (zeros & 1)
            crc = LameCrcZeroMaps::Apply(maps.powers[k], crc);
    }
    return crc;
}

bool ReadVbrHeader(const uchar *frame, qint64 available, const Mp3Header &header, Mp3VbrHeader &vbr)
{
    vbr = Mp3VbrHeader();
    if (header.layer != 3)
        return false;
    const qint64 length = header.StatedBytes() > 0 ? std::min<qint64>(available, header.StatedBytes())
                                                    : available;
    // LAME 3.100 with -p sets the CRC bit on its Info frame yet writes the
    // header where it would be without the CRC; ffmpeg looks there first.
    qint64 at = 4 + header.SideInfoBytes();
    if (!Is(frame, length, at, "Xing") && !Is(frame, length, at, "Info"))
        at = header.FixedBytes();
    if (Is(frame, length, at, "Xing") || Is(frame, length, at, "Info")) {
        vbr.kind = frame[at] == 'X' ? Mp3VbrHeader::Kind::Xing : Mp3VbrHeader::Kind::Info;
        vbr.at = int(at);
        if (at + 8 > length)
            return true;
        const quint32 flags = ReadBe32(frame + at + 4);
        qint64 field = at + 8;
        if (flags & 1) {
            if (field + 4 <= length) {
                vbr.framesAt = int(field);
                vbr.frames = ReadBe32(frame + field);
            }
            field += 4;
        }
        if (flags & 2) {
            if (field + 4 <= length) {
                vbr.bytesAt = int(field);
                vbr.bytes = ReadBe32(frame + field);
            }
            field += 4;
        }
        if (flags & 4) {
            if (field + 100 <= length)
                vbr.tocAt = int(field);
            field += 100;
        }
        if (flags & 8)
            field += 4;
        if (field + 36 <= length
            && (Is(frame, length, field, "LAME") || Is(frame, length, field, "Lavf")
                || Is(frame, length, field, "Lavc"))) {
            const uchar *tag = frame + field;
            vbr.lame = true;
            vbr.lameAt = int(field);
            vbr.encoderDelay = (tag[21] << 4) | (tag[22] >> 4);
            vbr.encoderPadding = ((tag[22] & 15) << 8) | tag[23];
            vbr.musicLength = ReadBe32(tag + 28);
            vbr.musicCrc = quint16((tag[32] << 8) | tag[33]);
            vbr.tagCrc = quint16((tag[34] << 8) | tag[35]);
        }
        return true;
    }
    // VBRI sits 32 bytes after the header whatever the stream.
    if (Is(frame, length, 36, "VBRI")) {
        vbr.kind = Mp3VbrHeader::Kind::Vbri;
        vbr.at = 36;
        if (36 + 18 <= length) {
            vbr.bytesAt = 36 + 10;
            vbr.bytes = ReadBe32(frame + 36 + 10);
            vbr.framesAt = 36 + 14;
            vbr.frames = ReadBe32(frame + 36 + 14);
        }
        return true;
    }
    return false;
}

QByteArray MakeInfoFrame(const Mp3Stream &stream, const uchar *data, int encoderDelay,
                         int encoderPadding)
{
    if (!stream.ok || stream.vbrHeaderFrame || stream.frames.isEmpty() || encoderDelay < 0
        || encoderDelay > 4095 || encoderPadding < 0 || encoderPadding > 4095)
        return QByteArray();
    // The first frame's header without CRC or padding, at the lowest bitrate
    // whose frame holds the tag.
    Mp3Header header;
    quint32 word = (stream.frames.front().word | 0x00010000u) & ~0x00000200u;
    if (!ParseMp3Header(word, header) || header.layer != 3)
        return QByteArray();
    // "Info", flags, frames, bytes, TOC and quality come before the tag.
    const int lameAt = 4 + header.SideInfoBytes() + 4 + 4 + 4 + 4 + 100 + 4;
    const int needed = lameAt + 36;
    for (int index = 1; index < 15; ++index) {
        word = (word & ~0x0000F000u) | (quint32(index) << 12);
        if (ParseMp3Header(word, header) && header.StatedBytes() >= needed)
            break;
    }
    if (header.StatedBytes() < needed)
        return QByteArray();
    QByteArray bytes(header.StatedBytes(), '\0');
    auto *frame = reinterpret_cast<uchar *>(bytes.data());
    Mp3VbrWriter::Put32(frame, word);
    Mp3VbrHeader vbr;
    vbr.kind = stream.bitrateChanges ? Mp3VbrHeader::Kind::Xing : Mp3VbrHeader::Kind::Info;
    vbr.at = 4 + header.SideInfoBytes();
    vbr.framesAt = vbr.at + 8;
    vbr.bytesAt = vbr.at + 12;
    vbr.tocAt = vbr.at + 16;
    vbr.lame = true;
    vbr.lameAt = lameAt;
    std::memcpy(frame + vbr.at, stream.bitrateChanges ? "Xing" : "Info", 4);
    Mp3VbrWriter::Put32(frame + vbr.at + 4, 0x0F); // frames, bytes, TOC, quality
    const qint64 frames = stream.frames.size();
    const qint64 first = stream.frames.front().offset;
    const Mp3Frame &last = stream.frames.back();
    const qint64 audio = last.offset + last.bytes - first;
    const qint64 total = audio + bytes.size();
    Mp3VbrWriter writer(frame, vbr);
    writer.SetFrames(frames);
    writer.SetBytes(total);
    writer.SetToc(frames, total, [&](qint64 f) { return bytes.size() + stream.frames[f].offset - first; });
    Mp3VbrWriter::Put32(frame + vbr.at + 116, 100); // quality, as LAME writes for CBR
    std::memcpy(frame + lameAt, "LAME3.100", 9);
    writer.SetDelay(encoderDelay);
    writer.SetPadding(encoderPadding);
    writer.SetMusicLength(total);
    writer.SetMusicCrc(LameCrc(data + first, audio));
    writer.SealTagCrc();
    return bytes;
}

void Mp3VbrWriter::Put32(uchar *at, quint32 value)
{
    at[0] = uchar(value >> 24);
    at[1] = uchar(value >> 16);
    at[2] = uchar(value >> 8);
    at[3] = uchar(value);
}

void Mp3VbrWriter::SetFrames(qint64 frames)
{
    if (m_vbr.framesAt >= 0)
        Put32(m_frame + m_vbr.framesAt, quint32(frames));
}

void Mp3VbrWriter::SetBytes(qint64 bytes)
{
    if (m_vbr.bytesAt >= 0)
        Put32(m_frame + m_vbr.bytesAt, quint32(bytes));
}

// Delay and padding are twelve bits each, packed into three bytes.
void Mp3VbrWriter::SetDelay(int samples)
{
    uchar *tag = m_frame + m_vbr.lameAt;
    tag[21] = uchar(samples >> 4);
    tag[22] = uchar(((samples & 15) << 4) | (tag[22] & 0x0F));
}

void Mp3VbrWriter::SetPadding(int samples)
{
    uchar *tag = m_frame + m_vbr.lameAt;
    tag[22] = uchar((tag[22] & 0xF0) | ((samples >> 8) & 0x0F));
    tag[23] = uchar(samples);
}

void Mp3VbrWriter::SetMusicLength(qint64 bytes)
{
    Put32(m_frame + m_vbr.MusicLengthAt(), quint32(bytes));
}

quint16 Mp3VbrWriter::MusicCrc() const
{
    const uchar *at = m_frame + m_vbr.MusicCrcAt();
    return quint16((at[0] << 8) | at[1]);
}

void Mp3VbrWriter::SetMusicCrc(quint16 crc)
{
    uchar *at = m_frame + m_vbr.MusicCrcAt();
    at[0] = uchar(crc >> 8);
    at[1] = uchar(crc);
}

void Mp3VbrWriter::SealTagCrc()
{
    const int covers = m_vbr.TagCrcCovers();
    const quint16 crc = LameCrc(m_frame, covers);
    m_frame[covers] = uchar(crc >> 8);
    m_frame[covers + 1] = uchar(crc);
}

void Mp3VbrWriter::ChangeMusicCrc(quint16 change)
{
    SetMusicCrc(MusicCrc() ^ change);
    // The music CRC's two bytes are the last the tag CRC covers.
    const uchar changed[2] = {uchar(change >> 8), uchar(change)};
    const int covers = m_vbr.TagCrcCovers();
    const quint16 crc = quint16((m_frame[covers] << 8) | m_frame[covers + 1]) ^ LameCrc(changed, 2);
    m_frame[covers] = uchar(crc >> 8);
    m_frame[covers + 1] = uchar(crc);
}
