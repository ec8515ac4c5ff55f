#include "mp3/vbrheader.h"

#include <algorithm>
#include <cstring>

namespace {

bool Is(const uchar *frame, qint64 available, qint64 at, const char *text)
{
    return at >= 0 && at + 4 <= available && std::memcmp(frame + at, text, 4) == 0;
}

struct LameCrcTable
{
    quint16 entries[256];
    LameCrcTable()
    {
        for (int i = 0; i < 256; ++i) {
            auto crc = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
            entries[i] = crc;
        }
    }
};

} // namespace

quint16 LameCrc(const uchar *data, qint64 size, quint16 crc)
{
    static const LameCrcTable table;
    for (qint64 i = 0; i < size; ++i)
        crc = quint16((crc >> 8) ^ table.entries[(crc ^ data[i]) & 0xFF]);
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
